#pragma once

#include <QAbstractListModel>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QTimer>
#include <QUuid>
#include <functional>
#include <optional>

#include "engine/core/Clock.h"
#include "engine/history/Dictation.h"

class ClipboardService;
class HistoryStore;
class Settings;

// The history page's model (Qt Core, no widget): every stored dictation grouped by calendar day,
// newest first, filtered by the search text, with copy, delete and clear-all. It is also the flat
// list model of the page's list (one row per day header and per record), which a QListView draws
// through a delegate, so no widget is made per record.
class DictationListView : public QAbstractListModel {
    Q_OBJECT
public:
    // One section of the list.
    struct DayGroup {
        QDateTime id;  // start of the day
        QString title;
        QList<Dictation> items;  // store order
    };

    enum class RowKind { header, record };
    struct Row {
        RowKind kind = RowKind::record;
        QDate day;
        int header = 0;  // the row of this row's section header
        Dictation record;
    };

    enum Role { KindRole = Qt::UserRole + 1, TimeRole, TimingRole, IdRole };

    // Calendar days are those of `zone` (the system's when none); "now" is read from `clock`
    // (Clock::shared() when none). `clipboard` receives Copy; nothing is copied without one.
    DictationListView(HistoryStore& store, Settings& settings, ClipboardService* clipboard,
                      const Clock* clock = nullptr, std::optional<QTimeZone> zone = {},
                      QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const Row& row(int index) const { return m_rows[index]; }
    // The row of a record, or -1.
    int rowOf(const QUuid& id) const;
    // The row of a day's header, or -1.
    int rowOfHeader(QDate day) const;
    // The first record row from `row` on, stepping by `step` (1 down, -1 up); -1 when none.
    int recordRowNear(int row, int step) const;

    // Canonical composition and full case folding, so "STRASSE" finds "Straße" and a decomposed
    // "é" finds a composed one.
    static QString folded(const QString& text);
    // The records whose text contains the search (trimmed, folded); all of them for a blank one.
    static QList<Dictation> filtered(const QList<Dictation>& records, const QString& search);
    // Sections in the order their days are first met; a section keeps its records' order.
    static QList<DayGroup> groups(const QList<Dictation>& records, const QDateTime& now,
                                  const QTimeZone& zone);
    // "Today", "Yesterday", else "Monday 14 December 2026" (British English whatever the locale).
    static QString dayTitle(QDate day, QDate today);
    // "9:05 pm".
    static QString timeText(const QDateTime& date, const QTimeZone& zone);

    QString dayTitle(QDate day) const;
    QString timeText(const Dictation& record) const;

    // While the page is off screen a change of the store only marks the rows stale, and they are
    // brought up to date when it is shown again: a dictation's paste never waits for rows nobody
    // sees. Shown from the start.
    void setShown(bool shown);

    QString search() const { return m_search; }
    // Every keystroke of the search field; the list follows at once.
    void setSearch(const QString& text);

    bool showsEmptyState() const { return m_rows.isEmpty(); }
    // "No dictations yet" or "Nothing matches that search".
    QString emptyTitle() const;
    // Only for an empty history: "Press Super+Space anywhere to start.", with the stored shortcut.
    std::optional<QString> emptyCaption() const;

    // The row under the pointer. Leaving a row clears it only while it still names that row, so
    // moving straight to the next row keeps the next one.
    std::optional<QUuid> hoveredID() const { return m_hovered; }
    void pointerEntered(const QUuid& id);
    void pointerLeft(const QUuid& id);

    // The row actions: the text onto the clipboard, replacing what it held; the record deleted at
    // once.
    void copy(const QUuid& id);
    void remove(const QUuid& id);

    // Clearing the whole history, after the user confirms it.
    bool clearEnabled() const;
    bool confirmingClear() const { return m_confirmingClear; }
    void requestClear();
    // "Delete all 2000 dictations?": every record of the store, not only the shown ones.
    QString clearTitle() const;
    static QString clearMessage() { return QStringLiteral("This cannot be undone."); }
    void confirmClear();
    void cancelClear();

    // While the history file could not be written: that the change on screen is not saved, and
    // why.
    std::optional<QString> saveFailure() const;

signals:
    // The texts and enabled states around the list (empty state, clear button and dialog title,
    // search, save failure).
    void pageChanged();
    void hoveredIDChanged();
    void confirmingClearChanged();

private:
    struct RecordInfo {
        QDateTime date;
        QDate day;
        std::optional<QString> folded;
    };
    struct RowKey {
        RowKind kind;
        QUuid id;
        QDate day;
        bool operator==(const RowKey&) const = default;
    };
    friend size_t qHash(const RowKey& key, size_t seed);

    QDateTime now() const;
    QDate dayOf(const Dictation& record);
    const QString& foldedText(const Dictation& record);
    QList<Row> buildRows();
    void storeChanged();
    void rebuild(bool reset);
    // Moves the rows to `rows` with the fewest row removals and insertions (so an appended record
    // is one inserted row and the view keeps its place); a reorder resets the model.
    void applyDiff(QList<Row> rows);
    void numberHeaders();
    static RowKey keyOf(const Row& row);
    // Folds the records' texts for the search a slice at a time while nothing else happens, so
    // that no keystroke waits for it.
    void foldSome();

    HistoryStore& m_store;
    Settings& m_settings;
    ClipboardService* m_clipboard;
    const Clock* m_clock;
    QTimeZone m_zone;
    QString m_search;
    QString m_foldedSearch;
    QList<Row> m_rows;
    QHash<QUuid, RecordInfo> m_info;
    std::optional<QUuid> m_hovered;
    bool m_confirmingClear = false;
    bool m_shown = true;
    bool m_stale = false;
    QTimer m_folding;
};
