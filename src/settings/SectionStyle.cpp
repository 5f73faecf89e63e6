#include "settings/SectionStyle.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <algorithm>

namespace SectionStyle {

QFont captionFont(const QWidget* widget) {
    QFont font = widget->font();
    font.setPointSizeF(std::max(7.0, font.pointSizeF() - 1.5));
    return font;
}

QFont calloutFont(const QWidget* widget, bool medium) {
    QFont font = widget->font();
    font.setPointSizeF(std::max(7.0, font.pointSizeF() - 0.5));
    if (medium) {
        font.setWeight(QFont::Medium);
    }
    return font;
}

QColor secondary(const QWidget* widget) {
    return widget->palette().color(QPalette::PlaceholderText);
}

QLabel* wrapped(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* caption(const QString& text, QWidget* parent) {
    QLabel* label = wrapped(text, parent);
    label->setFont(captionFont(parent));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondary(parent));
    label->setPalette(palette);
    return label;
}

QPushButton* linkButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // The link colour while enabled; a disabled link keeps the palette's disabled text colour.
    QPalette palette = button->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::ButtonText, palette.color(group, QPalette::Link));
    }
    button->setPalette(palette);
    return button;
}

}  // namespace SectionStyle
