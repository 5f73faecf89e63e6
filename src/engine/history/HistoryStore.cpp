#include "engine/history/HistoryStore.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include "engine/core/Prefs.h"
#include "engine/history/HistoryLog.h"
#include "engine/history/Rates.h"

namespace {

HistoryStore* g_installed = nullptr;

// The figures stay finite and fit a 64-bit integer after rounding, whatever a hand-edited history
// holds (a duration of 1e308, word counts near the integer limit): sums stop at 2^53.
constexpr double kFigureCeiling = 9007199254740992.0;

// A duration that is negative or not a number counts as no audio.
double countedSeconds(double seconds) {
    return std::isfinite(seconds) && seconds > 0 ? std::min(seconds, kFigureCeiling) : 0;
}

double cappedSum(double sum, double addend) {
    return std::min(sum + addend, kFigureCeiling);
}

qint64 saturatingSum(qint64 sum, qint64 addend) {
    qint64 result = 0;
    if (__builtin_add_overflow(sum, addend, &result)) {
        return addend > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
    return result;
}

}  // namespace

HistoryStore::HistoryStore(QString filePath, const Clock* clock, std::optional<QTimeZone> zone,
                           QObject* parent)
    : QObject(parent), m_filePath(std::move(filePath)), m_clock(clock), m_zone(zone) {
    createFolder();
    load();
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

QTimeZone HistoryStore::zone() const {
    return m_zone ? *m_zone : QTimeZone::systemTimeZone();
}

QDate HistoryStore::dayOf(const QDateTime& date) const {
    return date.toTimeZone(zone()).date();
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
    QList<Dictation> decoded;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error =
            QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
    } else if (!document.isArray()) {
        error = QStringLiteral("expected an array of records");
    } else {
        const QJsonArray array = document.array();
        decoded.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            QString why;
            auto record = Dictation::fromJson(array.at(i), &why);
            if (!record) {
                error = QStringLiteral("record %1: %2").arg(i).arg(why);
                break;
            }
            decoded.append(std::move(*record));
        }
    }

    if (!error.isEmpty()) {
        qCCritical(lcHistory, "history.json could not be decoded: %s", qUtf8Printable(error));
        quarantineHistoryFile();
    } else {
        std::stable_sort(decoded.begin(), decoded.end(),
                         [](const Dictation& a, const Dictation& b) { return a.date > b.date; });
        m_records = std::move(decoded);
        emit recordsChanged();
    }
    m_stats = computeStats();
    emit statsChanged();
}

void HistoryStore::quarantineHistoryFile() {
    const QString stamp =
        now().toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HHmmss")) + QLatin1Char('Z');
    const QString name = QStringLiteral("history-corrupt-") + stamp + QStringLiteral(".json");
    const QString target = QFileInfo(m_filePath).absoluteDir().filePath(name);
    QFile file(m_filePath);
    if (file.rename(target)) {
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
    const std::optional<QByteArray> encoded = Dictation::encodeList(m_records);
    if (!encoded) {
        // Writing it would leave a file that no later start can read.
        qCCritical(lcHistory, "Could not write history.json: %s",
                   "a record's duration is not a finite number");
        return;
    }
    const QByteArray& bytes = *encoded;

    QSaveFile file(m_filePath);
    bool ok = file.open(QIODevice::WriteOnly);
    ok = ok && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ok = ok && file.write(bytes) == bytes.size();
    ok = ok && file.commit();
    if (!ok) {
        qCCritical(lcHistory, "Could not write history.json: %s",
                   qUtf8Printable(file.errorString()));
        file.cancelWriting();
    }
}

void HistoryStore::changed() {
    m_stats = computeStats();
    emit recordsChanged();
    emit statsChanged();
    save();
}

void HistoryStore::append(const Dictation& record) {
    m_records.prepend(record);
    if (m_records.size() > kCapacity) {
        m_records.resize(kCapacity);
    }
    changed();
}

void HistoryStore::remove(const Dictation& record) {
    m_records.removeIf([&](const Dictation& r) { return r.id == record.id; });
    changed();
}

void HistoryStore::clear() {
    m_records.clear();
    changed();
}

TarvelStats HistoryStore::computeStats() const {
    TarvelStats stats;
    const QDate today = dayOf(now());
    qint64 timedWords = 0;
    double timedSeconds = 0;
    qint64 pasteSum = 0;
    qint64 pasteCount = 0;
    for (const Dictation& r : m_records) {
        stats.totalWords = saturatingSum(stats.totalWords, r.wordCount);
        if (const double seconds = countedSeconds(r.durationSeconds); seconds > 0) {
            timedWords = saturatingSum(timedWords, r.wordCount);
            timedSeconds = cappedSum(timedSeconds, seconds);
        }
        if (dayOf(r.date) == today) {
            stats.wordsToday = saturatingSum(stats.wordsToday, r.wordCount);
            ++stats.dictationsToday;
        }
        if (r.transcribeMs) {
            pasteSum =
                saturatingSum(pasteSum, saturatingSum(*r.transcribeMs, r.cleanupMs.value_or(0)));
            ++pasteCount;
        }
    }
    const double minutes = timedSeconds / 60.0;
    const double wpm = minutes > 0 ? double(timedWords) / minutes : 0;
    stats.averageWordsPerMinute = std::clamp(wpm, -kFigureCeiling, kFigureCeiling);
    stats.dayStreak = dayStreak();
    if (pasteCount > 0) {
        stats.averageTimeToPasteMs = pasteSum / pasteCount;
    }
    return stats;
}

qint64 HistoryStore::dayStreak() const {
    QSet<QDate> days;
    for (const Dictation& r : m_records) {
        days.insert(dayOf(r.date));
    }
    if (days.isEmpty()) {
        return 0;
    }
    QDate day = dayOf(now());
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
    const QTimeZone tz = zone();
    const QDate today = dayOf(now());
    QHash<QDate, qint64> sums;
    for (const Dictation& r : m_records) {
        qint64& sum = sums[dayOf(r.date)];
        sum = saturatingSum(sum, r.wordCount);
    }
    QList<DayWords> result;
    result.reserve(n);
    for (int offset = -(n - 1); offset <= 0; ++offset) {
        const QDate day = today.addDays(offset);
        const QDateTime start = day.startOfDay(tz);
        if (!day.isValid() || !start.isValid()) {
            continue;
        }
        result.append(DayWords{start, sums.value(day, 0)});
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
