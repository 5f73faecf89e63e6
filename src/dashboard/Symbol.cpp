#include "dashboard/Symbol.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

// The drawings live in a static library, whose resources the linker would otherwise drop.
static void initSymbolResources() {
    static const bool done = [] {
        Q_INIT_RESOURCE(symbols);
        return true;
    }();
    Q_UNUSED(done);
}

QPixmap Symbol::pixmap(const QString& name, int size, const QColor& colour,
                       qreal devicePixelRatio) {
    initSymbolResources();
    static QHash<QString, QPixmap> cache;
    const QString key = QStringLiteral("%1/%2/%3/%4")
                            .arg(name)
                            .arg(size)
                            .arg(colour.rgba(), 0, 16)
                            .arg(devicePixelRatio);
    if (const auto it = cache.constFind(key); it != cache.cend()) {
        return *it;
    }
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    QPixmap result(pixels, pixels);
    result.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/symbols/%1.svg").arg(name));
    if (renderer.isValid()) {
        QPainter painter(&result);
        renderer.render(&painter);
        // The drawings are black: keep their shape, take the colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(result.rect(), colour);
    }
    result.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, result);
    return result;
}

QIcon Symbol::icon(const QString& name, const QColor& colour) {
    QIcon icon;
    for (int size : {16, 20, 24, 32}) {
        icon.addPixmap(pixmap(name, size, colour));
    }
    return icon;
}
