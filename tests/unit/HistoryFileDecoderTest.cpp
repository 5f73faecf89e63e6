#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTimeZone>

#include "engine/history/HistoryFileDecoder.h"

namespace {

const QDateTime kDate(QDate(2024, 5, 6), QTime(7, 8, 9), QTimeZone::utc());

QList<Dictation> sampleRecords() {
    Dictation full;
    full.id = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    full.date = kDate;
    full.durationSeconds = 12.345;
    full.text = QStringLiteral("Quote \" backslash \\ slash / tab\t line\n\x01 é 😀 \u2028 end");
    full.wordCount = Dictation::wordCountOf(full.text);
    full.rawText = QStringLiteral("raw");
    full.transcribeMs = 1234;
    full.cleanupMs = 0;
    full.audioBytes = 9007199254740992;  // the last of a double's exact integers
    full.providerRaw = QStringLiteral("groq");
    full.transcriptionModel = QStringLiteral("whisper-large-v3-turbo");
    full.chatModel = QStringLiteral("openai/gpt-oss-120b");
    Dictation minimal;
    minimal.id = QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-000000000000"));
    minimal.date = kDate.addDays(-400);
    minimal.durationSeconds = 0;
    minimal.wordCount = 0;
    Dictation negative = minimal;
    negative.id = QUuid::createUuid();
    negative.durationSeconds = -3.5;
    negative.wordCount = -2;
    negative.text = QStringLiteral("far future");
    negative.date = QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), QTimeZone::utc());
    return {full, minimal, negative};
}

// Records at the edges of every field: each optional one present alone and absent, text that
// needs escapes, text outside the Basic Multilingual Plane, extreme numbers and dates.
QList<Dictation> edgeRecords() {
    Dictation bare;
    bare.id = QUuid::fromString(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    bare.date = QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), QTimeZone(-5 * 3600));
    bare.durationSeconds = 0.1 + 0.2;
    bare.wordCount = 0;
    const QString escapes = QStringLiteral("\" \\ / \x01\x1f\b\f\r\n\t \u2028 \u00e9");
    const QString astral = QStringLiteral("\U0001F44D\U0001F3FD \U00010348 \U0010FFFF");
    QList<Dictation> records{bare};
    const auto with = [&](auto change) {
        Dictation r = bare;
        r.id = QUuid::fromString(
            QStringLiteral("00000000-0000-4000-8000-%1").arg(records.size(), 12, 10, QChar(u'0')));
        change(r);
        records.append(r);
    };
    with([&](Dictation& r) { r.rawText = escapes; });
    with([&](Dictation& r) { r.rawText = QString(); });
    with([&](Dictation& r) { r.transcribeMs = 0; });
    with([&](Dictation& r) { r.cleanupMs = -1; });
    with([&](Dictation& r) { r.audioBytes = 9007199254740992; });
    with([&](Dictation& r) { r.providerRaw = astral; });
    with([&](Dictation& r) { r.transcriptionModel = QStringLiteral("whisper-large-v3-turbo"); });
    with([&](Dictation& r) { r.chatModel = escapes + astral; });
    with([&](Dictation& r) {
        r.date = QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), QTimeZone::utc());
        r.durationSeconds = -1e21;
        r.wordCount = -9007199254740992;
        r.text = escapes + astral;
        r.rawText = astral;
        r.transcribeMs = 1;
        r.cleanupMs = 0;
        r.audioBytes = 16001;
        r.providerRaw = QStringLiteral("groq");
        r.transcriptionModel = escapes;
        r.chatModel = QStringLiteral("openai/gpt-oss-120b");
    });
    with([&](Dictation& r) {
        r.date = QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
        r.durationSeconds = 2.2250738585072014e-308;  // the least normal double
        r.text = QStringLiteral("  ");
    });
    return records;
}

void expectSameOutcome(const QByteArray& text) {
    QString error;
    const auto thorough = HistoryFileDecoder::decodeThorough(text, &error);
    const auto decoded = HistoryFileDecoder::decode(text, nullptr);
    ASSERT_EQ(decoded.has_value(), thorough.has_value()) << text.toStdString();
    if (thorough) {
        EXPECT_EQ(*decoded, *thorough) << text.toStdString();
    }
}

