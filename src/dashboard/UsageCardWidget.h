#pragma once

#include <QList>

#include "dashboard/PageStyle.h"
#include "dashboard/UsageCard.h"

class QLabel;

// Draws a UsageCard: the title, two columns split by a rule, the footnotes. setCard() updates
// the texts in place.
class UsageCardWidget : public RoundedPanel {
    Q_OBJECT
public:
    explicit UsageCardWidget(const UsageCard& card, QWidget* parent = nullptr);

    void setCard(const UsageCard& card);

private:
    struct LineLabels {
        QWidget* row = nullptr;
        QLabel* value = nullptr;
        QLabel* label = nullptr;
    };
    struct ColumnLabels {
        QWidget* box = nullptr;
        QLabel* title = nullptr;
        QList<LineLabels> lines;
        QLabel* note = nullptr;
    };

    ColumnLabels makeColumn();
    void fillColumn(ColumnLabels& labels, const UsageCard::Column& column);

    QList<ColumnLabels> m_columns;
    QList<QLabel*> m_footnotes;
    QWidget* m_footnoteBox = nullptr;
};
