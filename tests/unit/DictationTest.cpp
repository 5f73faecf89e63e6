#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTimeZone>
#include <cmath>
#include <limits>

#include "engine/history/Dictation.h"
#include "unit/DictationJson.h"

namespace {

QJsonObject minimalRecord() {
    return QJsonObject{
        {QStringLiteral("id"), QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E")},
        {QStringLiteral("date"), QStringLiteral("2024-05-06T07:08:09Z")},
        {QStringLiteral("durationSeconds"), 2.5},
        {QStringLiteral("wordCount"), 3},
        {QStringLiteral("text"), QStringLiteral("one two three")},
    };
}

}  // namespace

TEST(Dictation, WordCountSplitsAtRunsOfWhiteSpaceAndLineBreaks) {
    const struct {
        const char16_t* text;
        qint64 words;
    } cases[] = {
        {u"", 0},
        {u" \t\n\r\n  ", 0},
        {u"  one   two\t\t\n\nthree \n", 3},
        {u"one\u2028two\u0085three\u00A0four\u3000five", 5},
        {u"e\u0301t\u00E9 caf\u00E9", 2},         // combining marks stay inside their word
        {u"a \u0301b", 2},                        // a space with a mark on it still separates
        {u"\U0001F600 \U0001F44D\U0001F3FD", 2},  // emoji clusters are one word each
        {u"don't-stop,now", 1},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(Dictation::wordCountOf(text), c.words) << text.toStdString();
    }
}

TEST(Dictation, TimingSummaryUsesOneDecimalWithAFullStopWhateverTheLocale) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const struct {
        std::optional<qint64> transcribe;
        std::optional<qint64> cleanup;
        std::optional<QString> expected;
    } cases[] = {
        {1234, 560, QStringLiteral("1.2 s transcribe, 0.6 s cleanup")},
        {1250, std::nullopt, QStringLiteral("1.2 s transcribe")},  // printf rounds half to even
        {1350, 49, QStringLiteral("1.4 s transcribe, 0.0 s cleanup")},
        {0, std::nullopt, QStringLiteral("0.0 s transcribe")},
        {std::nullopt, 400, std::nullopt},
    };
    for (const auto& c : cases) {
        Dictation record;
        record.transcribeMs = c.transcribe;
        record.cleanupMs = c.cleanup;
        EXPECT_EQ(record.timingSummary(), c.expected);
    }
    QLocale::setDefault(saved);
}

TEST(Dictation, FullRecordSurvivesTheFileFormWithoutFractionsOfASecond) {
    Dictation record;
    record.id = QUuid::createUuid();
    record.date = QDateTime(QDate(2024, 3, 31), QTime(1, 30, 5, 750), QTimeZone("Europe/Berlin"));
    record.durationSeconds = 12.125;
    record.wordCount = 42;
    record.text = QStringLiteral("Grüße \"quoted\"\n\ttab");
    record.rawText = QStringLiteral("raw");
    record.transcribeMs = 1500;
    record.cleanupMs = 0;
    record.audioBytes = 123456789012;
    record.providerRaw = QStringLiteral("groq");
    record.transcriptionModel = QStringLiteral("whisper-large-v3-turbo");
    record.chatModel = QStringLiteral("openai/gpt-oss-120b");

    const auto object = dictationJson(record);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->value(QStringLiteral("date")).toString(),
              QStringLiteral("2024-03-31T00:30:05Z"));
    const QByteArray bytes = QJsonDocument(*object).toJson();
    const auto back = Dictation::fromJson(QJsonDocument::fromJson(bytes).object());
    ASSERT_TRUE(back);
    Dictation expected = record;
    expected.date = QDateTime(QDate(2024, 3, 31), QTime(0, 30, 5), QTimeZone::utc());
    EXPECT_EQ(*back, expected);
    EXPECT_EQ(qHash(*back), qHash(expected));

    // Absent optionals are left out rather than written as null.
    Dictation bare = expected;
    bare.rawText.reset();
    bare.chatModel.reset();
    const auto bareObject = dictationJson(bare);
    ASSERT_TRUE(bareObject);
    EXPECT_FALSE(bareObject->contains(QStringLiteral("rawText")));
    EXPECT_FALSE(bareObject->contains(QStringLiteral("chatModel")));
    EXPECT_NE(qHash(bare), qHash(expected));
}

