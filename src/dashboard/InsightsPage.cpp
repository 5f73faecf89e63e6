#include "dashboard/InsightsPage.h"

#include <QLabel>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>
#include <utility>

#include "dashboard/AdaptiveGridLayout.h"
#include "dashboard/InsightsView.h"
#include "dashboard/PageStyle.h"
#include "dashboard/UsageCardWidget.h"
#include "dashboard/WordsPerDayChart.h"

using PageStyle::Text;

namespace {
constexpr int kMinimumColumnWidth = 150;
constexpr int kGridSpacing = 12;
}  // namespace

InsightsPage::InsightsPage(InsightsView* model, QWidget* parent) : QWidget(parent), m_model(model) {
    m_model->setParent(this);
    setAccessibleName(QStringLiteral("Insights"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Shown at all times: a bar that came and went with the content's height would narrow the
    // grid, change its height and flip back and forth.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(m_scroll);

    auto* content = new QWidget;
    content->setBackgroundRole(QPalette::Window);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(20);
    stack->addWidget(PageStyle::label(QStringLiteral("Insights"),
                                      PageStyle::font(Text::title, QFont::DemiBold)));

    m_grid = new QWidget;
    auto* grid = new AdaptiveGridLayout(kMinimumColumnWidth, kGridSpacing, m_grid);
    for (const InsightsView::Metric& metric : m_model->metrics()) {
        // InsightsView::metric(_:_:) drawn: the value over its label on a rounded card.
        RoundedPanel* tile = RoundedPanel::card(10);
        tile->setAccessibleName(metric.label);
        auto* tileStack = new QVBoxLayout(tile);
        tileStack->setContentsMargins(14, 14, 14, 14);
        tileStack->setSpacing(4);
        QLabel* value = PageStyle::label(QString(), PageStyle::font(22, QFont::DemiBold));
        QLabel* label = PageStyle::label(QString(), PageStyle::font(Text::caption),
                                         PageStyle::secondary(palette()));
        tileStack->addWidget(value);
        tileStack->addWidget(label);
        grid->addWidget(tile);
        m_tiles << tile;
        m_values << value;
        m_labels << label;
    }
    stack->addWidget(m_grid);

    m_usage = new UsageCardWidget(m_model->usageCard());
    stack->addWidget(m_usage);

    RoundedPanel* chartCard = RoundedPanel::card(12);
    auto* chartStack = new QVBoxLayout(chartCard);
    chartStack->setContentsMargins(16, 16, 16, 16);
    chartStack->setSpacing(10);
    chartStack->addWidget(PageStyle::label(QStringLiteral("Words per day, last 14 days"),
                                           PageStyle::font(Text::headline)));
    m_chart = new WordsPerDayChart(m_model->chart());
    chartStack->addWidget(m_chart);
    stack->addWidget(chartCard);
    stack->addStretch(1);
    m_scroll->setWidget(content);

    connect(m_model, &InsightsView::changed, this, [this] {
        if (isVisible()) {
            refresh();
        } else {
            m_stale = true;
        }
    });
    refresh();
}

InsightsPage::~InsightsPage() = default;

void InsightsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (std::exchange(m_stale, false)) {
        refresh();
    }
}

void InsightsPage::refresh() {
    const QList<InsightsView::Metric> metrics = m_model->metrics();
    for (qsizetype i = 0; i < metrics.size() && i < m_values.size(); ++i) {
        m_tiles[i]->setAccessibleName(metrics[i].label);
        m_values[i]->setText(metrics[i].value);
        m_labels[i]->setText(metrics[i].label);
    }
    m_usage->setCard(m_model->usageCard());
    m_chart->setBars(m_model->chart());
}