TEST(HistoryFileDecoder, ReadsTheWrittenFileInOnePass) {
    const QList<Dictation> records = sampleRecords();
    const QByteArray text = *Dictation::encodeList(records);
    const auto plain = HistoryFileDecoder::decodePlain(text);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, records);
    EXPECT_EQ(HistoryFileDecoder::decodeThorough(text, nullptr), records);
    EXPECT_EQ(HistoryFileDecoder::decodePlain(*Dictation::encodeList({})), QList<Dictation>{});
}

// The writer's text is pinned byte for byte (tests/unit/history-edge-records.json), and both
// readers give the records back from it.
TEST(HistoryFileDecoder, EdgeRecordsRoundTripThroughTheWriterAndBothReaders) {
    const QList<Dictation> records = edgeRecords();
    const auto text = Dictation::encodeList(records);
    ASSERT_TRUE(text);
    QFile pinned(QStringLiteral(TARVEL_TEST_DATA_DIR "/history-edge-records.json"));
    ASSERT_TRUE(pinned.open(QIODevice::ReadOnly)) << pinned.fileName().toStdString();
    EXPECT_EQ(*text, pinned.readAll());

    const auto plain = HistoryFileDecoder::decodePlain(*text);
    ASSERT_TRUE(plain);
    QString error;
    const auto thorough = HistoryFileDecoder::decodeThorough(*text, &error);
    ASSERT_TRUE(thorough) << error.toStdString();
    ASSERT_EQ(plain->size(), records.size());
    ASSERT_EQ(thorough->size(), records.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        // The date comes back in UTC, the same moment.
        Dictation expected = records[i];
        expected.date = expected.date.toUTC();
        EXPECT_EQ(plain->at(i), expected);
        EXPECT_EQ(thorough->at(i), expected);
        EXPECT_EQ(qHash(plain->at(i)), qHash(expected));
    }
    // Each optional field present and absent tells the records apart in the hash too.
    for (qsizetype i = 1; i < records.size(); ++i) {
        EXPECT_NE(qHash(records[i]), qHash(records[0])) << i;
    }
}

