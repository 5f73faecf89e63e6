#include "dashboard/DictationListView.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <QElapsedTimer>
#include <QLocale>
#include <QSet>

#include "engine/core/HotkeySpec.h"
#include "engine/core/Prefs.h"
#include "engine/core/Settings.h"
#include "engine/history/HistoryStore.h"
#include "engine/paste/ClipboardService.h"

namespace {

const QString kHotkeyKey = PrefsKey::hotkeySpec;

// The page's two formatters are British English whatever the user's language.
const QLocale& britishEnglish() {
    static const QLocale locale(QLocale::English, QLocale::UnitedKingdom);
    return locale;
}

}  // namespace

size_t qHash(const DictationListView::RowKey& key, size_t seed) {
    return key.kind == DictationListView::RowKind::header
               ? qHashMulti(seed, 0, key.day.toJulianDay())
               : qHashMulti(seed, 1, key.id);
}

DictationListView::DictationListView(HistoryStore& store, Settings& settings,
                                     ClipboardService* clipboard, const Clock* clock,
                                     std::optional<QTimeZone> zone, QObject* parent)
    : QAbstractListModel(parent),
      m_store(store),
      m_settings(settings),
      m_clipboard(clipboard),
      m_clock(clock),
      m_zone(zone.value_or(QTimeZone::systemTimeZone())) {
    m_rows = buildRows();
    numberHeaders();
    m_folding.setInterval(0);
    connect(&m_folding, &QTimer::timeout, this, &DictationListView::foldSome);
    m_folding.start();
    connect(&m_store, &HistoryStore::recordsChanged, this, &DictationListView::storeChanged);
    connect(&m_store, &HistoryStore::saveErrorChanged, this, &DictationListView::pageChanged);
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == kHotkeyKey) {
            emit pageChanged();
        }
    });
}

QDateTime DictationListView::now() const {
    return (m_clock ? *m_clock : Clock::shared()).now();
}

int DictationListView::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DictationListView::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    const Row& r = m_rows[index.row()];
    const bool header = r.kind == RowKind::header;
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return header ? dayTitle(r.day) : r.record.text;
        case Qt::AccessibleDescriptionRole:
            if (header) {
                return {};
            }
            return r.record.timingSummary()
                       ? timeText(r.record) + QStringLiteral(", ") + *r.record.timingSummary()
                       : timeText(r.record);
        case KindRole:
            return int(r.kind);
        case TimeRole:
            return header ? QVariant() : QVariant(timeText(r.record));
        case TimingRole:
            if (header || !r.record.timingSummary()) {
                return {};
            }
            return *r.record.timingSummary();
        case IdRole:
            return header ? QVariant() : QVariant(r.record.id);
        default:
            return {};
    }
}

int DictationListView::rowOf(const QUuid& id) const {
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].kind == RowKind::record && m_rows[i].record.id == id) {
            return int(i);
        }
    }
    return -1;
}

