#include "dashboard/FigureText.h"

#include <QLocale>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace FigureText {

QString grouped(qint64 value) {
    return QLocale().toString(qlonglong(value));
}

QString plain(qint64 value) {
    return QString::number(value);
}

QString rounded(double value) {
    if (std::isnan(value)) {
        return plain(0);
    }
    // 2^63 is the first double past the range; the largest double below it converts exactly.
    constexpr double kLimit = 9223372036854775808.0;
    const double whole = std::round(value);
    if (whole >= kLimit) {
        return plain(std::numeric_limits<qint64>::max());
    }
    if (whole < -kLimit) {
        return plain(std::numeric_limits<qint64>::min());
    }
    return plain(qint64(whole));
}

QString fixed(double value, int decimals) {
    // Enough for any finite double written without an exponent.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) {
        return QString();
    }
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

}  // namespace FigureText