TEST(Dictation, HistoryFileTextDecodesToTheSameRecords) {
    QList<Dictation> records;
    const QString awkward = QStringLiteral(
        "quote \" backslash \\ slash / \x01\x1f\b\f\r\n\t "
        "\u00e9 \u2028 \U0001F44D\U0001F3FD end");
    const double durations[] = {0, -0.0, 2.5, 1e21, 5e-324, 0.1 + 0.2, 123456.789};
    for (double d : durations) {
        Dictation r;
        r.id = QUuid::createUuid();
        r.date = QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), QTimeZone(-5 * 3600));
        r.durationSeconds = d;
        r.wordCount = -7 + int(records.size());
        r.text = awkward;
        if (records.size() % 2) {
            r.rawText = QString();
            r.transcribeMs = std::numeric_limits<qint64>::max() / 2048;
            r.cleanupMs = 0;
            r.audioBytes = 16001;
            r.providerRaw = QStringLiteral("openai");
            r.transcriptionModel = QStringLiteral("gpt-4o-mini-transcribe");
            r.chatModel = awkward;
        }
        records.append(r);
    }
    const auto text = Dictation::encodeList(records);
    ASSERT_TRUE(text);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*text, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    ASSERT_EQ(document.array().size(), records.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        const auto back = Dictation::fromJson(document.array().at(i));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, records[i]);
        EXPECT_EQ(document.array().at(i).toObject(), *dictationJson(records[i]));
    }
    // Members in declaration order, absent ones left out.
    EXPECT_LT(text->indexOf("\"id\""), text->indexOf("\"date\""));
    EXPECT_LT(text->indexOf("\"wordCount\""), text->indexOf("\"text\""));
    EXPECT_FALSE(text->contains("null"));
    EXPECT_TRUE(QJsonDocument::fromJson(*Dictation::encodeList({})).array().isEmpty());

    records[3].durationSeconds = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(Dictation::encodeList(records));
}

TEST(Dictation, NonFiniteDurationHasNoFileForm) {
    for (double d :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        Dictation record;
        record.id = QUuid::createUuid();
        record.date = QDateTime::currentDateTimeUtc();
        record.durationSeconds = d;
        EXPECT_FALSE(dictationJson(record));
    }
}

TEST(Dictation, DecodingIsStrict) {
    const QJsonValue null(QJsonValue::Null);
    const struct {
        const char* name;
        const char* member;
        QJsonValue value;  // Undefined removes the member
        bool accepted;
    } cases[] = {
        {"minimal", "", QJsonValue(), true},
        {"lower-case uuid", "id", QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"), true},
        {"numeric offset", "date", QStringLiteral("2024-05-06T09:08:09+02:00"), true},
        {"null optional", "rawText", null, true},
        {"unknown member", "extra", QJsonValue(7), true},
        {"integral double count", "wordCount", QJsonValue(3.0), true},
        {"missing id", "id", QJsonValue(QJsonValue::Undefined), false},
        {"braced uuid", "id", QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}"), false},
        {"not a uuid", "id", QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950"), false},
        {"fractional seconds", "date", QStringLiteral("2024-05-06T07:08:09.5Z"), false},
        {"no zone", "date", QStringLiteral("2024-05-06T07:08:09"), false},
        {"date only", "date", QStringLiteral("2024-05-06"), false},
        {"impossible date", "date", QStringLiteral("2024-02-30T07:08:09Z"), false},
        {"numeric date", "date", QJsonValue(736664889.0), false},
        {"missing duration", "durationSeconds", QJsonValue(QJsonValue::Undefined), false},
        {"text duration", "durationSeconds", QStringLiteral("2.5"), false},
        {"null duration", "durationSeconds", null, false},
        {"missing count", "wordCount", QJsonValue(QJsonValue::Undefined), false},
        {"fractional count", "wordCount", QJsonValue(3.5), false},
        {"text count", "wordCount", QStringLiteral("3"), false},
        {"missing text", "text", QJsonValue(QJsonValue::Undefined), false},
        {"numeric text", "text", QJsonValue(5), false},
        {"numeric rawText", "rawText", QJsonValue(1), false},
        {"text transcribeMs", "transcribeMs", QStringLiteral("900"), false},
        {"fractional audioBytes", "audioBytes", QJsonValue(1.5), false},
        {"boolean providerRaw", "providerRaw", QJsonValue(true), false},
        {"array chatModel", "chatModel", QJsonArray{}, false},
    };
    for (const auto& c : cases) {
        QJsonObject object = minimalRecord();
        if (*c.member) {
            if (c.value.isUndefined()) {
                object.remove(QLatin1String(c.member));
            } else {
                object.insert(QLatin1String(c.member), c.value);
            }
        }
        QString error;
        const auto record = Dictation::fromJson(object, &error);
        EXPECT_EQ(record.has_value(), c.accepted) << c.name;
        if (!c.accepted && *c.member) {
            EXPECT_TRUE(error.contains(QLatin1String(c.member)))
                << c.name << ": " << error.toStdString();
        }
    }
    EXPECT_FALSE(Dictation::fromJson(QJsonArray{minimalRecord()}));

    QJsonObject shifted = minimalRecord();
    shifted.insert(QStringLiteral("date"), QStringLiteral("2024-05-06T09:08:09+02:00"));
    EXPECT_EQ(Dictation::fromJson(shifted)->date, Dictation::fromJson(minimalRecord())->date);
}
