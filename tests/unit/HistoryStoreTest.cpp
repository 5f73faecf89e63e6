#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>

#include "TestClock.h"
#include "engine/history/HistoryLog.h"
#include "engine/history/HistoryStore.h"
#include "engine/history/Rates.h"
#include "unit/DictationJson.h"

namespace {

struct LogLine {
    QtMsgType type;
    QString message;
};

// Collects what the store logs while it lives.
class LogCapture {
public:
    LogCapture() {
        s_lines = &lines;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    QStringList messages() const {
        QStringList out;
        for (const auto& line : lines) {
            out << line.message;
        }
        return out;
    }
    QList<LogLine> lines;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (s_lines && context.category &&
            QLatin1String(context.category) == QLatin1String(lcHistory().categoryName())) {
            s_lines->append({type, text});
        }
    }
    static inline QList<LogLine>* s_lines = nullptr;
    QtMessageHandler m_previous;
};

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

Dictation makeRecord(const QDateTime& date, qint64 words = 1, double seconds = 1,
                     const QString& text = QStringLiteral("text")) {
    Dictation r;
    r.id = QUuid::createUuid();
    r.date = date;
    r.durationSeconds = seconds;
    r.wordCount = words;
    r.text = text;
    return r;
}

QByteArray encode(const QList<Dictation>& records) {
    QJsonArray array;
    for (const auto& r : records) {
        array.append(*dictationJson(r));
    }
    return QJsonDocument(array).toJson();
}

QList<Dictation> decodeFile(const QString& path) {
    QList<Dictation> out;
    for (const auto& value : QJsonDocument::fromJson(readAll(path)).array()) {
        out.append(*Dictation::fromJson(value));
    }
    return out;
}

QStringList texts(const QList<Dictation>& records) {
    QStringList out;
    for (const auto& r : records) {
        out << r.text;
    }
    return out;
}

const QDateTime kNow(QDate(2024, 5, 6), QTime(12, 34, 56), QTimeZone::utc());
const QString kQuarantineName = QStringLiteral("history-corrupt-2024-05-06T123456Z.json");

class HistoryStoreTest : public ::testing::Test {
protected:
    QString folder() const { return dir.filePath(QStringLiteral("data/Dovrane Tarvel")); }
    QString path() const { return folder() + QStringLiteral("/history.json"); }
    std::unique_ptr<HistoryStore> open(QTimeZone zone = QTimeZone::utc()) {
        time.wall = [this] { return now; };
        return std::make_unique<HistoryStore>(path(), &time, zone);
    }

