#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <optional>

// The account facts of the hosted service.
struct AccountInfo {
    std::optional<QString> email;
    std::optional<QString> plan;
    std::optional<QString> status;
    std::optional<int> dailyMinutes;
    std::optional<int> usedTodaySeconds;
    std::optional<int> remainingSeconds;

    // Missing and null members read as none; a member of the wrong type (a fractional or
    // quoted number included) makes the whole record unreadable.
    static std::optional<AccountInfo> fromJson(const QByteArray& body);
    static std::optional<AccountInfo> fromJson(const QJsonObject& object);

    friend bool operator==(const AccountInfo&, const AccountInfo&) = default;
};

Q_DECLARE_METATYPE(AccountInfo)
