#pragma once

#include <qcoro/qcorotask.h>
#include <QTest>
#include <memory>
#include <optional>

// Runs the event loop until the task ends or the time is up; none when it is up. A task still
// running then carries on: it writes its result into state of its own, never into the caller's
// frame that has gone by then.
template <typename T>
std::optional<T> awaitWithin(QCoro::Task<T> task, int timeoutMs) {
    const auto result = std::make_shared<std::optional<T>>();
    task.then([result](T value) { *result = std::move(value); });
    return QTest::qWaitFor([&result] { return result->has_value(); }, timeoutMs) ? *result
                                                                                 : std::nullopt;
}