    QTemporaryDir dir;
    QDateTime now = kNow;
    TestClock time;
    LogCapture log;
};

TEST_F(HistoryStoreTest, FirstStartIsEmptyAndTheFirstDictationCreatesAPrivateFile) {
    auto store = open();
    EXPECT_TRUE(store->records().isEmpty());
    EXPECT_EQ(store->stats(), TarvelStats{});
    EXPECT_FALSE(store->stats().averageTimeToPasteMs);
    EXPECT_FALSE(store->savingBlocked());
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_EQ(QFileInfo(folder()).permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                  QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    EXPECT_FALSE(QFile::exists(path()));

    const Dictation first = makeRecord(kNow.addMSecs(250), 4, 2.0, QStringLiteral("hello"));
    store->append(first);
    store->flush();
    EXPECT_EQ(QFileInfo(path()).permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                  QFileDevice::WriteUser);
    const auto reopened = open();
    ASSERT_EQ(reopened->records().size(), 1);
    Dictation expected = first;
    expected.date = kNow;  // the file keeps whole seconds
    EXPECT_EQ(reopened->records().first(), expected);
    EXPECT_EQ(reopened->stats().totalWords, 4);
}

TEST_F(HistoryStoreTest, UnreadableFileLeavesHistoryEmptyAndIsNeverOverwritten) {
    ASSERT_TRUE(QDir().mkpath(path()));  // a folder where the file should be
    auto store = open();
    EXPECT_TRUE(store->records().isEmpty());
    EXPECT_TRUE(store->savingBlocked());
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_EQ(log.lines[0].type, QtCriticalMsg);
    EXPECT_TRUE(log.lines[0].message.startsWith(
        QStringLiteral("Could not read history.json, writes disabled this session: ")));
    EXPECT_GT(log.lines[0].message.size(), 63);

    store->append(makeRecord(kNow));
    store->clear();
    store->append(makeRecord(kNow));
    EXPECT_EQ(store->records().size(), 1);
    EXPECT_TRUE(QFileInfo(path()).isDir());
    EXPECT_TRUE(QDir(folder()).entryList(QDir::Files).isEmpty());
}

TEST_F(HistoryStoreTest, UndecodableFileIsMovedAsideUnchangedAndANewHistoryStarts) {
    QJsonObject valid = *dictationJson(makeRecord(kNow));
    QJsonObject noCount = valid;
    noCount.remove(QStringLiteral("wordCount"));
    QJsonObject fractional = valid;
    fractional.insert(QStringLiteral("date"), QStringLiteral("2024-05-06T12:00:00.123Z"));
    QJsonObject badId = valid;
    badId.insert(QStringLiteral("id"), QStringLiteral("not-a-uuid"));
    const QByteArray contents[] = {
        QJsonDocument(valid).toJson(),  // an object, not an array
        QJsonDocument(QJsonArray{valid, noCount}).toJson(),
        QJsonDocument(QJsonArray{fractional}).toJson(),
        QJsonDocument(QJsonArray{badId}).toJson(),
        QByteArray(),
        QByteArray("[{\"id\": \"truncated"),
    };
    for (const QByteArray& bytes : contents) {
        SCOPED_TRACE(bytes.toStdString());
        QDir(folder()).removeRecursively();
        log.lines.clear();
        writeAll(path(), bytes);

        auto store = open();
        EXPECT_TRUE(store->records().isEmpty());
        EXPECT_FALSE(store->savingBlocked());
        EXPECT_EQ(store->stats(), TarvelStats{});
        EXPECT_FALSE(QFile::exists(path()));
        EXPECT_EQ(readAll(QDir(folder()).filePath(kQuarantineName)), bytes);
        ASSERT_EQ(log.lines.size(), 2);
        EXPECT_EQ(log.lines[0].type, QtCriticalMsg);
        EXPECT_TRUE(
            log.lines[0].message.startsWith(QStringLiteral("history.json could not be decoded: ")));
        EXPECT_EQ(log.lines[1].type, QtInfoMsg);
        EXPECT_EQ(log.lines[1].message,
                  QStringLiteral("Moved the unreadable history aside to ") + kQuarantineName);

        const Dictation fresh = makeRecord(kNow, 2, 1, QStringLiteral("fresh"));
        store->append(fresh);
        store->flush();
        EXPECT_EQ(texts(decodeFile(path())), QStringList{QStringLiteral("fresh")});
    }
}

TEST_F(HistoryStoreTest, UnreadableHistoriesOfOneSecondAreAllKept) {
    // Each start within the same second finds the history the previous one saved unreadable.
    const auto quarantine = [this](const char* suffix) {
        return QDir(folder()).filePath(QStringLiteral("history-corrupt-2024-05-06T123456Z") +
                                       QLatin1String(suffix) + QStringLiteral(".json"));
    };
    writeAll(path(), "{}");
    open()->append(makeRecord(kNow, 1, 1, QStringLiteral("first session")));
    writeAll(quarantine("-3"), "taken");
    const struct {
        QByteArray contents;
        const char* movedTo;
    } starts[] = {{"[ truncated", "-2"}, {"nonsense", "-4"}};
    for (const auto& start : starts) {
        SCOPED_TRACE(start.movedTo);
        writeAll(path(), start.contents);
        log.lines.clear();
        auto store = open();
        EXPECT_FALSE(store->savingBlocked());
        ASSERT_EQ(log.lines.size(), 2);
        EXPECT_EQ(log.lines[1].message, QStringLiteral("Moved the unreadable history aside to ") +
                                            QFileInfo(quarantine(start.movedTo)).fileName());
        EXPECT_EQ(readAll(quarantine(start.movedTo)), start.contents);
        store->append(makeRecord(kNow, 2, 1, QStringLiteral("fresh")));
        store->flush();
        EXPECT_EQ(texts(decodeFile(path())), QStringList{QStringLiteral("fresh")});
    }
    EXPECT_EQ(readAll(quarantine("")), QByteArray("{}"));
    EXPECT_EQ(readAll(quarantine("-3")), QByteArray("taken"));
}

TEST_F(HistoryStoreTest, LoadShowsNewestFirstAndEqualDatesKeepTheirFileOrder) {
    // Enough records that a sort which is not stable would reorder the equal ones.
    const QDateTime t = kNow.addDays(-3);
    QList<Dictation> file;
    QStringList expected{QStringLiteral("newest")};
    for (int i = 0; i < 40; ++i) {
        file.append(makeRecord(t, 1, 1, QStringLiteral("same %1").arg(i)));
        expected.append(QStringLiteral("same %1").arg(i));
        if (i == 20) {
            file.append(makeRecord(t.addSecs(60), 1, 1, QStringLiteral("newest")));
        }
        file.append(makeRecord(t.addSecs(-60 - i), 1, 1, QStringLiteral("older %1").arg(i)));
    }
    for (int i = 0; i < 40; ++i) {
        expected.append(QStringLiteral("older %1").arg(i));
    }
    writeAll(path(), encode(file));
    auto store = open();
    EXPECT_EQ(texts(store->records()), expected);
    EXPECT_EQ(store->stats().totalWords, 81);

    // append puts the record first whatever its date
    store->append(makeRecord(t.addDays(-30), 1, 1, QStringLiteral("late arrival")));
    EXPECT_EQ(store->records().first().text, QStringLiteral("late arrival"));
}

TEST_F(HistoryStoreTest, CapKeepsTheNewestOnAppendOnly) {
    QList<Dictation> many;
    for (int i = 0; i < HistoryStore::kCapacity + 1; ++i) {
        many.append(makeRecord(kNow.addSecs(-i), 1, 1, QString::number(i)));
    }
    writeAll(path(), encode(many));
    auto store = open();
    EXPECT_EQ(store->records().size(), HistoryStore::kCapacity + 1);

    store->append(makeRecord(kNow, 1, 1, QStringLiteral("new")));
    ASSERT_EQ(store->records().size(), HistoryStore::kCapacity);
    EXPECT_EQ(store->records().first().text, QStringLiteral("new"));
    EXPECT_EQ(store->records().last().text, QString::number(HistoryStore::kCapacity - 2));
    store->flush();
    EXPECT_EQ(decodeFile(path()), store->records().toList());

    store->append(makeRecord(kNow, 1, 1, QStringLiteral("newer")));
    EXPECT_EQ(store->records().size(), HistoryStore::kCapacity);
    EXPECT_EQ(store->records().last().text, QString::number(HistoryStore::kCapacity - 3));
}

TEST_F(HistoryStoreTest, DeleteAndClearSaveAndAnnounceEveryTime) {
    Dictation twin = makeRecord(kNow.addSecs(-10), 3, 1, QStringLiteral("twin"));
    Dictation twinCopy = twin;
    twinCopy.text = QStringLiteral("same id");
    const Dictation other = makeRecord(kNow.addSecs(-20), 5, 1, QStringLiteral("other"));
    writeAll(path(), encode({twin, twinCopy, other}));
    auto store = open();
    QSignalSpy records(store.get(), &HistoryStore::recordsChanged);
    QSignalSpy stats(store.get(), &HistoryStore::statsChanged);

    // Nothing matches, and still the list in memory is written over whatever the file holds.
    writeAll(path(), "[]");
    store->remove(makeRecord(kNow));
    store->flush();
    EXPECT_EQ(decodeFile(path()).size(), 3);

    store->remove(twin);
    EXPECT_EQ(texts(store->records()), QStringList{QStringLiteral("other")});
    EXPECT_EQ(store->stats().totalWords, 5);
    store->flush();
    EXPECT_EQ(texts(decodeFile(path())), QStringList{QStringLiteral("other")});

    store->clear();
    EXPECT_TRUE(store->records().isEmpty());
    EXPECT_EQ(store->stats().totalWords, 0);
    store->flush();
    EXPECT_TRUE(decodeFile(path()).isEmpty());
    EXPECT_EQ(records.count(), 3);
    EXPECT_EQ(stats.count(), 3);
}

TEST_F(HistoryStoreTest, FailedWritesAreLoggedAndTheNextChangeWritesAgain) {
    // A file where the folder (or the folder above it) should be: neither the folder nor the
    // history can be made.
    const QString blockers[] = {dir.filePath(QStringLiteral("data")), folder()};
    for (const QString& blocker : blockers) {
        SCOPED_TRACE(blocker.toStdString());
        QDir(dir.filePath(QStringLiteral("data"))).removeRecursively();
        QFile::remove(dir.filePath(QStringLiteral("data")));
        log.lines.clear();
        writeAll(blocker, "in the way");
        auto store = open();
        ASSERT_EQ(log.lines.size(), 1);
        EXPECT_TRUE(log.lines[0].message.startsWith(
            QStringLiteral("Could not create the history folder: ")));
        EXPECT_FALSE(store->savingBlocked());

        store->append(makeRecord(kNow, 1, 1, QStringLiteral("first")));
        store->flush();
        ASSERT_EQ(log.lines.size(), 2);
        EXPECT_TRUE(
            log.lines[1].message.startsWith(QStringLiteral("Could not write history.json: ")));
        EXPECT_EQ(store->records().size(), 1);

        ASSERT_TRUE(QFile::remove(blocker));
        ASSERT_TRUE(QDir().mkpath(folder()));
        store->append(makeRecord(kNow, 1, 1, QStringLiteral("second")));
        store->flush();
        EXPECT_EQ(texts(decodeFile(path())), (QStringList{"second", "first"}));
    }
}

TEST_F(HistoryStoreTest, AFailedWriteOfADeleteOrClearIsReportedUntilAWriteSucceeds) {
    auto store = open();
    store->append(makeRecord(kNow, 1, 1, QStringLiteral("kept")));
    store->append(makeRecord(kNow, 1, 1, QStringLiteral("deleted")));
    store->flush();
    EXPECT_EQ(store->saveError(), QString());
    QSignalSpy changes(store.get(), &HistoryStore::saveErrorChanged);

    // A folder where the file is: the new file cannot replace it (this holds for root too).
    ASSERT_TRUE(QFile::remove(path()));
    ASSERT_TRUE(QDir().mkpath(path()));
    store->remove(store->records().first());
    store->flush();
    EXPECT_EQ(texts(store->records()), QStringList{"kept"});
    EXPECT_FALSE(store->saveError().isEmpty());
    EXPECT_EQ(changes.size(), 1);
    store->clear();
    store->flush();
    EXPECT_FALSE(store->saveError().isEmpty());

    ASSERT_TRUE(QDir(path()).removeRecursively());
    store->append(makeRecord(kNow, 1, 1, QStringLiteral("later")));
    store->flush();
    EXPECT_EQ(store->saveError(), QString());
    EXPECT_GE(changes.size(), 2);
    EXPECT_EQ(texts(decodeFile(path())), QStringList{"later"});

    // A record that cannot be written is a failed write too.
    store->append(makeRecord(kNow, 1, std::nan(""), QStringLiteral("bad")));
    store->flush();
    EXPECT_EQ(store->saveError(), QStringLiteral("a record's duration is not a finite number"));
}

TEST_F(HistoryStoreTest, NonFiniteDurationNeverReachesTheFile) {
    auto store = open();
    store->append(makeRecord(kNow, 1, 1, QStringLiteral("good")));
    store->flush();
    const QByteArray before = readAll(path());
    store->append(makeRecord(kNow, 1, std::nan(""), QStringLiteral("bad")));
    store->flush();
    EXPECT_EQ(readAll(path()), before);
    ASSERT_FALSE(log.lines.isEmpty());
    EXPECT_TRUE(
        log.lines.last().message.startsWith(QStringLiteral("Could not write history.json: ")));
    EXPECT_EQ(store->records().size(), 2);  // memory keeps the change
    EXPECT_TRUE(std::isfinite(store->stats().averageWordsPerMinute));
}

TEST_F(HistoryStoreTest, StatisticsFollowTheLocalCalendarAcrossADaylightSavingChange) {
    // Berlin moves to summer time in the night to 31 March 2024: that day has 23 hours.
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    const auto local = [&](int month, int day, int h, int m) {
        return QDateTime(QDate(2024, month, day), QTime(h, m), berlin);
    };
    now = local(4, 1, 12, 0);

    Dictation today = makeRecord(local(4, 1, 0, 10), 10, 30);  // 31 March in UTC
    today.transcribeMs = 900;
    Dictation changeDay = makeRecord(local(3, 31, 0, 30), 20, 30);  // 30 March in UTC
    changeDay.transcribeMs = 1000;
    changeDay.cleanupMs = 400;
    const Dictation dayBefore = makeRecord(local(3, 30, 12, 0), 30, 0);
    const Dictation afterAGap = makeRecord(local(3, 28, 9, 0), 5, -1);
    writeAll(path(), encode({today, changeDay, dayBefore, afterAGap}));

    auto store = open(berlin);
    const TarvelStats& stats = store->stats();
    EXPECT_EQ(stats.totalWords, 65);
    EXPECT_DOUBLE_EQ(stats.averageWordsPerMinute, 30.0);  // 30 words in the two timed minutes
    EXPECT_EQ(stats.dayStreak, 3);
    EXPECT_EQ(stats.wordsToday, 10);
    EXPECT_EQ(stats.dictationsToday, 1);
    EXPECT_EQ(stats.averageTimeToPasteMs, 1150);

    const QList<DayWords> fortnight = store->wordsPerDay(14);
    ASSERT_EQ(fortnight.size(), 14);
    EXPECT_EQ(fortnight.last().date, local(4, 1, 0, 0));
    EXPECT_EQ(fortnight.first().date, local(3, 19, 0, 0));
    EXPECT_EQ(fortnight[12].date, local(3, 31, 0, 0));
    EXPECT_EQ(fortnight[12].date.secsTo(fortnight[13].date), 23 * 3600);
    qint64 sum = 0;
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(fortnight[i].date, QDateTime(QDate(2024, 3, 19).addDays(i), QTime(0, 0), berlin));
        sum += fortnight[i].words;
    }
    EXPECT_EQ(sum, 65);
    EXPECT_EQ(fortnight[13].words, 10);
    EXPECT_EQ(fortnight[12].words, 20);
    EXPECT_EQ(fortnight[11].words, 30);
    EXPECT_EQ(fortnight[10].words, 0);
    EXPECT_EQ(fortnight[9].words, 5);

    for (int days : {0, 1, -3}) {
        const QList<DayWords> one = store->wordsPerDay(days);
        ASSERT_EQ(one.size(), 1) << days;
        EXPECT_EQ(one.first(), (DayWords{local(4, 1, 0, 0), 10}));
    }
}

TEST_F(HistoryStoreTest, StreakAndRatesOverTheRecords) {
    const struct {
        QList<int> dayOffsets;
        qint64 streak;
    } cases[] = {
        {{}, 0},        {{0, -1, -2}, 3}, {{-1, -2}, 2},     {{-2}, 0},
        {{0, 0, 0}, 1}, {{0, -2, -3}, 1}, {{-1, -1, -3}, 1}, {{-1, 0, -2, -1}, 3},
    };
    for (const auto& c : cases) {
        QList<Dictation> records;
        for (int offset : c.dayOffsets) {
            records.append(makeRecord(kNow.addDays(offset)));
        }
        std::sort(records.begin(), records.end(),
                  [](const auto& a, const auto& b) { return a.date > b.date; });
        writeAll(path(), encode(records));
        EXPECT_EQ(open()->stats().dayStreak, c.streak);
    }

    writeAll(path(), encode({makeRecord(kNow, 150, 30), makeRecord(kNow, 150, 30),
                             makeRecord(kNow, 99, 0)}));
    EXPECT_DOUBLE_EQ(open()->stats().averageWordsPerMinute, 300.0);
    writeAll(path(), encode({makeRecord(kNow, 99, 0)}));
    EXPECT_EQ(open()->stats().averageWordsPerMinute, 0.0);
}

// The figures as defined, from the whole list, every record's day converted on its own.
TarvelStats statsOf(const QList<Dictation>& records, const QTimeZone& zone, const QDateTime& now) {
    TarvelStats stats;
    const QDate today = now.toTimeZone(zone).date();
    qint64 timedWords = 0;
    double timedSeconds = 0;
    qint64 pasteSum = 0;
    qint64 pasteCount = 0;
    QSet<QDate> days;
    for (const Dictation& r : records) {
        const QDate day = r.date.toTimeZone(zone).date();
        days.insert(day);
        stats.totalWords += r.wordCount;
        if (r.durationSeconds > 0) {
            timedWords += r.wordCount;
            timedSeconds += r.durationSeconds;
        }
        if (day == today) {
            stats.wordsToday += r.wordCount;
            ++stats.dictationsToday;
        }
        if (r.transcribeMs) {
            pasteSum += *r.transcribeMs + r.cleanupMs.value_or(0);
            ++pasteCount;
        }
    }
    stats.averageWordsPerMinute = timedSeconds > 0 ? timedWords / (timedSeconds / 60.0) : 0;
    QDate day = days.contains(today) ? today : today.addDays(-1);
    while (days.contains(day)) {
        ++stats.dayStreak;
        day = day.addDays(-1);
    }
    if (pasteCount > 0) {
        stats.averageTimeToPasteMs = pasteSum / pasteCount;
    }
    return stats;
}

TEST_F(HistoryStoreTest, StatisticsFollowEveryChangeAsIfRecomputedWhole) {
    const QTimeZone berlin("Europe/Berlin");
    now = QDateTime(QDate(2024, 3, 30), QTime(22, 0), berlin);  // summer time begins tonight
    QRandomGenerator random(3);
    const auto randomRecord = [&](qint64 maxHoursBack) {
        Dictation r =
            makeRecord(now.addSecs(-qint64(random.bounded(int(maxHoursBack * 3600)))),
                       random.bounded(200), random.bounded(5) - 1.0 + random.generateDouble());
        if (random.bounded(3) > 0) {
            r.transcribeMs = random.bounded(3000);
        }
        if (random.bounded(2) > 0) {
            r.cleanupMs = random.bounded(1000);
        }
        r.date = r.date.toUTC().addMSecs(-r.date.time().msec());  // as the file keeps it
        return r;
    };
    QList<Dictation> file;
    for (int i = 0; i < HistoryStore::kCapacity - 5; ++i) {
        file.append(randomRecord(24 * 40));
    }
    writeAll(path(), encode(file));
    auto store = open(berlin);
    ASSERT_EQ(store->stats(), statsOf(store->records(), berlin, now));

    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        const int what = random.bounded(100);
        if (what < 10) {
            now = now.addSecs(random.bounded(12 * 3600));  // the clock moves on between changes
            continue;
        }
        if (what < 60) {
            Dictation r = randomRecord(30);
            if (what < 15 && !store->records().isEmpty()) {
                r.id = store->records()[random.bounded(int(store->records().size()))].id;  // a twin
            }
            store->append(r);
        } else if (what < 98) {
            const auto& records = store->records();
            store->remove(records.isEmpty() || what < 65
                              ? makeRecord(now)
                              : records[random.bounded(int(records.size()))]);
        } else {
            store->clear();
        }
        ASSERT_EQ(store->stats(), statsOf(store->records(), berlin, now));
        QHash<QDate, qint64> words;
        for (const Dictation& r : store->records()) {
            words[r.date.toTimeZone(berlin).date()] += r.wordCount;
        }
        const QList<DayWords> days = store->wordsPerDay(20);
        ASSERT_EQ(days.size(), 20);
        for (const DayWords& d : days) {
            ASSERT_EQ(d.words, words.value(d.date.date()))
                << d.date.toString(Qt::ISODate).toStdString();
        }
    }
}

