#include "engine/core/RetryPolicy.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/core/Text.h"

std::optional<double> retryAfterSeconds(const std::optional<QString>& header) {
    if (!header) {
        return std::nullopt;
    }
    const QString trimmed = Text::trimmedOf(*header, Text::Blank::spacesAndTabs);
    if (std::any_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.unicode() > 0x7f; })) {
        return std::nullopt;
    }
    QByteArray bytes = trimmed.toLatin1();
    if (bytes.startsWith('+')) {
        bytes.remove(0, 1);
    }
    if (bytes.isEmpty()) {
        return std::nullopt;
    }
    double value = 0;
    const char* end = bytes.constData() + bytes.size();
    const auto [last, error] =
        std::from_chars(bytes.constData(), end, value, std::chars_format::general);
    if (error != std::errc() || last != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> retryAfterWholeSeconds(const std::optional<QString>& header) {
    const std::optional<double> value = retryAfterSeconds(header);
    if (!value || !std::isfinite(*value) || *value <= 0) {
        return std::nullopt;
    }
    return static_cast<int>(std::min(std::ceil(*value), 3600.0));
}

std::optional<std::chrono::milliseconds> RetryPolicy::delay(
    const QByteArray& method, int status, const std::optional<QString>& code,
    const std::optional<QString>& retryAfterHeader) const {
    if (!methods.isEmpty() && !methods.contains(method.toUpper())) {
        return std::nullopt;
    }
    const bool due = std::any_of(triggers.begin(), triggers.end(), [&](const Trigger& trigger) {
        return trigger.status == status &&
               (trigger.codes.isEmpty() || (code && trigger.codes.contains(*code)));
    });
    if (!due) {
        return std::nullopt;
    }
    switch (retryAfter) {
        case RetryAfter::ignored:
            break;
        case RetryAfter::wholeSeconds:
            if (const std::optional<int> seconds = retryAfterWholeSeconds(retryAfterHeader)) {
                return std::min<std::chrono::milliseconds>(std::chrono::seconds(*seconds), cap);
            }
            break;
        case RetryAfter::milliseconds:
            if (const std::optional<double> seconds = retryAfterSeconds(retryAfterHeader);
                seconds && *seconds > 0) {
                const double capped = std::min(*seconds, cap.count() / 1000.0);
                return std::chrono::milliseconds(static_cast<long long>(std::trunc(capped * 1000)));
            }
            break;
    }
    return wait;
}
