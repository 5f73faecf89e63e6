#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

#include "engine/core/ErrorBody.h"

// When a failed reply is sent once more, and after how long. A request is retried once at most.
// The default retries nothing.
struct RetryPolicy {
    // A status that is retried, with the error codes (trimmed, lower-cased) it needs; no codes:
    // whatever the body says.
    struct Trigger {
        int status;
        QStringList codes;
    };
    // How the Retry-After header sets the wait.
    enum class RetryAfter {
        ignored,
        // Rounded up to whole seconds (retryAfterWholeSeconds).
        wholeSeconds,
        // To the millisecond, cut down; any positive number counts, an infinite one as the cap.
        milliseconds,
    };

    QList<Trigger> triggers;
    // The methods that are retried; empty: all of them.
    QByteArrayList methods;
    // How the failure body is read for its code.
    ErrorBody::Quota quota = ErrorBody::Quota::ignored;
    // The wait when Retry-After gives none, and the most that Retry-After may ask for.
    std::chrono::milliseconds wait{0};
    RetryAfter retryAfter = RetryAfter::ignored;
    std::chrono::milliseconds cap{0};
    // Whether a wait that is cut short (the sleep throws) still leads to the retry; otherwise the
    // call ends with the sleep's error.
    bool retryAfterCutShortWait = false;

    // The wait before the retry of a failed reply; none when it is not retried.
    std::optional<std::chrono::milliseconds> delay(
        const QByteArray& method, int status, const std::optional<QString>& code,
        const std::optional<QString>& retryAfterHeader) const;
};

// Retry-After in seconds: a decimal number, after spaces and tabs and an optional "+"; none for
// anything else (an HTTP date included). Sign and size are the caller's to judge.
std::optional<double> retryAfterSeconds(const std::optional<QString>& header);
// Retry-After in whole seconds: rounded up, at most 3600; junk, dates, infinities and <= 0 give
// none.
std::optional<int> retryAfterWholeSeconds(const std::optional<QString>& header);
