#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The project's drawings of the named system symbols ("trash", "mic.fill", ...), in one colour.
namespace Symbol {

// The symbol fitted into a square of `size` logical pixels, filled with `colour`; a transparent
// pixmap for a name without a drawing. Rendered once per name, size, colour and scale.
QPixmap pixmap(const QString& name, int size, const QColor& colour, qreal devicePixelRatio = 1.0);
QIcon icon(const QString& name, const QColor& colour);

}  // namespace Symbol
