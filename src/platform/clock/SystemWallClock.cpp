#include "platform/clock/SystemWallClock.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

SystemWallClock::SystemWallClock(QObject* parent) : WallClock(parent) {
    m_fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd < 0) {
        qFatal("timerfd_create failed: %s", strerror(errno));
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SystemWallClock::readTimer);
}

SystemWallClock::~SystemWallClock() {
    m_notifier.reset();
    ::close(m_fd);
}

void SystemWallClock::setAlarm(const QDateTime& at) {
    const qint64 ms = at.toMSecsSinceEpoch();
    itimerspec expiry{};
    // A zero expiry would disarm the timer; any moment at or before the epoch is simply past.
    if (ms <= 0) {
        expiry.it_value.tv_nsec = 1;
    } else {
        expiry.it_value.tv_sec = static_cast<time_t>(ms / 1000);
        expiry.it_value.tv_nsec = static_cast<long>((ms % 1000) * 1'000'000);
    }
    // Cancel-on-set makes a clock change wake the owner, which then checks the clock itself.
    if (::timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &expiry, nullptr) !=
        0) {
        qWarning("timerfd_settime failed: %s", strerror(errno));
    }
}

void SystemWallClock::cancelAlarm() {
    const itimerspec expiry{};
    ::timerfd_settime(m_fd, 0, &expiry, nullptr);
    // Drop an expiry that is already counted but not yet read.
    std::uint64_t expirations = 0;
    while (::read(m_fd, &expirations, sizeof expirations) > 0) {
    }
}

void SystemWallClock::readTimer() {
    std::uint64_t expirations = 0;
    const ssize_t n = ::read(m_fd, &expirations, sizeof expirations);
    if (n == static_cast<ssize_t>(sizeof expirations) || (n < 0 && errno == ECANCELED)) {
        emit alarm();
    }
}
