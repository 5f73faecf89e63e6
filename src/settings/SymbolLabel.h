#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QLabel;

// A symbol followed by a text, both in one colour: the form's warning, error and success lines.
// The symbols are the project's SVG icons named after the platform symbols they stand for.
class SymbolLabel : public QWidget {
    Q_OBJECT
public:
    SymbolLabel(const QString& symbol, const QColor& color, const QFont& font,
                QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QLabel* label() const { return m_text; }

    // The symbol drawn in a colour at a size (logical pixels).
    static QPixmap symbol(const QString& name, const QColor& color, int size);

private:
    QLabel* m_icon;
    QLabel* m_text;
};
