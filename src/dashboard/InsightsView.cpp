#include "dashboard/InsightsView.h"

#include <QLocale>

#include "dashboard/FigureText.h"
#include "engine/core/Clock.h"
#include "engine/core/Prefs.h"
#include "engine/core/Settings.h"
#include "engine/history/HistoryStore.h"

InsightsView::InsightsView(HistoryStore& store, Settings& settings, const Clock* clock,
                           std::optional<QTimeZone> zone, QObject* parent)
    : QObject(parent),
      m_store(store),
      m_settings(settings),
      m_clock(clock),
      m_zone(std::move(zone)) {
    // The store announces every change of its records with statsChanged as well.
    connect(&m_store, &HistoryStore::statsChanged, this, &InsightsView::changed);
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == PrefsKey::provider) {
            emit changed();
        }
    });
}

QDateTime InsightsView::now() const {
    return (m_clock ? *m_clock : Clock::shared()).now();
}

QTimeZone InsightsView::zone() const {
    return m_zone ? *m_zone : QTimeZone::systemTimeZone();
}

QDateTime InsightsView::monthStart() const {
    return monthStart(now(), zone());
}

QDateTime InsightsView::monthStart(const QDateTime& now, const QTimeZone& zone) {
    const QDate today = now.toTimeZone(zone).date();
    const QDateTime first = QDate(today.year(), today.month(), 1).startOfDay(zone);
    return first.isValid() ? first : today.startOfDay(zone);
}

QString InsightsView::timeToPaste() const {
    return timeToPaste(m_store.stats());
}

QString InsightsView::timeToPaste(const TarvelStats& stats) {
    if (!stats.averageTimeToPasteMs) {
        return QStringLiteral("not yet");
    }
    return FigureText::fixed(double(*stats.averageTimeToPasteMs) / 1000.0, 1) +
           QStringLiteral(" s");
}

InsightsView::Metric InsightsView::metric(const QString& label, const QString& value) {
    return Metric{label, value};
}

Provider InsightsView::provider() const {
    return Prefs::provider(m_settings);
}

QList<InsightsView::Metric> InsightsView::metrics() const {
    const TarvelStats& s = m_store.stats();
    return {
        metric(QStringLiteral("Words today"), FigureText::grouped(s.wordsToday)),
        metric(QStringLiteral("Dictations today"), FigureText::plain(s.dictationsToday)),
        metric(QStringLiteral("Total words"), FigureText::grouped(s.totalWords)),
        metric(QStringLiteral("Average wpm"), FigureText::rounded(s.averageWordsPerMinute)),
        metric(QStringLiteral("Day streak"), FigureText::plain(s.dayStreak)),
        metric(QStringLiteral("Average time to paste"), timeToPaste(s)),
    };
}

UsageCard InsightsView::usageCard() const {
    const Provider current = provider();
    const HistoryStore::Usage usage = m_store.usage(current, monthStart());
    return UsageCard(usage.period, usage.allTime, current);
}

QList<InsightsView::Bar> InsightsView::chart() const {
    const QList<DayWords> days = m_store.wordsPerDay(kChartDays);
    QList<Bar> bars;
    bars.reserve(days.size());
    for (qsizetype i = 0; i < days.size(); ++i) {
        const bool labelled = (days.size() - 1 - i) % 2 == 0;
        const QDate day = days[i].date.toTimeZone(zone()).date();
        bars.append(Bar{days[i].date, days[i].words, labelled ? dayLabel(day) : QString()});
    }
    return bars;
}

QString InsightsView::dayLabel(const QDate& day) {
    const QLocale locale;
    // The locale's own short date says whether the day or the month comes first.
    const QString pattern = locale.dateFormat(QLocale::ShortFormat);
    const qsizetype dayAt = pattern.indexOf(QLatin1Char('d'));
    const qsizetype monthAt = pattern.indexOf(QLatin1Char('M'));
    const bool monthFirst = monthAt >= 0 && dayAt >= 0 && monthAt < dayAt;
    return locale.toString(day, monthFirst ? QStringLiteral("MMM d") : QStringLiteral("d MMM"));
}
