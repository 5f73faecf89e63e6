#include "engine/transcription/AccountErrorBody.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "engine/core/JsonFields.h"

std::optional<AccountErrorBody> AccountErrorBody::decode(const QByteArray& body) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    AccountErrorBody result;
    if (!JsonFields::readInt(object, QStringLiteral("remainingSeconds"), result.remainingSeconds)) {
        return std::nullopt;
    }
    const QJsonValue error = object.value(QStringLiteral("error"));
    if (error.isUndefined() || error.isNull()) {
        return result;
    }
    if (!error.isObject() ||
        !JsonFields::readText(error.toObject(), QStringLiteral("code"), result.code) ||
        !JsonFields::readText(error.toObject(), QStringLiteral("message"), result.message)) {
        return std::nullopt;
    }
    return result;
}
