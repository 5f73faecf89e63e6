#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <optional>

#include "dashboard/UsageCard.h"
#include "engine/core/Provider.h"
#include "engine/history/DayWords.h"
#include "engine/history/TarvelStats.h"

class Clock;
class HistoryStore;
class Settings;

// The insights page's model: six figures of the history's statistics, the usage card and the
// words of the last 14 days, worked out afresh whenever the store publishes or the "provider"
// setting changes (changed()). InsightsPage draws it.
class InsightsView : public QObject {
    Q_OBJECT
public:
    static constexpr int kChartDays = 14;

    struct Metric {
        QString label;
        QString value;
        bool operator==(const Metric&) const = default;
    };
    // One day of the chart; the label is empty on the days between two labelled ones.
    struct Bar {
        QDateTime date;
        qint64 words = 0;
        QString label;
        bool operator==(const Bar&) const = default;
    };

    // "Now" comes from `clock` (Clock::shared() when none), calendar days are those of `zone`
    // (the system's when none): the same as the store's.
    explicit InsightsView(HistoryStore& store, Settings& settings, const Clock* clock = nullptr,
                          std::optional<QTimeZone> zone = {}, QObject* parent = nullptr);

    // Midnight of the first day of this month; the start of today when that cannot be built.
    QDateTime monthStart() const;
    static QDateTime monthStart(const QDateTime& now, const QTimeZone& zone);
    // "not yet" before any timed dictation, else "1.2 s".
    QString timeToPaste() const;
    static QString timeToPaste(const TarvelStats& stats);
    static Metric metric(const QString& label, const QString& value);

    // The back end of "provider"; a value that names none reads as the hosted service.
    Provider provider() const;
    QList<Metric> metrics() const;
    UsageCard usageCard() const;
    // The last 14 days, oldest first, today last; every second day has a label, counted back
    // from today so that today always has one.
    QList<Bar> chart() const;
    // "14 Dec": the day number and the abbreviated month in the user's locale, in its order.
    static QString dayLabel(const QDate& day);

signals:
    void changed();

private:
    QDateTime now() const;
    QTimeZone zone() const;

    HistoryStore& m_store;
    Settings& m_settings;
    const Clock* m_clock;
    std::optional<QTimeZone> m_zone;
};
