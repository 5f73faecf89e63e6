#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;

// The look shared by the settings sections: the type sizes, colours, warning lines and link
// buttons of the platform the texts were written for, in Qt terms.
namespace SectionStyle {

constexpr int kCaptionPixels = 11;
constexpr int kCalloutPixels = 12;

QFont caption(const QWidget* widget);
QFont callout(const QWidget* widget, bool medium = false);
QColor secondary(const QWidget* widget);
QColor red();
QColor green();
QColor orange();

// A caption label in the secondary colour that wraps.
QLabel* captionLabel(const QString& text, QWidget* parent = nullptr);
// A button drawn as a link.
QPushButton* linkButton(const QString& text, QWidget* parent = nullptr);
// The symbol of the resources (":/icons/<name>.svg") in one colour, `size` pixels square.
QLabel* symbolLabel(const QString& name, const QColor& colour, int size, QWidget* parent = nullptr);

// A caption line of the symbol "exclamationmark.triangle.fill" and a text in one colour; hidden
// while it has no text.
class WarningLine : public QWidget {
public:
    explicit WarningLine(const QColor& colour, QWidget* parent = nullptr);
    void setText(const std::optional<QString>& text);
    QString text() const;

private:
    QLabel* m_text;
};

}  // namespace SectionStyle
