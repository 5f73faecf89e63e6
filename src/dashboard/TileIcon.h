#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

// The sidebar's tile: a rounded square with a diagonal gradient and a white symbol on it. Drawn
// as an image beside the row's title, so assistive technology reads only the title.
struct TileIcon {
    QString symbol;
    QList<QColor> colours;
    int size = 28;

    // Corner radius size × 0.25; symbol size × 0.5, centred.
    void paint(QPainter& painter, const QRectF& rect) const;
    QPixmap pixmap(qreal devicePixelRatio = 1.0) const;
};
