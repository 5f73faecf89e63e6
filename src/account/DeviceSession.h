#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <optional>

// One signed-in device of the account.
struct DeviceSession {
    QString id;
    QString device;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> lastUsedAt;
    bool current = false;

    // Lenient, member by member; only a missing or unusable "id" makes the entry unreadable.
    static std::optional<DeviceSession> fromJson(const QJsonValue& value);

    friend bool operator==(const DeviceSession&, const DeviceSession&) = default;
};