TEST(HistoryCost, EstimatesFollowTheRateTables) {
    const auto record = [](std::optional<QString> provider, double seconds, qint64 words,
                           std::optional<QString> transcription, std::optional<QString> chat,
                           bool cleaned) {
        Dictation r;
        r.providerRaw = provider;
        r.durationSeconds = seconds;
        r.wordCount = words;
        r.transcriptionModel = transcription;
        r.chatModel = chat;
        if (cleaned) {
            r.rawText = QStringLiteral("raw");
        }
        return r;
    };
    const auto groq = QStringLiteral("groq");
    const auto openai = QStringLiteral("openai");
    const auto none = std::optional<QString>();
    const struct {
        const char* name;
        Dictation record;
        Provider current;
        double usd;
    } cases[] = {
        {"hosted", record(QStringLiteral("dovraneTarvel"), 3600, 100, none, none, true),
         Provider::groq, 0},
        {"groq hour, no cleanup",
         record(groq, 3600, 100, QStringLiteral("whisper-large-v3-turbo"), none, false),
         Provider::dovraneTarvel, 0.04},
        {"openai chat of 100 words",
         record(openai, 0, 100, none, QStringLiteral("gpt-4o-mini"), false), Provider::groq,
         0.000144},
        {"unknown model takes the back end's default",
         record(groq, 3600, 0, QStringLiteral("mystery-model"), none, false), Provider::openai,
         0.04},
        {"negative duration", record(groq, -5, 0, none, none, false), Provider::groq, 0},
        {"missing back end, hosted now", record(none, 3600, 100, none, none, true),
         Provider::dovraneTarvel, 0},
        {"missing back end, openai now", record(none, 3600, 0, none, none, false), Provider::openai,
         0.18},
        {"unknown back end takes the current one",
         record(QStringLiteral("Groq"), 1800, 0, none, none, false), Provider::groq, 0.02},
        {"cleaned without chat model: default chat", record(groq, 0, 100, none, none, true),
         Provider::groq, 0.000144},
        {"openai default transcription and chat", record(openai, 7200, 100, none, none, true),
         Provider::groq, 0.36 + 0.000144},
        {"gpt-oss-20b", record(groq, 0, 1000, none, QStringLiteral("openai/gpt-oss-20b"), false),
         Provider::groq, ((1500 + 250) * 0.075 + 1400 * 0.3) / 1e6},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(HistoryStore::estimatedCost(c.record, c.current), c.usd, 1e-12) << c.name;
    }
}

