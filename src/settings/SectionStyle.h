#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// The look the settings sections share: the type sizes and colours of the platform the texts
// were written for, captions and link buttons, in Qt terms.
namespace SectionStyle {

// The platform's fixed colours where no palette role fits.
inline const QColor kRed{255, 59, 48};
inline const QColor kGreen{52, 199, 89};
inline const QColor kOrange{255, 149, 0};

QFont captionFont(const QWidget* widget);
QFont calloutFont(const QWidget* widget, bool medium = false);
QColor secondary(const QWidget* widget);

// A plain text that wraps.
QLabel* wrapped(const QString& text, QWidget* parent);
// Caption font in the secondary colour.
QLabel* caption(const QString& text, QWidget* parent);
// A button drawn as a link.
QPushButton* linkButton(const QString& text, QWidget* parent);

}  // namespace SectionStyle
