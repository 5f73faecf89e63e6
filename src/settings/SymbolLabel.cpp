#include "settings/SymbolLabel.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

// The icons live in a static library, whose resources the linker would otherwise drop.
static void initSymbolResources() {
    static const bool done = [] {
        Q_INIT_RESOURCE(settings_icons);
        return true;
    }();
    Q_UNUSED(done);
}

QPixmap SymbolLabel::symbol(const QString& name, const QColor& color, int size) {
    initSymbolResources();
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QSvgRenderer(QStringLiteral(":/icons/%1.svg").arg(name))
        .render(&painter, QRectF(0, 0, size, size));
    // The shapes are drawn black; the symbol takes the colour of its text.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(0, 0, size, size), color);
    painter.end();
    return pixmap;
}

SymbolLabel::SymbolLabel(const QString& symbol, const QColor& color, const QFont& font,
                         QWidget* parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_text(new QLabel(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_text->setFont(font);
    const int size = QFontMetrics(font).height() - 2;
    m_icon->setPixmap(SymbolLabel::symbol(symbol, color, size));
    m_icon->setAlignment(Qt::AlignTop);
    // Decoration: the text says it all.
    m_icon->setAccessibleName(QString());
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, color);
    m_text->setPalette(palette);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
}

QString SymbolLabel::text() const {
    return m_text->text();
}

void SymbolLabel::setText(const QString& text) {
    if (m_text->text() != text) {
        m_text->setText(text);
    }
}
