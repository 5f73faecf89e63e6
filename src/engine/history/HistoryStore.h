#pragma once

#include <QDateTime>
#include <QHash>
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
#include "engine/history/HistoryWriter.h"
#include "engine/history/LocalDays.h"
#include "engine/history/TarvelStats.h"
#include "engine/history/UsageSummary.h"

// The dictation history: loaded once, newest first, at most kCapacity records, the whole list
// saved atomically after every change, with the statistics the dashboard shows. A change is
// published at once; its file is written in the background (see flush()).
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
    // Writes what is still pending.
    ~HistoryStore() override;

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
    // Why the latest write of the file failed, so a change that looks done but is not on disk can
    // be shown as such; empty again once a later write succeeds.
    QString saveError() const { return m_saveError; }

    // Puts the record first (no re-sorting), drops the oldest beyond the capacity, saves.
    void append(const Dictation& record);
    // Removes every record with that record's id and saves, also when nothing matched.
    void remove(const Dictation& record);
    void clear();
    // Waits until the last change is on disk (or its write has failed and been reported). Called
    // before the program quits.
    void flush();

    Usage usage(Provider currentProvider, const QDateTime& since) const;
    // One entry per calendar day, oldest first, ending today; at least one.
    QList<DayWords> wordsPerDay(int days) const;

    // US dollars; the hosted service costs nothing.
    static double estimatedCost(const Dictation& record, Provider currentProvider);

signals:
    void recordsChanged();
    void statsChanged();
    // saveError() follows the outcome of each write of the file. Writes that pile up are
    // coalesced, so one write may carry several changes.
    void saveErrorChanged();

private:
    // What the statistics are made of, kept up to date record by record. The sums are exact
    // (128 bits hold 2,000 of any 64-bit value), so taking a record back restores them, and they
    // are brought into the 64-bit range only when a figure is read.
    using Sum = __int128;
    struct DayTotals {
        qint64 dictations = 0;
        Sum words = 0;
    };
    struct Totals {
        Sum words = 0;
        Sum timedWords = 0;
        Sum pasteSum = 0;
        qint64 pasteCount = 0;
        QHash<QDate, DayTotals> days;
    };

    QDateTime now() const;
    void createFolder();
    void load();
    void save();
    void quarantineHistoryFile();
    void count(const Dictation& record, QDate day, int sign);
    void recount();
    TarvelStats computeStats() const;
    qint64 dayStreak(QDate today) const;
    void changed();
    void setSaveError(const QString& error);

    QString m_filePath;
    const Clock* m_clock;
    LocalDays m_days;
    QList<Dictation> m_records;
    // The calendar day of each record, in the order of m_records.
    QList<QDate> m_recordDays;
    Totals m_totals;
    TarvelStats m_stats;
    bool m_savingBlocked = false;
    QString m_saveError;
    HistoryWriter m_writer;
};
