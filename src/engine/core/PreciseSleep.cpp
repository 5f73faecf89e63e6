#include "engine/core/PreciseSleep.h"

#include <qcoro/qcorotimer.h>
#include <QTimer>

QCoro::Task<> preciseSleep(std::chrono::milliseconds delay) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
}
