#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The error reply of Groq and OpenAI: {"error": {"message": ..., "code": ...}}.
struct APIError {
    std::optional<QString> message;
    std::optional<QString> code;

    // None unless the body is an object whose "error" is an object with text members only (a
    // numeric "code" makes the whole body unreadable).
    static std::optional<APIError> decode(const QByteArray& body);
};
