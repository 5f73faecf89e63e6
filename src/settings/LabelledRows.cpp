#include "settings/LabelledRows.h"

#include <QLabel>

LabelledRows::LabelledRows() {
    setContentsMargins(0, 0, 0, 0);
    setHorizontalSpacing(8);
    setVerticalSpacing(6);
    setColumnStretch(1, 1);
}

QLabel* LabelledRows::label(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    m_labels << label;
    return label;
}

QLabel* LabelledRows::addRow(const QString& text, QWidget* control) {
    const int row = rowCount();
    QLabel* name = label(text);
    name->setBuddy(control);
    addWidget(name, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    addWidget(control, row, 1);
    return name;
}

QLabel* LabelledRows::addRow(const QString& text, QLayout* control) {
    const int row = rowCount();
    QLabel* name = label(text);
    addWidget(name, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    addLayout(control, row, 1);
    return name;
}

void LabelledRows::addUnder(QWidget* line) {
    addWidget(line, rowCount(), 1);
}

void LabelledRows::addUnder(QLayout* line) {
    addLayout(line, rowCount(), 1);
}

void LabelledRows::setRowVisible(QWidget* control, bool visible) {
    int row = 0, column = 0, rows = 0, columns = 0;
    const int index = indexOf(control);
    if (index < 0) {
        return;
    }
    getItemPosition(index, &row, &column, &rows, &columns);
    for (int c = 0; c < columnCount(); ++c) {
        if (QLayoutItem* item = itemAtPosition(row, c); item && item->widget()) {
            item->widget()->setVisible(visible);
        }
    }
}