QString DictationListView::folded(const QString& text) {
    const QString composed = text.normalized(QString::NormalizationForm_C);
    if (composed.isEmpty()) {
        return composed;
    }
    // Full folding can lengthen the text ("ß" becomes "ss"): at most three units per unit.
    QString result(composed.size() * 3, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        u_strFoldCase(reinterpret_cast<UChar*>(result.data()), int32_t(result.size()),
                      reinterpret_cast<const UChar*>(composed.constData()),
                      int32_t(composed.size()), U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) {
        return composed.toCaseFolded();
    }
    result.truncate(length);
    return result;
}

QList<Dictation> DictationListView::filtered(const QList<Dictation>& records,
                                             const QString& search) {
    const QString needle = folded(search.trimmed());
    if (needle.isEmpty()) {
        return records;
    }
    QList<Dictation> result;
    for (const Dictation& record : records) {
        if (folded(record.text).contains(needle)) {
            result.append(record);
        }
    }
    return result;
}

QList<DictationListView::DayGroup> DictationListView::groups(const QList<Dictation>& records,
                                                             const QDateTime& now,
                                                             const QTimeZone& zone) {
    const QDate today = now.toTimeZone(zone).date();
    QList<DayGroup> result;
    QHash<QDate, qsizetype> indexOfDay;
    for (const Dictation& record : records) {
        const QDate day = record.date.toTimeZone(zone).date();
        auto it = indexOfDay.constFind(day);
        if (it == indexOfDay.cend()) {
            it = indexOfDay.insert(day, result.size());
            result.append(DayGroup{day.startOfDay(zone), dayTitle(day, today), {}});
        }
        result[*it].items.append(record);
    }
    return result;
}

QString DictationListView::dayTitle(QDate day, QDate today) {
    if (day == today) {
        return QStringLiteral("Today");
    }
    if (day == today.addDays(-1)) {
        return QStringLiteral("Yesterday");
    }
    return britishEnglish().toString(day, QStringLiteral("dddd d MMMM yyyy"));
}

QString DictationListView::timeText(const QDateTime& date, const QTimeZone& zone) {
    return britishEnglish().toString(date.toTimeZone(zone), QStringLiteral("h:mm ap")).toLower();
}

QString DictationListView::dayTitle(QDate day) const {
    return dayTitle(day, now().toTimeZone(m_zone).date());
}

QString DictationListView::timeText(const Dictation& record) const {
    return timeText(record.date, m_zone);
}

QDate DictationListView::dayOf(const Dictation& record) {
    RecordInfo& info = m_info[record.id];
    if (!info.day.isValid() || info.date != record.date) {
        info.date = record.date;
        info.day = record.date.toTimeZone(m_zone).date();
    }
    return info.day;
}

const QString& DictationListView::foldedText(const Dictation& record) {
    RecordInfo& info = m_info[record.id];
    if (!info.folded) {
        info.folded = folded(record.text);
    }
    return *info.folded;
}

void DictationListView::foldSome() {
    QElapsedTimer slice;
    slice.start();
    for (const Dictation& record : m_store.records()) {
        if (slice.elapsed() >= 3) {
            return;
        }
        foldedText(record);
    }
    m_folding.stop();
}

QList<DictationListView::Row> DictationListView::buildRows() {
    // The same grouping as groups(), with each record's day and folded text worked out once.
    struct Section {
        QDate day;
        QList<const Dictation*> items;
    };
    QList<Section> sections;
    QHash<QDate, qsizetype> indexOfDay;
    const QList<Dictation>& records = m_store.records();
    for (const Dictation& record : records) {
        if (!m_foldedSearch.isEmpty() && !foldedText(record).contains(m_foldedSearch)) {
            continue;
        }
        const QDate day = dayOf(record);
        auto it = indexOfDay.constFind(day);
        if (it == indexOfDay.cend()) {
            it = indexOfDay.insert(day, sections.size());
            sections.append(Section{day, {}});
        }
        sections[*it].items.append(&record);
    }
    QList<Row> rows;
    rows.reserve(records.size() + sections.size());
    for (const Section& section : sections) {
        rows.append(Row{RowKind::header, section.day, 0, Dictation{}});
        for (const Dictation* record : section.items) {
            rows.append(Row{RowKind::record, section.day, 0, *record});
        }
    }
    return rows;
}

void DictationListView::numberHeaders() {
    int header = 0;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].kind == RowKind::header) {
            header = int(i);
        }
        m_rows[i].header = header;
    }
}

DictationListView::RowKey DictationListView::keyOf(const Row& row) {
    return row.kind == RowKind::header ? RowKey{row.kind, QUuid(), row.day}
                                       : RowKey{row.kind, row.record.id, QDate()};
}

void DictationListView::storeChanged() {
    // Records that left the store take their cached day and folded text with them.
    if (m_info.size() > m_store.records().size() * 2 + 64) {
        QSet<QUuid> present;
        for (const Dictation& record : m_store.records()) {
            present.insert(record.id);
        }
        m_info.removeIf([&present](const auto& entry) { return !present.contains(entry.key()); });
    }
    if (m_shown) {
        rebuild(false);
        m_folding.start();
    } else {
        // The clear button and an open dialog's count follow at once, the rows when shown.
        m_stale = true;
        emit pageChanged();
    }
    if (m_store.records().isEmpty() && m_confirmingClear) {
        m_confirmingClear = false;
        emit confirmingClearChanged();
    }
}

void DictationListView::setShown(bool shown) {
    m_shown = shown;
    if (m_shown && m_stale) {
        rebuild(false);
        m_folding.start();
    }
}

void DictationListView::rebuild(bool reset) {
    m_stale = false;
    QList<Row> rows = buildRows();
    if (reset) {
        beginResetModel();
        m_rows = std::move(rows);
        numberHeaders();
        endResetModel();
    } else {
        applyDiff(std::move(rows));
    }
    if (m_hovered && rowOf(*m_hovered) < 0) {
        m_hovered.reset();
        emit hoveredIDChanged();
    }
    emit pageChanged();
}

