#pragma once

#include <QList>
#include <QWidget>

class InsightsView;
class QLabel;
class QScrollArea;
class UsageCardWidget;
class WordsPerDayChart;

// The dashboard's insights page: the title, six figures in an adaptive grid, the usage card and
// the chart of words per day. Draws its InsightsView (which it owns) and follows its changed(),
// while off screen only once it is shown again: a dictation's paste never waits for it.
class InsightsPage : public QWidget {
    Q_OBJECT
public:
    explicit InsightsPage(InsightsView* model, QWidget* parent = nullptr);
    ~InsightsPage() override;

    InsightsView& model() const { return *m_model; }
    WordsPerDayChart* chart() const { return m_chart; }
    QWidget* metricGrid() const { return m_grid; }
    QScrollArea* scrollArea() const { return m_scroll; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    InsightsView* m_model;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_grid = nullptr;
    QList<QWidget*> m_tiles;
    QList<QLabel*> m_values;
    QList<QLabel*> m_labels;
    UsageCardWidget* m_usage = nullptr;
    WordsPerDayChart* m_chart = nullptr;
    bool m_stale = false;
};
