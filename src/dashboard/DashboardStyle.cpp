#include "dashboard/DashboardStyle.h"

#include <QFontDatabase>

QFont DashboardStyle::font(int pixelSize, QFont::Weight weight) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

QFont DashboardStyle::monospaced(int pixelSize) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(pixelSize);
    return f;
}

QColor DashboardStyle::secondary(const QPalette& palette) {
    return palette.color(QPalette::PlaceholderText);
}

QColor DashboardStyle::tertiary(const QPalette& palette) {
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(0.35f);
    return c;
}

QColor DashboardStyle::quaternary(const QPalette& palette) {
    return palette.color(QPalette::Mid);
}

QColor DashboardStyle::orange() {
    return QColor(255, 149, 0);
}

QColor DashboardStyle::red() {
    return QColor(255, 59, 48);
}
