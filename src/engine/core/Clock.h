#pragma once

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <chrono>

// Time as the program reads it: the wall clock, a monotonic clock and a precise sleep. The
// system's own by default; a test hands its own to an object that takes one, or installs it for
// the whole process with setShared().
class Clock {
public:
    virtual ~Clock() = default;

    // The wall clock, in UTC.
    virtual QDateTime now() const;
    // A clock that never goes back, from an arbitrary origin.
    virtual std::chrono::nanoseconds monotonicNow() const;
    // Suspends the calling coroutine for the delay, on a precise timer (a coarse one may end it
    // early). A sleep that is cut short throws.
    virtual QCoro::Task<> sleep(std::chrono::milliseconds delay);

    static Clock& system();
    // The installed clock, else the system's.
    static Clock& shared();
    // Ownership stays with the caller; nullptr goes back to the system's.
    static void setShared(Clock* clock);
};
