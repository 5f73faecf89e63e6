#include "dashboard/PageStyle.h"

#include "dashboard/DashboardStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace PageStyle {

QFont font(int pixelSize, QFont::Weight weight) {
    return DashboardStyle::font(pixelSize, weight);
}

QFont font(Text role, QFont::Weight weight) {
    switch (role) {
        case Text::title:
            return font(26, weight);
        case Text::headline:
            return font(DashboardStyle::kBody, weight == QFont::Normal ? QFont::DemiBold : weight);
        case Text::callout:
            return font(DashboardStyle::kCallout, weight);
        case Text::body:
            return font(DashboardStyle::kBody, weight);
        case Text::caption:
            return font(DashboardStyle::kCaption, weight);
        case Text::caption2:
            return font(DashboardStyle::kCaption2, weight);
    }
    return font(DashboardStyle::kBody, weight);
}

QColor secondary(const QPalette& palette) {
    return DashboardStyle::secondary(palette);
}

QColor tertiary(const QPalette& palette) {
    return DashboardStyle::tertiary(palette);
}

QColor quaternary(const QPalette& palette) {
    return DashboardStyle::quaternary(palette);
}

QColor orange() {
    return DashboardStyle::orange();
}

QColor red() {
    return DashboardStyle::red();
}

void makeProminent(QPushButton* button, bool small) {
    const QPalette& p = button->palette();
    const QColor accent = p.color(QPalette::Active, QPalette::Highlight);
    button->setStyleSheet(
        QStringLiteral(
            "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 5px;"
            " padding: %4; }"
            "QPushButton:pressed { background: %3; }"
            "QPushButton:focus { border: 2px solid %5; }"
            "QPushButton:disabled { background: %6; color: %7; border: 1px solid %8; }")
            .arg(accent.name(), p.color(QPalette::Active, QPalette::HighlightedText).name(),
                 accent.darker(125).name(),
                 small ? QStringLiteral("2px 8px") : QStringLiteral("4px 14px"),
                 accent.darker(170).name(), p.color(QPalette::Button).name(),
                 p.color(QPalette::Disabled, QPalette::ButtonText).name(),
                 p.color(QPalette::Mid).name()));
    if (small) {
        button->setFont(font(Text::caption, QFont::Medium));
    }
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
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
