#include "dashboard/TileIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "dashboard/Symbol.h"

void TileIcon::paint(QPainter& painter, const QRectF& rect) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    for (qsizetype i = 0; i < colours.size(); ++i) {
        gradient.setColorAt(colours.size() == 1 ? 0.0 : double(i) / double(colours.size() - 1),
                            colours[i]);
    }
    QPainterPath tile;
    const qreal radius = rect.width() * 0.25;
    tile.addRoundedRect(rect, radius, radius);
    painter.fillPath(tile, gradient);
    const int glyph = qRound(rect.width() * 0.5);
    const QPixmap image =
        Symbol::pixmap(symbol, glyph, Qt::white, painter.device()->devicePixelRatioF());
    const QRectF target(rect.center().x() - glyph / 2.0, rect.center().y() - glyph / 2.0, glyph,
                        glyph);
    painter.drawPixmap(target, image, QRectF(image.rect()));
    painter.restore();
}

QPixmap TileIcon::pixmap(qreal devicePixelRatio) const {
    QPixmap image(qRound(size * devicePixelRatio), qRound(size * devicePixelRatio));
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QRectF(0, 0, size, size));
    return image;
}
