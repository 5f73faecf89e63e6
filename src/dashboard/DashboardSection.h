#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

// The pages of the dashboard's sidebar, in the order they are listed.
enum class DashboardSection { dictation, insights, dictionary, labs, settings };

namespace DashboardSections {

// Every section in sidebar order.
const QList<DashboardSection>& all();
// The case name ("dictation", ...).
QString rawValue(DashboardSection section);
// None for a text that names no section (case-sensitive).
std::optional<DashboardSection> fromRaw(const QString& raw);
QString title(DashboardSection section);
// The name of the symbol drawn on the section's tile.
QString symbol(DashboardSection section);
// The tile's gradient, top-leading colour first (opaque sRGB).
QList<QColor> tileColours(DashboardSection section);

}  // namespace DashboardSections
