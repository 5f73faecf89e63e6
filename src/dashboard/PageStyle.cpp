#include "dashboard/PageStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace PageStyle {

QFont font(int pixelSize, QFont::Weight weight) {
    QFont f = QApplication::font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

QFont font(Text role, QFont::Weight weight) {
    switch (role) {
        case Text::title:
            return font(26, weight);
        case Text::headline:
            return font(13, weight == QFont::Normal ? QFont::DemiBold : weight);
        case Text::callout:
            return font(12, weight);
        case Text::body:
            return font(13, weight);
        case Text::caption:
            return font(11, weight);
        case Text::caption2:
            return font(10, weight);
    }
    return QApplication::font();
}

namespace {
QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}
}  // namespace

QColor secondary(const QPalette& palette) {
    return palette.color(QPalette::PlaceholderText);
}

QColor tertiary(const QPalette& palette) {
    return withAlpha(palette.color(QPalette::WindowText), 0.3);
}

QColor quaternary(const QPalette& palette) {
    return palette.color(QPalette::Mid);
}

QColor orange() {
    return QColor(255, 149, 0);
}

QColor red() {
    return QColor(255, 59, 48);
}

void setColour(QWidget* widget, const QColor& colour) {
    if (!colour.isValid()) {
        return;
    }
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setTextFormat(Qt::PlainText);
    setColour(l, colour);
    return l;
}

}  // namespace PageStyle

RoundedPanel::RoundedPanel(int radius, QColor fill, QWidget* parent)
    : QFrame(parent), m_radius(radius), m_fill(std::move(fill)) {}

RoundedPanel* RoundedPanel::card(int radius, QWidget* parent) {
    auto* panel = new RoundedPanel(radius, QColor(), parent);
    QColor fill = PageStyle::quaternary(panel->palette());
    fill.setAlphaF(0.4f);
    panel->setFill(fill);
    return panel;
}

void RoundedPanel::setFill(const QColor& fill) {
    m_fill = fill;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(path, m_fill);
    QFrame::paintEvent(event);
}

Rule::Rule(int width, int height, QWidget* parent) : QWidget(parent) {
    if (width > 0) {
        setFixedWidth(width);
    }
    if (height > 0) {
        setFixedHeight(height);
    }
    setSizePolicy(width > 0 ? QSizePolicy::Fixed : QSizePolicy::Expanding,
                  height > 0 ? QSizePolicy::Fixed : QSizePolicy::Expanding);
}

void Rule::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), PageStyle::quaternary(palette()));
}
