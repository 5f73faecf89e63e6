#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

// The dashboard's text styles and colours, named as the pages use them. Sizes are in logical
// pixels.
namespace DashboardStyle {

inline constexpr int kBody = 13;
inline constexpr int kCallout = 12;
inline constexpr int kCaption = 11;
inline constexpr int kCaption2 = 10;

// The system font at a pixel size and weight.
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);
QFont monospaced(int pixelSize);

QColor secondary(const QPalette& palette);
QColor tertiary(const QPalette& palette);
QColor quaternary(const QPalette& palette);
QColor orange();
QColor red();

}  // namespace DashboardStyle