TEST(HistoryCost, RateLookupPrefersExactThenLongestContainedKey) {
    const auto& hourly = Rates::transcriptionPerHour();
    const struct {
        const char* id;
        std::optional<double> rate;
    } cases[] = {
        {" Whisper-Large-V3-Turbo \n", 0.04},
        {"whisper-large-v3", 0.111},
        {"groq/whisper-large-v3-turbo-2025", 0.04},
        {"my-whisper-large-v3-fine", 0.111},
        {"GPT-4o-transcribe", 0.36},
        {"gpt-4o-mini-transcribe-latest", 0.18},
        {"distil-whisper", std::nullopt},
        {"  ", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Rates::rate(QLatin1String(c.id), hourly), c.rate) << c.id;
    }
    EXPECT_EQ(
        Rates::rate(QStringLiteral("openai/gpt-oss-20b-preview"), Rates::chatPerMillion())->input,
        0.075);
    EXPECT_FALSE(Rates::rate(QStringLiteral("claude"), Rates::chatPerMillion()));

    EXPECT_DOUBLE_EQ(Rates::transcriptionUSD(3600, QStringLiteral("unknown"), Provider::openai),
                     0.18);
    EXPECT_EQ(Rates::transcriptionUSD(3600, QStringLiteral("unknown"), Provider::dovraneTarvel), 0);
    EXPECT_EQ(Rates::transcriptionUSD(0, QStringLiteral("whisper-1"), Provider::openai), 0);
    EXPECT_EQ(Rates::chatUSD(100, QStringLiteral("unknown"), Provider::dovraneTarvel), 0);
    EXPECT_NEAR(Rates::chatUSD(0, QStringLiteral("unknown"), Provider::groq), 250 * 0.15 / 1e6,
                1e-15);
}

