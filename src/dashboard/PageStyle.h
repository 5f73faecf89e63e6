#pragma once

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QString>

// The look of the dashboard's insights and Labs pages: the dashboard's text styles and colours by
// the roles the pages use them for, and the rounded panels they sit on.
namespace PageStyle {

enum class Text { title, headline, callout, body, caption, caption2 };

// The system font at the role's size (or `pixelSize`), in the given weight.
QFont font(Text role, QFont::Weight weight = QFont::Normal);
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);

// The platform's secondary, tertiary and quaternary styles, and its orange and red.
QColor secondary(const QPalette& palette);
QColor tertiary(const QPalette& palette);
QColor quaternary(const QPalette& palette);
QColor orange();
QColor red();

// A label in that font and colour (an invalid colour keeps the palette's text colour).
QLabel* label(const QString& text, const QFont& font, const QColor& colour = {},
              QWidget* parent = nullptr);
void setColour(QWidget* widget, const QColor& colour);
// The bordered prominent button style: the accent colour while it can be pressed (disabled, the
// plain look); `small` for the small control size.
void makeProminent(QPushButton* button, bool small = false);

}  // namespace PageStyle

// A rounded panel: filled with a colour, optionally outlined.
class RoundedPanel : public QFrame {
    Q_OBJECT
public:
    RoundedPanel(int radius, QColor fill, QWidget* parent = nullptr);
    // The quaternary fill at 40 % opacity of the cards.
    static RoundedPanel* card(int radius, QWidget* parent = nullptr);

    void setFill(const QColor& fill);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_radius;
    QColor m_fill;
};

// A rectangle filled with the quaternary style: the cards' rules and dividers.
class Rule : public QWidget {
    Q_OBJECT
public:
    // A fixed size; a width or height of 0 stretches along that side.
    Rule(int width, int height, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
