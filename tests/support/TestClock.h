#pragma once

#include <functional>

#include "engine/core/Clock.h"

// A clock that a test drives: each part that is set replaces the system's.
class TestClock : public Clock {
public:
    using Sleeper = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    std::function<QDateTime()> wall;
    std::function<std::chrono::nanoseconds()> monotonic;
    Sleeper sleeper;

    QDateTime now() const override { return wall ? wall() : Clock::system().now(); }
    std::chrono::nanoseconds monotonicNow() const override {
        return monotonic ? monotonic() : Clock::system().monotonicNow();
    }
    QCoro::Task<> sleep(std::chrono::milliseconds delay) override {
        return sleeper ? sleeper(delay) : Clock::system().sleep(delay);
    }
};

// The process-wide clock (Clock::shared()) with parts of it replaced; once every part is empty
// again, the system's clock is back.
inline TestClock& sharedTestClock() {
    static TestClock clock;
    return clock;
}

inline void reinstallSharedTestClock() {
    TestClock& clock = sharedTestClock();
    const bool inUse = clock.wall || clock.monotonic || clock.sleeper;
    Clock::setShared(inUse ? &clock : nullptr);
}

// The waits of the whole program (retries, paste delays) go to `sleeper`; empty: real sleeps.
inline void installSleeper(TestClock::Sleeper sleeper) {
    sharedTestClock().sleeper = std::move(sleeper);
    reinstallSharedTestClock();
}

// The program's monotonic clock reads `clock`; empty: the steady clock.
inline void installSteadyClock(std::function<std::chrono::steady_clock::time_point()> clock) {
    if (clock) {
        sharedTestClock().monotonic = [clock] { return clock().time_since_epoch(); };
    } else {
        sharedTestClock().monotonic = {};
    }
    reinstallSharedTestClock();
}