TEST_F(HistoryStoreTest, UsageSplitsThePeriodFromAllTime) {
    Dictation recent = makeRecord(kNow.addDays(-1), 0, 3600);
    recent.providerRaw = QStringLiteral("groq");
    Dictation atStart = makeRecord(kNow.addDays(-7), 0, -4);
    atStart.providerRaw = QStringLiteral("openai");
    Dictation old = makeRecord(kNow.addDays(-30), 0, 1800);
    old.providerRaw = QStringLiteral("dovraneTarvel");
    writeAll(path(), encode({recent, atStart, old}));
    const auto usage = open()->usage(Provider::groq, kNow.addDays(-7));
    EXPECT_EQ(usage.period.dictations, 2);
    EXPECT_DOUBLE_EQ(usage.period.seconds, 3600);
    EXPECT_NEAR(usage.period.costUSD, 0.04, 1e-12);
    EXPECT_EQ(usage.allTime.dictations, 3);
    EXPECT_DOUBLE_EQ(usage.allTime.seconds, 5400);
    EXPECT_NEAR(usage.allTime.costUSD, 0.04, 1e-12);
}

TEST_F(HistoryStoreTest, FiguresStayFiniteAndInRangeWhateverTheRecordsHold) {
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr double kCeiling = 9007199254740992.0;  // 2^53: rounds to a 64-bit integer
    const double inf = std::numeric_limits<double>::infinity();
    const auto groq = [](Dictation r) {
        r.providerRaw = QStringLiteral("groq");
        return r;
    };
    const struct {
        const char* name;
        QList<Dictation> records;
        double seconds;  // usage, all time
        qint64 totalWords;
    } cases[] = {
        {"two durations of 1e308",
         {groq(makeRecord(kNow, 1, 1e308)), groq(makeRecord(kNow, 1, 1e308))},
         kCeiling,
         2},
        {"not finite or negative counts as no audio",
         {groq(makeRecord(kNow, 1, inf)), groq(makeRecord(kNow, 1, -inf)),
          groq(makeRecord(kNow, 1, std::nan(""))), groq(makeRecord(kNow, 1, -5)),
          groq(makeRecord(kNow, 1, 30))},
         30,
         5},
        {"word counts at the integer limit",
         {makeRecord(kNow, kMax, 60), makeRecord(kNow, kMax, 60)},
         120,
         kMax},
        {"negative word counts at the limit",
         {makeRecord(kNow, -kMax, 60), makeRecord(kNow, -kMax, 60)},
         120,
         -kMax - 1},
        {"a flood of words in no time", {makeRecord(kNow, kMax, 1e-300)}, 1e-300, kMax},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = open();
        store->clear();
        for (auto it = c.records.crbegin(); it != c.records.crend(); ++it) {
            store->append(*it);  // kept in memory even where the file cannot take them
        }
        const auto usage = store->usage(Provider::groq, kNow.addDays(-1));
        for (const UsageSummary& u : {usage.period, usage.allTime}) {
            EXPECT_EQ(u.dictations, c.records.size());
            EXPECT_DOUBLE_EQ(u.seconds, c.seconds);
            EXPECT_TRUE(std::isfinite(u.costUSD) && u.costUSD >= 0 && u.costUSD <= kCeiling)
                << u.costUSD;
        }
        const TarvelStats& stats = store->stats();
        EXPECT_EQ(stats.totalWords, c.totalWords);
        EXPECT_EQ(stats.wordsToday, c.totalWords);
        EXPECT_EQ(store->wordsPerDay(1).first().words, c.totalWords);
        EXPECT_TRUE(std::isfinite(stats.averageWordsPerMinute) &&
                    std::abs(stats.averageWordsPerMinute) <= kCeiling)
            << stats.averageWordsPerMinute;
        EXPECT_EQ(store->records().size(), c.records.size());
        EXPECT_EQ(store->records().first().durationSeconds, c.records.first().durationSeconds);
    }

    // Times to paste at the integer limit average without wrapping round.
    Dictation slow = makeRecord(kNow);
    slow.transcribeMs = kMax;
    slow.cleanupMs = kMax;
    auto store = open();
    store->clear();
    store->append(slow);
    store->append(slow);
    EXPECT_EQ(store->stats().averageTimeToPasteMs, kMax);

    // Taking records back out leaves the exact figures of the rest.
    const Dictation huge = makeRecord(kNow, kMax, 60);
    const Dictation small = makeRecord(kNow, 5, 60);
    store->clear();
    store->append(small);
    store->append(huge);
    store->append(makeRecord(kNow, kMax, 60));
    EXPECT_EQ(store->stats().totalWords, kMax);
    store->remove(huge);
    EXPECT_EQ(store->stats().totalWords, kMax);
    store->remove(store->records().first());
    EXPECT_EQ(store->stats().totalWords, 5);
    EXPECT_EQ(store->stats().wordsToday, 5);
    EXPECT_EQ(store->wordsPerDay(1).first().words, 5);

    // A file with such a record loads, and its record is kept as it is. The store above must
    // be done writing first, or its last write may land over this file.
    store->flush();
    writeAll(path(), encode({groq(makeRecord(kNow, 1, 1e308))}));
    EXPECT_EQ(open()->records().first().durationSeconds, 1e308);
    EXPECT_TRUE(readAll(path()).contains("1e+308"));
}

