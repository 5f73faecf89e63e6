#pragma once

#include <QString>
#include <QtGlobal>

// How the dashboard's pages write their figures.
namespace FigureText {

// The integer in the user's locale with grouping separators ("12,345" in English).
QString grouped(qint64 value);
// The plain decimal integer, no grouping.
QString plain(qint64 value);
// Rounded to the nearest whole number, halves away from zero, then plain. Values beyond the
// 64-bit range stop at its ends; a value that is not a number reads as 0.
QString rounded(double value);
// printf's "%.<decimals>f": a full stop whatever the locale, and printf's rounding of the binary
// value (1.25 gives "1.2").
QString fixed(double value, int decimals);

}  // namespace FigureText
