#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// What a verified sign-in code yields.
struct AccountSession {
    QString token;  // trimmed, never empty
    QString email;
    QString plan;
    int dailyMinutes = 0;
    std::optional<QDateTime> expiresAt;

    friend bool operator==(const AccountSession&, const AccountSession&) = default;
};
