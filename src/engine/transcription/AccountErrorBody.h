#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The failure body of the hosted dictation requests:
// {"error": {"code": ..., "message": ...}, "remainingSeconds": n}, every member optional.
struct AccountErrorBody {
    std::optional<QString> code;     // as sent
    std::optional<QString> message;  // as sent, even when empty
    std::optional<int> remainingSeconds;

    // None when the body is not such an object (not JSON, a numeric code, a fractional count).
    static std::optional<AccountErrorBody> decode(const QByteArray& body);
};
