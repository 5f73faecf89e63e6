#pragma once

#include <QChartView>
#include <QList>

#include "dashboard/InsightsView.h"

class QBarSet;
class QCategoryAxis;
class QValueAxis;

// The insights page's bar chart of words per day. Built once; setBars() changes the bars' values
// and the day labels in place. A category axis over the bar positions labels every second day:
// a QBarCategoryAxis would drop the repeated empty labels between them.
class WordsPerDayChart : public QChartView {
    Q_OBJECT
public:
    static constexpr int kHeight = 220;

    // Built with its first bars in place: filling a chart that is already drawn costs an update
    // of the chart per value.
    explicit WordsPerDayChart(const QList<InsightsView::Bar>& bars = {}, QWidget* parent = nullptr);

    void setBars(const QList<InsightsView::Bar>& bars);

    QBarSet* barSet() const { return m_set; }
    QCategoryAxis* dayAxis() const { return m_days; }
    QValueAxis* wordAxis() const { return m_words; }

    // The top of the word axis and its step for a largest value: whole numbers in steps of 1, 2
    // or 5 times a power of ten, at most four steps, and a range even when every day is 0.
    struct Scale {
        double top = 0;
        double step = 0;
        bool operator==(const Scale&) const = default;
    };
    static Scale scaleFor(qint64 largest);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColours();
    void setLabels(const QList<InsightsView::Bar>& bars);
    void setScale(const QList<InsightsView::Bar>& bars);
    void describe(const QList<InsightsView::Bar>& bars);

    QBarSet* m_set = nullptr;
    QCategoryAxis* m_days = nullptr;
    QValueAxis* m_words = nullptr;
};
