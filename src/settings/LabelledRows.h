#pragma once

#include <QGridLayout>
#include <QList>

class QLabel;

// Rows of a label and its control, and lines under a control (its caption, its error line), in
// two columns. Unlike a form layout it gives a wrapped caption only the height it needs at the
// width it gets, so captions sit right under their controls.
class LabelledRows : public QGridLayout {
    Q_OBJECT
public:
    LabelledRows();

    QLabel* addRow(const QString& label, QWidget* control);
    QLabel* addRow(const QString& label, QLayout* control);
    // A line in the control column, under the row before it.
    void addUnder(QWidget* line);
    void addUnder(QLayout* line);
    // Shows or hides a control's row, its label included.
    void setRowVisible(QWidget* control, bool visible);
    QList<QLabel*> labels() const { return m_labels; }

private:
    QLabel* label(const QString& text);

    QList<QLabel*> m_labels;
};
