#include "dashboard/UsageCardWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using PageStyle::Text;

namespace {
constexpr int kLinesPerColumn = 3;  // audio, dictations, estimate
}

UsageCardWidget::UsageCardWidget(const UsageCard& card, QWidget* parent)
    : RoundedPanel(12, QColor(), parent) {
    QColor fill = PageStyle::quaternary(palette());
    fill.setAlphaF(0.4f);
    setFill(fill);
    setAccessibleName(card.title());

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(12);
    stack->addWidget(PageStyle::label(card.title(), PageStyle::font(Text::headline)));

    auto* columns = new QHBoxLayout;
    columns->setSpacing(0);
    stack->addLayout(columns);
    for (int i = 0; i < 2; ++i) {
        if (i == 1) {
            columns->addWidget(new Rule(1, 76), 0, Qt::AlignTop);
        }
        m_columns.append(makeColumn());
        columns->addWidget(m_columns.last().box, 1, Qt::AlignTop);
    }

    m_footnoteBox = new QWidget;
    auto* notes = new QVBoxLayout(m_footnoteBox);
    notes->setContentsMargins(0, 0, 0, 0);
    notes->setSpacing(12);
    stack->addWidget(m_footnoteBox);
    setCard(card);
}

UsageCardWidget::ColumnLabels UsageCardWidget::makeColumn() {
    ColumnLabels labels;
    labels.box = new QWidget;
    auto* stack = new QVBoxLayout(labels.box);
    stack->setContentsMargins(4, 0, 4, 0);
    stack->setSpacing(6);
    labels.title = PageStyle::label(QString(), PageStyle::font(Text::caption, QFont::DemiBold),
                                    PageStyle::secondary(palette()));
    stack->addWidget(labels.title);
    for (int i = 0; i < kLinesPerColumn; ++i) {
        LineLabels line;
        line.row = new QWidget;
        auto* row = new QHBoxLayout(line.row);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(5);
        line.value = PageStyle::label(QString(), PageStyle::font(17, QFont::DemiBold));
        line.label = PageStyle::label(QString(), PageStyle::font(Text::caption),
                                      PageStyle::secondary(palette()));
        // Bottom edges meet: the nearest a box layout comes to the first baseline.
        row->addWidget(line.value, 0, Qt::AlignBottom);
        row->addWidget(line.label, 0, Qt::AlignBottom);
        row->addStretch(1);
        stack->addWidget(line.row);
        labels.lines.append(line);
    }
    labels.note = PageStyle::label(QString(), PageStyle::font(Text::caption),
                                   PageStyle::secondary(palette()));
    stack->addWidget(labels.note);
    return labels;
}

void UsageCardWidget::fillColumn(ColumnLabels& labels, const UsageCard::Column& column) {
    labels.box->setAccessibleName(column.title);
    labels.title->setText(column.title);
    for (int i = 0; i < kLinesPerColumn; ++i) {
        const bool shown = i < column.lines.size();
        labels.lines[i].row->setVisible(shown);
        if (shown) {
            labels.lines[i].value->setText(column.lines[i].value);
            labels.lines[i].label->setText(column.lines[i].label);
        }
    }
    labels.note->setVisible(column.note.has_value());
    labels.note->setText(column.note.value_or(QString()));
}

void UsageCardWidget::setCard(const UsageCard& card) {
    const QList<UsageCard::Column> columns = card.columns();
    for (qsizetype i = 0; i < m_columns.size() && i < columns.size(); ++i) {
        fillColumn(m_columns[i], columns[i]);
    }
    const QStringList footnotes = card.footnotes();
    while (m_footnotes.size() < footnotes.size()) {
        QLabel* note = PageStyle::label(QString(), PageStyle::font(Text::caption),
                                        PageStyle::secondary(palette()));
        note->setWordWrap(true);
        m_footnoteBox->layout()->addWidget(note);
        m_footnotes.append(note);
    }
    for (qsizetype i = 0; i < m_footnotes.size(); ++i) {
        const bool shown = i < footnotes.size();
        m_footnotes[i]->setVisible(shown);
        m_footnotes[i]->setText(shown ? footnotes[i] : QString());
    }
}
