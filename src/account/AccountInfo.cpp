#include "account/AccountInfo.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include "engine/core/JsonFields.h"

std::optional<AccountInfo> AccountInfo::fromJson(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return fromJson(document.object());
}

std::optional<AccountInfo> AccountInfo::fromJson(const QJsonObject& object) {
    using namespace JsonFields;
    AccountInfo info;
    if (!readText(object, QStringLiteral("email"), info.email) ||
        !readText(object, QStringLiteral("plan"), info.plan) ||
        !readText(object, QStringLiteral("status"), info.status) ||
        !readInt(object, QStringLiteral("dailyMinutes"), info.dailyMinutes) ||
        !readInt(object, QStringLiteral("usedTodaySeconds"), info.usedTodaySeconds) ||
        !readInt(object, QStringLiteral("remainingSeconds"), info.remainingSeconds)) {
        return std::nullopt;
    }
    return info;
}
