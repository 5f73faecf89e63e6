#pragma once

#include <qcoro/qcorotask.h>
#include <QEventLoop>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

// Runs a task to its end on a local event loop and hands back its value or what it threw.
// QCoro::waitFor of this QCoro version never returns when the task throws.
template <typename T>
struct Settled {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
};

// Starts the task; when it ends, fills out, sets done and quits loop. For a test that acts while
// the task waits (a held reply, say) and then runs the loop itself while done is false.
template <typename T>
QCoro::Task<> driveToEnd(QCoro::Task<T> task, Settled<T>& out, bool& done, QEventLoop& loop) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            out.value = true;
        } else {
            out.value = co_await std::move(task);
        }
    } catch (...) {
        out.error = std::current_exception();
    }
    done = true;
    loop.quit();
}

template <typename T>
Settled<T> settle(QCoro::Task<T> task) {
    Settled<T> out;
    QEventLoop loop;
    bool done = false;
    driveToEnd(std::move(task), out, done, loop);
    if (!done) {
        loop.exec();
    }
    return out;
}
