#include "settings/SectionStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>

namespace SectionStyle {

QFont caption(const QWidget* widget) {
    QFont font = widget ? widget->font() : QFont();
    font.setPixelSize(kCaptionPixels);
    return font;
}

QFont callout(const QWidget* widget, bool medium) {
    QFont font = widget ? widget->font() : QFont();
    font.setPixelSize(kCalloutPixels);
    if (medium) {
        font.setWeight(QFont::Medium);
    }
    return font;
}

QColor secondary(const QWidget* widget) {
    return (widget ? widget->palette() : QPalette()).color(QPalette::PlaceholderText);
}

QColor red() {
    return QColor(255, 59, 48);
}

QColor green() {
    return QColor(40, 167, 69);
}

QColor orange() {
    return QColor(255, 149, 0);
}

QLabel* captionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(caption(label));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondary(label));
    label->setPalette(palette);
    return label;
}

QPushButton* linkButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
    button->setPalette(palette);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0 2px; }"));
    return button;
}

QLabel* symbolLabel(const QString& name, const QColor& colour, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    const qreal ratio = label->devicePixelRatioF();
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        QSvgRenderer(QStringLiteral(":/icons/%1.svg").arg(name))
            .render(&painter, QRectF(0, 0, size, size));
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(0, 0, size, size), colour);
    }
    label->setPixmap(pixmap);
    label->setFixedSize(size, size);
    return label;
}

WarningLine::WarningLine(const QColor& colour, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), colour,
                                  kCaptionPixels + 1, this),
                      0, Qt::AlignTop);
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_text->setFont(caption(m_text));
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, colour);
    m_text->setPalette(palette);
    layout->addWidget(m_text, 1);
    hide();
}

void WarningLine::setText(const std::optional<QString>& text) {
    if (m_text->text() != text.value_or(QString())) {
        m_text->setText(text.value_or(QString()));
    }
    setVisible(text.has_value());
}

QString WarningLine::text() const {
    return m_text->text();
}

}  // namespace SectionStyle
