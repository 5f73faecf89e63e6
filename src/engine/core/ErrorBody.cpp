#include "engine/core/ErrorBody.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "engine/core/JsonFields.h"

std::optional<ErrorBody> ErrorBody::decode(const QByteArray& body, Quota quota) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    ErrorBody result;
    if (quota == Quota::read &&
        !JsonFields::readInt(object, QStringLiteral("remainingSeconds"), result.remainingSeconds)) {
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

std::optional<QString> ErrorBody::normalisedCode() const {
    if (!code) {
        return std::nullopt;
    }
    return code->trimmed().toLower();
}