TEST(HistoryStorePath, LivesInTheDataHome) {
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/tmp/data-home");
    EXPECT_EQ(HistoryStore::defaultFilePath(),
              QStringLiteral("/tmp/data-home/Dovrane Tarvel/history.json"));
    qputenv("XDG_DATA_HOME", "relative");
    EXPECT_EQ(HistoryStore::defaultFilePath(),
              QDir::homePath() + QStringLiteral("/.local/share/Dovrane Tarvel/history.json"));
    qputenv("XDG_DATA_HOME", saved);
}

}  // namespace

namespace {

// Runs `emit` with standard error sent into a pipe and returns what was written.
QByteArray captureStandardError(const std::function<void()>& emitLines) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return {};
    }
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(fds[1], 2);
    emitLines();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(fds[1]);
    QByteArray out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        out.append(buffer, n);
    }
    ::close(fds[0]);
    return out;
}

}  // namespace

TEST(HistoryLog, SinkWritesTheHistoryCategoryAndPassesOthersOn) {
    QStringList passedOn;
    static QStringList* s_passedOn = nullptr;
    s_passedOn = &passedOn;
    const QtMessageHandler original = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { *s_passedOn << text; });
    installHistoryLogSink();
    const QByteArray written = captureStandardError([] {
        qCCritical(lcHistory, "Could not write history.json: %s", "disk full");
        qCInfo(lcHistory, "Moved the unreadable history aside to %s", "x.json");
        qWarning("unrelated");
    });
    qInstallMessageHandler(original);
    EXPECT_EQ(written, QByteArray("com.dovrane.tarvel.history: Could not write history.json: disk "
                                  "full\ncom.dovrane.tarvel.history: Moved the unreadable history "
                                  "aside to x.json\n"));
    EXPECT_EQ(passedOn, QStringList{QStringLiteral("unrelated")});
}
