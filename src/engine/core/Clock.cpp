#include "engine/core/Clock.h"

#include <qcoro/qcorotimer.h>
#include <QTimer>

namespace {
Clock* g_installed = nullptr;
}

QDateTime Clock::now() const {
    return QDateTime::currentDateTimeUtc();
}

std::chrono::nanoseconds Clock::monotonicNow() const {
    return std::chrono::steady_clock::now().time_since_epoch();
}

QCoro::Task<> Clock::sleep(std::chrono::milliseconds delay) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
}

Clock& Clock::system() {
    static Clock clock;
    return clock;
}

Clock& Clock::shared() {
    return g_installed ? *g_installed : system();
}

void Clock::setShared(Clock* clock) {
    g_installed = clock;
}
