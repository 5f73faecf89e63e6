#pragma once

#include <QDateTime>
#include <QObject>
#include <memory>

#include "engine/core/WallClock.h"

// The switch of the answer mode: while on, a finished dictation on the hosted service is answered
// and the answer pasted. It ends by itself 30 minutes after it was switched on, also across
// restarts: the end is a wall-clock moment stored under "labsAnswerModeExpiresAt".
class LabsAnswerMode : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
public:
    static constexpr int kDurationSeconds = 1800;

    // Reads the stored end: a future one switches the mode on for the time that is left, anything
    // else switches it off and removes the key.
    explicit LabsAnswerMode(std::unique_ptr<WallClock> clock, QObject* parent = nullptr);
    ~LabsAnswerMode() override;

    // The process-wide instance, made once by the composition root on the desktop's clock.
    static LabsAnswerMode& shared();
    static void makeShared(std::unique_ptr<WallClock> clock);

    bool enabled() const { return m_enabled; }
    // The only writer. Switching on again does not extend the end.
    void setEnabled(bool enabled);

signals:
    void enabledChanged(bool enabled);

private:
    void armExpiry();
    void expiryDue();
    double storedEnd() const;

    std::unique_ptr<WallClock> m_clock;
    bool m_enabled = false;
    bool m_armed = false;
    QDateTime m_end;
};
