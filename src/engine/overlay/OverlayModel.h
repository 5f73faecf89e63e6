#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "engine/dictation/ports/OverlayTone.h"
#include "engine/dictation/ports/TarvelState.h"

// What the overlay shows. The panel writes it; the view redraws when changed() is emitted.
class OverlayModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kLevelCount = 24;

    explicit OverlayModel(QObject* parent = nullptr);

    TarvelState state() const { return m_state; }
    void setState(TarvelState state);
    const std::optional<QString>& message() const { return m_message; }
    void setMessage(const std::optional<QString>& message);
    OverlayTone tone() const { return m_tone; }
    void setTone(OverlayTone tone);
    const QList<double>& levels() const { return m_levels; }
    void setLevels(const QList<double>& levels);
    // Back to flat bars.
    void resetLevels();

    static QList<double> flatLevels();

signals:
    void stateChanged();
    void messageChanged();
    void toneChanged();
    void levelsChanged();

private:
    TarvelState m_state = TarvelState::idle;
    std::optional<QString> m_message;
    OverlayTone m_tone = OverlayTone::success;
    QList<double> m_levels = flatLevels();
};