TEST(HistoryFileDecoder, AgreesWithTheThoroughReadingOnUnusualText) {
    const QByteArray id = "\"id\":\"6f9619ff-8b86-d011-b42d-00c04fc964ff\"";
    const QByteArray rest =
        "\"date\":\"2024-05-06T07:08:09Z\",\"durationSeconds\":1.5,"
        "\"wordCount\":2,\"text\":\"hi\"";
    const auto record = [&](const QByteArray& extra) {
        return "[{" + id + "," + rest + extra + "}]";
    };
    const struct {
        const char* name;
        QByteArray text;
        bool plain;  // whether the one-pass reading must take it itself
    } cases[] = {
        {"spacing", " \t\r\n[ {" + id + " , " + rest + " } ] \n", true},
        {"null optionals", record(",\"rawText\":null,\"cleanupMs\":null"), true},
        {"unknown members", record(",\"x\":[1,{\"y\":2}],\"z\":true"), false},
        {"unknown plain members", record(",\"x\":\"s\",\"y\":-1.5e3,\"z\":false,\"n\":null"), true},
        {"escaped key", "[{\"\\u0069d\":\"6f9619ff-8b86-d011-b42d-00c04fc964ff\"," + rest + "}]",
         true},
        {"repeated member", record(",\"text\":\"second\""), false},
        {"repeated unknown member", record(",\"x\":1,\"x\":2"), true},
        {"surrogate pair escape", record(",\"rawText\":\"\\ud83d\\ude00\""), false},
        {"lone surrogate escape", record(",\"rawText\":\"\\udc00\""), false},
        {"unknown escape", record(",\"rawText\":\"\\x\""), false},
        {"raw control character", record(",\"rawText\":\"a\x01z\""), false},
        {"byte order mark", "\xEF\xBB\xBF" + record(""), false},
        {"invalid UTF-8", record(",\"rawText\":\"\xC0\x80\""), false},
        {"non-character", record(",\"rawText\":\"\xEF\xBF\xBE\""), true},
        {"integer as double", record(",\"transcribeMs\":5.0"), false},
        {"fractional integer", record(",\"transcribeMs\":5.5"), false},
        {"integer beyond a double's exact ones", record(",\"audioBytes\":9007199254740993"),
         false},
        {"long integer", record(",\"audioBytes\":9223372036854775807"), false},
        {"too long integer", record(",\"audioBytes\":9223372036854775808"), false},
        {"wrong type", record(",\"cleanupMs\":\"5\""), false},
        {"missing member", "[{" + id + "}]", false},
        {"object", "{" + id + "," + rest + "}", false},
        {"not a record", "[1]", false},
        {"trailing comma", "[{" + id + "," + rest + "},]", false},
        {"garbage after", record("") + "x", false},
        {"empty", "", false},
        {"leading zero", record(",\"cleanupMs\":012"), false},
        {"negative zero", record(",\"cleanupMs\":-0"), false},
        {"huge double",
         "[{" + id +
             ",\"date\":\"2024-05-06T07:08:09Z\",\"durationSeconds\":1e400,"
             "\"wordCount\":2,\"text\":\"hi\"}]",
         false},
        {"tiny double",
         "[{" + id +
             ",\"date\":\"2024-05-06T07:08:09Z\",\"durationSeconds\":1e-400,"
             "\"wordCount\":2,\"text\":\"hi\"}]",
         false},
        {"offset date",
         "[{" + id +
             ",\"date\":\"2024-05-06T07:08:09+05:30\",\"durationSeconds\":1,"
             "\"wordCount\":2,\"text\":\"hi\"}]",
         true},
        {"fractional seconds",
         "[{" + id +
             ",\"date\":\"2024-05-06T07:08:09.5Z\","
             "\"durationSeconds\":1,\"wordCount\":2,\"text\":\"hi\"}]",
         false},
        {"impossible date",
         "[{" + id +
             ",\"date\":\"2023-02-29T07:08:09Z\",\"durationSeconds\":1,"
             "\"wordCount\":2,\"text\":\"hi\"}]",
         false},
        {"offset out of range",
         "[{" + id +
             ",\"date\":\"2024-05-06T07:08:09+24:00\","
             "\"durationSeconds\":1,\"wordCount\":2,\"text\":\"hi\"}]",
         false},
        {"braced id", "[{\"id\":\"{6f9619ff-8b86-d011-b42d-00c04fc964ff}\"," + rest + "}]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectSameOutcome(c.text);
        EXPECT_EQ(HistoryFileDecoder::decodePlain(c.text).has_value(), c.plain);
    }
}

// Whatever the one-pass reading takes, the thorough one reads alike; texts near a valid file
// are where the two could part.
TEST(HistoryFileDecoder, MutatedFilesReadAlikeBothWays) {
    const QByteArray original = *Dictation::encodeList(sampleRecords());
    const QByteArray snippets[] = {"\"",
                                   "\\",
                                   "\\u00e9",
                                   "\\ud800",
                                   "-",
                                   "0",
                                   "9",
                                   ".",
                                   "e",
                                   "E",
                                   "+",
                                   ",",
                                   ":",
                                   "[",
                                   "]",
                                   "{",
                                   "}",
                                   " ",
                                   "\n",
                                   "null",
                                   "\x01",
                                   "\xC3",
                                   "\xE2\x80\xA8",
                                   "\"x\":1,",
                                   "Z",
                                   "T",
                                   "+01:00"};
    QRandomGenerator random(12);
    int plainTaken = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray text = original;
        const int edits = 1 + int(random.bounded(3));
        for (int e = 0; e < edits; ++e) {
            const qsizetype at = random.bounded(int(text.size()));
            switch (random.bounded(3)) {
                case 0:
                    text.remove(at, 1 + random.bounded(3));
                    break;
                case 1:
                    text.insert(at, snippets[random.bounded(int(std::size(snippets)))]);
                    break;
                default:
                    text[at] = snippets[random.bounded(int(std::size(snippets)))].at(0);
            }
        }
        const auto plain = HistoryFileDecoder::decodePlain(text);
        if (!plain) {
            continue;
        }
        ++plainTaken;
        const auto thorough = HistoryFileDecoder::decodeThorough(text, nullptr);
        ASSERT_TRUE(thorough) << text.toStdString();
        ASSERT_EQ(*plain, *thorough) << text.toStdString();
    }
    EXPECT_GT(plainTaken, 1000);  // the comparison really ran
}

}  // namespace
