#include "account/DeviceSession.h"

#include <QJsonObject>
#include <limits>

#include "account/AccountClient.h"
#include "engine/core/JsonFields.h"

namespace {

std::optional<QDateTime> dateMember(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isString()) {
        return std::nullopt;
    }
    return AccountClient::date(value.toString());
}

}  // namespace

std::optional<DeviceSession> DeviceSession::fromJson(const QJsonValue& value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    DeviceSession session;

    const QJsonValue id = object.value(QStringLiteral("id"));
    double number = 0;
    // 2^53: beyond it a JSON number no longer names one integer.
    constexpr double kExact = 9007199254740992.0;
    if (id.isString() && !id.toString().isEmpty()) {
        session.id = id.toString();
    } else if (JsonFields::integral(id, -kExact, kExact, number)) {
        session.id = QString::number(static_cast<qint64>(number));
    } else {
        return std::nullopt;
    }

    const QJsonValue device = object.value(QStringLiteral("device"));
    session.device = device.isString() && !device.toString().isEmpty()
                         ? device.toString()
                         : QStringLiteral("Unknown device");
    session.createdAt = dateMember(object, QStringLiteral("createdAt"));
    session.lastUsedAt = dateMember(object, QStringLiteral("lastUsedAt"));
    const QJsonValue current = object.value(QStringLiteral("current"));
    session.current = current.isBool() && current.toBool();
    return session;
}
