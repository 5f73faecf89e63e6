#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <cmath>
#include <limits>
#include <optional>

// Strict reading of optional JSON members: a missing member and a null read as none, a member
// of another type fails the read (returns false). JSON numbers arrive as doubles, so an integer
// member must hold an integral value in range.
namespace JsonFields {

inline bool integral(const QJsonValue& value, double low, double high, double& out) {
    if (!value.isDouble()) {
        return false;
    }
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d || d < low || d > high) {
        return false;
    }
    out = d;
    return true;
}

// An integral number in the 64-bit range (2^63 itself does not fit); none for anything else.
inline std::optional<qint64> integer(const QJsonValue& value) {
    double d = 0;
    if (!integral(value, -9223372036854775808.0, std::nextafter(9223372036854775808.0, 0.0), d)) {
        return std::nullopt;
    }
    return static_cast<qint64>(d);
}

inline bool readText(const QJsonObject& object, const QString& key, std::optional<QString>& out) {
    const QJsonValue value = object.value(key);
    out.reset();
    if (value.isUndefined() || value.isNull()) {
        return true;
    }
    if (!value.isString()) {
        return false;
    }
    out = value.toString();
    return true;
}

inline bool readInt(const QJsonObject& object, const QString& key, std::optional<int>& out) {
    const QJsonValue value = object.value(key);
    out.reset();
    if (value.isUndefined() || value.isNull()) {
        return true;
    }
    double d = 0;
    if (!integral(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), d)) {
        return false;
    }
    out = static_cast<int>(d);
    return true;
}

}  // namespace JsonFields
