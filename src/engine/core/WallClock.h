#pragma once

#include <QDateTime>
#include <QObject>

#include "engine/core/Clock.h"

// The clock with one alarm on its wall time. The alarm is for a wall-clock moment, not a span of
// elapsed time: it fires when the clock reaches that moment, also when the moment went by while
// the machine slept or when the clock was set. Owners check now() again when it fires.
class WallClock : public QObject, public Clock {
    Q_OBJECT
public:
    using QObject::QObject;

    // Arms the alarm for `at`, replacing an armed one. A moment already past fires soon after,
    // never inside this call.
    virtual void setAlarm(const QDateTime& at) = 0;
    virtual void cancelAlarm() = 0;

signals:
    void alarm();
};
