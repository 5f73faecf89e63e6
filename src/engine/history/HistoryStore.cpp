#include "engine/history/HistoryStore.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include "engine/core/Prefs.h"
#include "engine/history/HistoryFileDecoder.h"
#include "engine/history/HistoryLog.h"
#include "engine/history/Rates.h"

namespace {

HistoryStore* g_installed = nullptr;

// The figures stay finite and fit a 64-bit integer after rounding, whatever a hand-edited history
// holds (a duration of 1e308, word counts near the integer limit): sums of seconds and dollars
// stop at 2^53, sums of integers at the ends of the 64-bit range.
constexpr double kFigureCeiling = 9007199254740992.0;

// A duration that is negative or not a number counts as no audio.
double countedSeconds(double seconds) {
    return std::isfinite(seconds) && seconds > 0 ? std::min(seconds, kFigureCeiling) : 0;
}

double cappedSum(double sum, double addend) {
    return std::min(sum + addend, kFigureCeiling);
}

qint64 inRange(__int128 sum) {
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    constexpr qint64 highest = std::numeric_limits<qint64>::max();
    return sum > highest ? highest : sum < lowest ? lowest : qint64(sum);
}

}  // namespace

HistoryStore::HistoryStore(QString filePath, const Clock* clock, std::optional<QTimeZone> zone,
                           QObject* parent)
    : QObject(parent),
      m_filePath(std::move(filePath)),
      m_clock(clock),
      m_days(zone ? *zone : QTimeZone::systemTimeZone()),
      m_writer(m_filePath) {
    connect(&m_writer, &HistoryWriter::written, this, [this] { setSaveError(QString()); });
    connect(&m_writer, &HistoryWriter::failed, this, [this](const QString& reason) {
        qCCritical(lcHistory, "Could not write history.json: %s", qUtf8Printable(reason));
        setSaveError(reason.isEmpty() ? QStringLiteral("unknown error") : reason);
    });
    createFolder();
    load();
}

HistoryStore::~HistoryStore() {
    // While the store is whole, so that a last failure is still logged.
    m_writer.flush();
}

HistoryStore& HistoryStore::shared() {
    if (!g_installed) {
        g_installed = new HistoryStore(defaultFilePath());
    }
    return *g_installed;
}

void HistoryStore::setShared(HistoryStore* store) {
    g_installed = store;
}

QString HistoryStore::defaultFilePath() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.local/share");
    }
    return base + QStringLiteral("/Dovrane Tarvel/history.json");
}

QDateTime HistoryStore::now() const {
    return (m_clock ? *m_clock : Clock::shared()).now();
}

void HistoryStore::createFolder() {
    const QString folder = QFileInfo(m_filePath).absolutePath();
    if (QFileInfo(folder).isDir()) {
        return;
    }
    QString error;
    const QString parent = QFileInfo(folder).absolutePath();
    if (!QDir().mkpath(parent)) {
        error = QStringLiteral("Cannot create the folder %1").arg(parent);
    } else if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0) {
        // The folder holds transcripts: only its owner may look inside. A folder made meanwhile
        // is fine; a file in its place is not.
        const int code = errno;
        if (code != EEXIST || !QFileInfo(folder).isDir()) {
            error = qt_error_string(code);
        }
    }
    if (!error.isEmpty()) {
        qCCritical(lcHistory, "Could not create the history folder: %s", qUtf8Printable(error));
    }
}

void HistoryStore::load() {
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!QFileInfo::exists(m_filePath)) {
            return;  // first start
        }
        m_savingBlocked = true;
        qCCritical(lcHistory, "Could not read history.json, writes disabled this session: %s",
                   qUtf8Printable(file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        m_savingBlocked = true;
        qCCritical(lcHistory, "Could not read history.json, writes disabled this session: %s",
                   qUtf8Printable(file.errorString()));
        return;
    }
    file.close();

    QString error;
    std::optional<QList<Dictation>> decoded = HistoryFileDecoder::decode(bytes, &error);
    if (!decoded) {
        qCCritical(lcHistory, "history.json could not be decoded: %s", qUtf8Printable(error));
        quarantineHistoryFile();
    } else {
        const auto newerFirst = [](const Dictation& a, const Dictation& b) {
            return a.date > b.date;
        };
        // The file is normally in order already; a stable sort would keep it so, at a cost.
        if (!std::is_sorted(decoded->cbegin(), decoded->cend(), newerFirst)) {
            std::stable_sort(decoded->begin(), decoded->end(), newerFirst);
        }
        m_records = std::move(*decoded);
        emit recordsChanged();
    }
    recount();
    m_stats = computeStats();
    emit statsChanged();
}

