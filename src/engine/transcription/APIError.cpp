#include "engine/transcription/APIError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "engine/core/JsonFields.h"

std::optional<APIError> APIError::decode(const QByteArray& body) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonValue error = document.object().value(QStringLiteral("error"));
    if (!error.isObject()) {
        return std::nullopt;
    }
    APIError result;
    if (!JsonFields::readText(error.toObject(), QStringLiteral("message"), result.message) ||
        !JsonFields::readText(error.toObject(), QStringLiteral("code"), result.code)) {
        return std::nullopt;
    }
    return result;
}