void DictationListView::applyDiff(QList<Row> rows) {
    QSet<RowKey> newKeys;
    newKeys.reserve(rows.size());
    for (const Row& row : rows) {
        newKeys.insert(keyOf(row));
    }
    QSet<RowKey> oldKeys;
    oldKeys.reserve(m_rows.size());
    for (const Row& row : m_rows) {
        oldKeys.insert(keyOf(row));
    }
    // A history file may hold one id twice; then rows cannot be matched one to one.
    if (newKeys.size() != rows.size() || oldKeys.size() != m_rows.size()) {
        beginResetModel();
        m_rows = std::move(rows);
        numberHeaders();
        endResetModel();
        return;
    }

    // Removals, bottom up so the rows above keep their numbers.
    qsizetype i = m_rows.size() - 1;
    while (i >= 0) {
        if (newKeys.contains(keyOf(m_rows[i]))) {
            --i;
            continue;
        }
        qsizetype first = i;
        while (first > 0 && !newKeys.contains(keyOf(m_rows[first - 1]))) {
            --first;
        }
        beginRemoveRows({}, int(first), int(i));
        m_rows.remove(first, i - first + 1);
        endRemoveRows();
        i = first - 1;
    }

    // What is left must be in the new order; then every other new row is an insertion.
    qsizetype kept = 0;
    for (const Row& row : rows) {
        if (kept < m_rows.size() && keyOf(row) == keyOf(m_rows[kept])) {
            ++kept;
        } else if (oldKeys.contains(keyOf(row))) {
            beginResetModel();
            m_rows = std::move(rows);
            numberHeaders();
            endResetModel();
            return;
        }
    }
    if (kept != m_rows.size()) {
        beginResetModel();
        m_rows = std::move(rows);
        numberHeaders();
        endResetModel();
        return;
    }
    qsizetype at = 0;
    while (at < rows.size()) {
        if (at < m_rows.size() && keyOf(rows[at]) == keyOf(m_rows[at])) {
            ++at;
            continue;
        }
        qsizetype last = at;
        while (last + 1 < rows.size() && !oldKeys.contains(keyOf(rows[last + 1]))) {
            ++last;
        }
        beginInsertRows({}, int(at), int(last));
        for (qsizetype k = at; k <= last; ++k) {
            m_rows.insert(k, rows[k]);
        }
        numberHeaders();
        endInsertRows();
        at = last + 1;
    }
    numberHeaders();
}

void DictationListView::setSearch(const QString& text) {
    if (text == m_search) {
        return;
    }
    m_search = text;
    const QString needle = folded(text.trimmed());
    if (needle != m_foldedSearch) {
        m_foldedSearch = needle;
        rebuild(true);
    } else {
        emit pageChanged();
    }
}

QString DictationListView::emptyTitle() const {
    return m_store.records().isEmpty() ? QStringLiteral("No dictations yet")
                                       : QStringLiteral("Nothing matches that search");
}

std::optional<QString> DictationListView::emptyCaption() const {
    if (!m_store.records().isEmpty()) {
        return std::nullopt;
    }
    const HotkeySpec spec = Prefs::hotkey(m_settings);
    return QStringLiteral("Press ") + spec.displayString() + QStringLiteral(" anywhere to start.");
}

int DictationListView::rowOfHeader(QDate day) const {
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].kind == RowKind::header && m_rows[i].day == day) {
            return i;
        }
    }
    return -1;
}

int DictationListView::recordRowNear(int row, int step) const {
    for (int i = row; i >= 0 && i < m_rows.size(); i += step) {
        if (m_rows[i].kind == RowKind::record) {
            return i;
        }
    }
    return -1;
}

void DictationListView::pointerEntered(const QUuid& id) {
    if (m_hovered == id) {
        return;
    }
    m_hovered = id;
    emit hoveredIDChanged();
}

void DictationListView::pointerLeft(const QUuid& id) {
    if (m_hovered != id) {
        return;
    }
    m_hovered.reset();
    emit hoveredIDChanged();
}

void DictationListView::copy(const QUuid& id) {
    const int index = rowOf(id);
    if (index < 0 || !m_clipboard) {
        return;
    }
    m_clipboard->setText(m_rows[index].record.text);
}

void DictationListView::remove(const QUuid& id) {
    const int index = rowOf(id);
    if (index < 0) {
        return;
    }
    const Dictation record = m_rows[index].record;
    m_store.remove(record);
}

bool DictationListView::clearEnabled() const {
    return !m_store.records().isEmpty();
}

void DictationListView::requestClear() {
    if (!clearEnabled() || m_confirmingClear) {
        return;
    }
    m_confirmingClear = true;
    emit confirmingClearChanged();
}

QString DictationListView::clearTitle() const {
    return QStringLiteral("Delete all %1 dictations?").arg(m_store.records().size());
}

void DictationListView::confirmClear() {
    if (!m_confirmingClear) {
        return;
    }
    m_confirmingClear = false;
    emit confirmingClearChanged();
    m_store.clear();
}

void DictationListView::cancelClear() {
    if (!m_confirmingClear) {
        return;
    }
    m_confirmingClear = false;
    emit confirmingClearChanged();
}

std::optional<QString> DictationListView::saveFailure() const {
    const QString error = m_store.saveError();
    if (error.isEmpty()) {
        return std::nullopt;
    }
    return QStringLiteral("The change could not be saved: ") + error;
}
