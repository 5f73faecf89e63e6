#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <functional>
#include <optional>

#include "engine/core/Clock.h"
#include "engine/core/Provider.h"
#include "engine/history/DayWords.h"
#include "engine/history/Dictation.h"
#include "engine/history/TarvelStats.h"
#include "engine/history/UsageSummary.h"

// The dictation history: loaded once, newest first, at most kCapacity records, the whole list
// saved atomically after every change, with the statistics the dashboard shows.
class HistoryStore : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kCapacity = 2000;

    struct Usage {
        UsageSummary period;
        UsageSummary allTime;
    };

    // Loads the file at once. Calendar days are those of `zone` (the system's when none) and
    // "now" is read from `clock` (Clock::shared() when none).
    explicit HistoryStore(QString filePath, const Clock* clock = nullptr,
                          std::optional<QTimeZone> zone = {}, QObject* parent = nullptr);

    // The process-wide store; without an installed one, a store at defaultFilePath() is created.
    static HistoryStore& shared();
    // Installs the process-wide store (composition root and tests); ownership stays with the
    // caller.
    static void setShared(HistoryStore* store);
    // $XDG_DATA_HOME/Dovrane Tarvel/history.json
    static QString defaultFilePath();

    QString filePath() const { return m_filePath; }
    const QList<Dictation>& records() const { return m_records; }
    const TarvelStats& stats() const { return m_stats; }
    // Once set, nothing is written for the rest of the process.
    bool savingBlocked() const { return m_savingBlocked; }

    // Puts the record first (no re-sorting), drops the oldest beyond the capacity, saves.
    void append(const Dictation& record);
    // Removes every record with that record's id and saves, also when nothing matched.
    void remove(const Dictation& record);
    void clear();

    Usage usage(Provider currentProvider, const QDateTime& since) const;
    // One entry per calendar day, oldest first, ending today; at least one.
    QList<DayWords> wordsPerDay(int days) const;

    // US dollars; the hosted service costs nothing.
    static double estimatedCost(const Dictation& record, Provider currentProvider);

signals:
    void recordsChanged();
    void statsChanged();

private:
    QDateTime now() const;
    QTimeZone zone() const;
    QDate dayOf(const QDateTime& date) const;
    void createFolder();
    void load();
    void save();
    void quarantineHistoryFile();
    TarvelStats computeStats() const;
    qint64 dayStreak() const;
    void changed();

    QString m_filePath;
    const Clock* m_clock;
    std::optional<QTimeZone> m_zone;
    QList<Dictation> m_records;
    TarvelStats m_stats;
    bool m_savingBlocked = false;
};
