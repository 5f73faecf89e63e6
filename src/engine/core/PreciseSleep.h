#pragma once

#include <qcoro/qcorotask.h>
#include <chrono>

// Suspends the calling coroutine for the delay on a precise timer (a coarse one may fire early).
QCoro::Task<> preciseSleep(std::chrono::milliseconds delay);
