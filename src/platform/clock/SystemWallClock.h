#pragma once

#include <QSocketNotifier>
#include <memory>

#include "engine/core/WallClock.h"

// The system clock (Clock's own readings and sleep), with the alarm on a real-time timerfd at an
// absolute time: the kernel fires it at the wall-clock moment across suspend and clock changes, and
// reports a clock change too.
class SystemWallClock final : public WallClock {
    Q_OBJECT
public:
    explicit SystemWallClock(QObject* parent = nullptr);
    ~SystemWallClock() override;

    void setAlarm(const QDateTime& at) override;
    void cancelAlarm() override;

private:
    void readTimer();

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
