#include "dashboard/WordsPerDayChart.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QEvent>
#include <QGraphicsLayout>
#include <QLocale>
#include <QValueAxis>
#include <cmath>
#include <memory>

#include "dashboard/PageStyle.h"

WordsPerDayChart::WordsPerDayChart(const QList<InsightsView::Bar>& bars, QWidget* parent)
    : QChartView(parent) {
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 4, 0, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);

    m_set = new QBarSet(QStringLiteral("Words"));
    QList<qreal> values;
    for (const InsightsView::Bar& bar : bars) {
        values << qreal(bar.words);
    }
    m_set->append(values);
    auto* series = new QBarSeries;
    series->setBarWidth(0.7);
    series->append(m_set);

    m_days = new QCategoryAxis;
    m_days->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_days->setStartValue(-0.5);
    m_days->setLabelsFont(PageStyle::font(PageStyle::Text::caption));
    m_words = new QValueAxis;
    m_words->setLabelFormat(QStringLiteral("%d"));
    m_words->setLabelsFont(PageStyle::font(PageStyle::Text::caption));
    setLabels(bars);
    setScale(bars);

    chart->addSeries(series);
    chart->addAxis(m_days, Qt::AlignBottom);
    series->attachAxis(m_days);
    chart->addAxis(m_words, Qt::AlignLeft);
    series->attachAxis(m_words);
    m_days->setRange(-0.5, InsightsView::kChartDays - 0.5);

    // The view came with a default chart of its own; setChart() lets it go without deleting it.
    std::unique_ptr<QChart> replaced(QChartView::chart());
    setChart(chart);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("background: transparent"));
    setFixedHeight(kHeight);
    setAccessibleName(QStringLiteral("Words per day, last 14 days"));
    applyColours();
    describe(bars);
}

WordsPerDayChart::Scale WordsPerDayChart::scaleFor(qint64 largest) {
    const double top = std::max<double>(double(largest), 4.0);
    const double rough = top / 4.0;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * power;
        if (step >= rough) {
            break;
        }
    }
    step = std::max(1.0, std::round(step));
    return Scale{std::ceil(top / step) * step, step};
}

void WordsPerDayChart::setBars(const QList<InsightsView::Bar>& bars) {
    for (qsizetype i = 0; i < bars.size(); ++i) {
        const double words = double(bars[i].words);
        if (i >= m_set->count()) {
            m_set->append(words);
        } else if (m_set->at(int(i)) != words) {
            m_set->replace(int(i), words);
        }
    }
    if (m_set->count() > bars.size()) {
        m_set->remove(int(bars.size()), int(m_set->count() - bars.size()));
    }
    setLabels(bars);
    setScale(bars);
    describe(bars);
}

void WordsPerDayChart::setLabels(const QList<InsightsView::Bar>& bars) {
    // Labels must be unique on this axis; the day labels are, within a fortnight.
    QStringList labels;
    QList<double> positions;
    for (qsizetype i = 0; i < bars.size(); ++i) {
        if (!bars[i].label.isEmpty()) {
            labels << bars[i].label;
            positions << double(i);
        }
    }
    if (m_days->categoriesLabels() == labels) {
        return;
    }
    for (const QString& old : m_days->categoriesLabels()) {
        m_days->remove(old);
    }
    for (qsizetype i = 0; i < labels.size(); ++i) {
        m_days->append(labels[i], positions[i]);
    }
    m_days->setRange(-0.5, InsightsView::kChartDays - 0.5);
}

void WordsPerDayChart::setScale(const QList<InsightsView::Bar>& bars) {
    qint64 largest = 0;
    for (const InsightsView::Bar& bar : bars) {
        largest = std::max(largest, bar.words);
    }
    const Scale scale = scaleFor(largest);
    m_words->setRange(0, scale.top);
    m_words->setTickCount(int(std::lround(scale.top / scale.step)) + 1);
}

void WordsPerDayChart::describe(const QList<InsightsView::Bar>& bars) {
    // What the bars drawn say, for screen readers (and for the checks that read the page over
    // AT-SPI): each day with the value of its bar.
    QStringList spoken;
    for (qsizetype i = 0; i < bars.size() && i < m_set->count(); ++i) {
        spoken << QStringLiteral("%1: %2")
                      .arg(QLocale().toString(bars[i].date.date(), QLocale::ShortFormat))
                      .arg(qint64(m_set->at(int(i))));
    }
    setAccessibleDescription(spoken.join(QStringLiteral("; ")));
}

void WordsPerDayChart::changeEvent(QEvent* event) {
    QChartView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyColours();
    }
}

void WordsPerDayChart::applyColours() {
    const QPalette p = palette();
    const QColor accent = p.color(QPalette::Highlight);
    m_set->setColor(accent);
    m_set->setBorderColor(accent);
    const QColor text = PageStyle::secondary(p);
    QColor grid = PageStyle::quaternary(p);
    m_days->setLabelsColor(text);
    m_words->setLabelsColor(text);
    m_days->setGridLineColor(grid);
    m_words->setGridLineColor(grid);
    m_days->setLinePenColor(grid);
    m_words->setLinePenColor(grid);
}
