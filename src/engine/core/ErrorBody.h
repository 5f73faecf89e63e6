#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The failure body of the hosted service and of the own-key back ends:
// {"error": {"code": ..., "message": ...}, "remainingSeconds": n}, every member optional.
struct ErrorBody {
    std::optional<QString> code;     // as sent
    std::optional<QString> message;  // as sent, even when empty
    std::optional<int> remainingSeconds;

    // Whether "remainingSeconds" is read; where it is, one that is not a whole number in range
    // makes the whole body unreadable.
    enum class Quota { ignored, read };

    // None when the body is not a JSON object, or its "error" is neither absent, null nor an
    // object whose code and message are text (a numeric code makes it unreadable).
    static std::optional<ErrorBody> decode(const QByteArray& body, Quota quota = Quota::ignored);

    // The code trimmed and lower-cased, as the error tables compare it.
    std::optional<QString> normalisedCode() const;
};
