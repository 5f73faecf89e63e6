#include "dashboard/DashboardSection.h"

const QList<DashboardSection>& DashboardSections::all() {
    static const QList<DashboardSection> sections{
        DashboardSection::dictation, DashboardSection::insights, DashboardSection::dictionary,
        DashboardSection::labs, DashboardSection::settings};
    return sections;
}

QString DashboardSections::rawValue(DashboardSection section) {
    switch (section) {
        case DashboardSection::dictation:
            return QStringLiteral("dictation");
        case DashboardSection::insights:
            return QStringLiteral("insights");
        case DashboardSection::dictionary:
            return QStringLiteral("dictionary");
        case DashboardSection::labs:
            return QStringLiteral("labs");
        case DashboardSection::settings:
            return QStringLiteral("settings");
    }
    return {};
}

std::optional<DashboardSection> DashboardSections::fromRaw(const QString& raw) {
    for (DashboardSection section : all()) {
        if (rawValue(section) == raw) {
            return section;
        }
    }
    return std::nullopt;
}

QString DashboardSections::title(DashboardSection section) {
    switch (section) {
        case DashboardSection::dictation:
            return QStringLiteral("Dictation");
        case DashboardSection::insights:
            return QStringLiteral("Insights");
        case DashboardSection::dictionary:
            return QStringLiteral("Dictionary");
        case DashboardSection::labs:
            return QStringLiteral("Labs");
        case DashboardSection::settings:
            return QStringLiteral("Settings");
    }
    return {};
}

QString DashboardSections::symbol(DashboardSection section) {
    switch (section) {
        case DashboardSection::dictation:
            return QStringLiteral("mic.fill");
        case DashboardSection::insights:
            return QStringLiteral("chart.bar.fill");
        case DashboardSection::dictionary:
            return QStringLiteral("book.fill");
        case DashboardSection::labs:
            return QStringLiteral("flask.fill");
        case DashboardSection::settings:
            return QStringLiteral("gearshape.fill");
    }
    return {};
}

QList<QColor> DashboardSections::tileColours(DashboardSection section) {
    switch (section) {
        case DashboardSection::dictation:
            return {QColor(255, 55, 95), QColor(255, 107, 139)};
        case DashboardSection::insights:
            return {QColor(10, 132, 255), QColor(48, 213, 200)};
        case DashboardSection::dictionary:
            return {QColor(255, 159, 10), QColor(255, 214, 10)};
        case DashboardSection::labs:
            return {QColor(2, 143, 134), QColor(31, 217, 196)};
        case DashboardSection::settings:
            return {QColor(142, 142, 147), QColor(174, 174, 178)};
    }
    return {};
}