void HistoryStore::quarantineHistoryFile() {
    const QString stamp =
        now().toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HHmmss")) + QLatin1Char('Z');
    const QString base = QStringLiteral("history-corrupt-") + stamp;
    const QDir folder = QFileInfo(m_filePath).absoluteDir();
    // Another start of the same second may have taken the name: the next free number follows.
    QString name = base + QStringLiteral(".json");
    for (int number = 2; folder.exists(name); ++number) {
        name = base + QStringLiteral("-%1.json").arg(number);
    }
    QFile file(m_filePath);
    if (file.rename(folder.filePath(name))) {
        qCInfo(lcHistory, "Moved the unreadable history aside to %s", qUtf8Printable(name));
    } else {
        m_savingBlocked = true;
        qCCritical(lcHistory,
                   "Could not move the unreadable history aside, writes disabled this session: %s",
                   qUtf8Printable(file.errorString()));
    }
}

void HistoryStore::save() {
    if (m_savingBlocked) {
        return;
    }
    // Shares the list: the writer's copy is a snapshot, and the next change here copies on write.
    m_writer.write(m_records);
}

void HistoryStore::flush() {
    m_writer.flush();
}

void HistoryStore::setSaveError(const QString& error) {
    if (error == m_saveError) {
        return;
    }
    m_saveError = error;
    emit saveErrorChanged();
}

void HistoryStore::changed() {
    m_stats = computeStats();
    emit recordsChanged();
    emit statsChanged();
    save();
}

void HistoryStore::count(const Dictation& r, QDate day, int sign) {
    const Sum words = Sum(sign) * r.wordCount;
    m_totals.words += words;
    if (countedSeconds(r.durationSeconds) > 0) {
        m_totals.timedWords += words;
    }
    if (r.transcribeMs) {
        m_totals.pasteSum += Sum(sign) * (Sum(*r.transcribeMs) + r.cleanupMs.value_or(0));
        m_totals.pasteCount += sign;
    }
    auto it = m_totals.days.find(day);
    if (it == m_totals.days.end()) {
        it = m_totals.days.insert(day, DayTotals{});
    }
    it->dictations += sign;
    it->words += words;
    if (it->dictations == 0) {
        m_totals.days.erase(it);
    }
}

void HistoryStore::recount() {
    m_totals = Totals{};
    m_recordDays.clear();
    m_recordDays.reserve(m_records.size());
    for (const Dictation& r : m_records) {
        const QDate day = m_days.dayOf(r.date);
        m_recordDays.append(day);
        count(r, day, 1);
    }
}

void HistoryStore::append(const Dictation& record) {
    const QDate day = m_days.dayOf(record.date);
    m_records.prepend(record);
    m_recordDays.prepend(day);
    count(m_records.first(), day, 1);  // `record` may have been one of the records
    while (m_records.size() > kCapacity) {
        count(m_records.last(), m_recordDays.last(), -1);
        m_records.removeLast();
        m_recordDays.removeLast();
    }
    changed();
}

void HistoryStore::remove(const Dictation& record) {
    if (std::any_of(m_records.cbegin(), m_records.cend(),
                    [&](const Dictation& r) { return r.id == record.id; })) {
        QList<Dictation> kept;
        QList<QDate> keptDays;
        kept.reserve(m_records.size());
        keptDays.reserve(m_records.size());
        for (qsizetype i = 0; i < m_records.size(); ++i) {
            if (m_records[i].id == record.id) {
                count(m_records[i], m_recordDays[i], -1);
            } else {
                kept.append(m_records[i]);
                keptDays.append(m_recordDays[i]);
            }
        }
        m_records = std::move(kept);
        m_recordDays = std::move(keptDays);
    }
    changed();
}

void HistoryStore::clear() {
    m_records.clear();
    m_recordDays.clear();
    m_totals = Totals{};
    changed();
}

TarvelStats HistoryStore::computeStats() const {
    TarvelStats stats;
    stats.totalWords = inRange(m_totals.words);
    // A sum of doubles cannot be taken back exactly, so the seconds are added up afresh, in
    // the order of the records; it is one cheap pass.
    double timedSeconds = 0;
    for (const Dictation& r : m_records) {
        timedSeconds = cappedSum(timedSeconds, countedSeconds(r.durationSeconds));
    }
    const double minutes = timedSeconds / 60.0;
    const double wpm = minutes > 0 ? double(m_totals.timedWords) / minutes : 0;
    stats.averageWordsPerMinute = std::clamp(wpm, -kFigureCeiling, kFigureCeiling);
    const QDate today = m_days.dayOf(now());
    const DayTotals todays = m_totals.days.value(today);
    stats.wordsToday = inRange(todays.words);
    stats.dictationsToday = todays.dictations;
    stats.dayStreak = dayStreak(today);
    if (m_totals.pasteCount > 0) {
        stats.averageTimeToPasteMs = inRange(m_totals.pasteSum / m_totals.pasteCount);
    }
    return stats;
}

qint64 HistoryStore::dayStreak(QDate today) const {
    const auto& days = m_totals.days;
    if (days.isEmpty()) {
        return 0;
    }
    QDate day = today;
    if (!days.contains(day)) {
        day = day.addDays(-1);
        if (!day.isValid() || !days.contains(day)) {
            return 0;
        }
    }
    qint64 streak = 0;
    while (day.isValid() && days.contains(day)) {
        ++streak;
        day = day.addDays(-1);
    }
    return streak;
}

QList<DayWords> HistoryStore::wordsPerDay(int days) const {
    const int n = std::max(days, 1);
    const QTimeZone& tz = m_days.zone();
    const QDate today = m_days.dayOf(now());
    QList<DayWords> result;
    result.reserve(n);
    for (int offset = -(n - 1); offset <= 0; ++offset) {
        const QDate day = today.addDays(offset);
        const QDateTime start = day.startOfDay(tz);
        if (!day.isValid() || !start.isValid()) {
            continue;
        }
        result.append(DayWords{start, inRange(m_totals.days.value(day).words)});
    }
    return result;
}

HistoryStore::Usage HistoryStore::usage(Provider currentProvider, const QDateTime& since) const {
    Usage usage;
    for (const Dictation& r : m_records) {
        const double seconds = countedSeconds(r.durationSeconds);
        const double estimate = estimatedCost(r, currentProvider);
        const double cost = std::isfinite(estimate) && estimate > 0 ? estimate : 0;
        ++usage.allTime.dictations;
        usage.allTime.seconds = cappedSum(usage.allTime.seconds, seconds);
        usage.allTime.costUSD = cappedSum(usage.allTime.costUSD, cost);
        if (r.date >= since) {
            ++usage.period.dictations;
            usage.period.seconds = cappedSum(usage.period.seconds, seconds);
            usage.period.costUSD = cappedSum(usage.period.costUSD, cost);
        }
    }
    return usage;
}

double HistoryStore::estimatedCost(const Dictation& record, Provider currentProvider) {
    std::optional<Provider> recorded;
    if (record.providerRaw) {
        recorded = providerFromRaw(*record.providerRaw);
    }
    const Provider provider = recorded.value_or(currentProvider);
    if (provider == Provider::dovraneTarvel) {
        return 0;
    }
    const QString transcription =
        record.transcriptionModel.value_or(Prefs::defaultTranscriptionModel(provider));
    double cost = Rates::transcriptionUSD(record.durationSeconds, transcription, provider);

    QString chat;
    if (record.chatModel) {
        chat = *record.chatModel;
    } else if (!record.rawText) {
        return cost;
    } else {
        chat = Prefs::defaultChatModel(provider);
    }
    return cost + Rates::chatUSD(record.wordCount, chat, provider);
}
