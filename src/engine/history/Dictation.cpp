#include "engine/history/Dictation.h"

#include <QHashFunctions>
#include <QJsonValue>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTimeZone>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/core/JsonFields.h"

namespace {

bool isSeparator(char32_t c) {
    // Unicode White_Space, which covers every line break the word rule names.
    switch (c) {
        case 0x0009:
        case 0x000A:
        case 0x000B:
        case 0x000C:
        case 0x000D:
        case 0x0020:
        case 0x0085:
        case 0x00A0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

char32_t firstCodePoint(QStringView cluster) {
    if (cluster.isEmpty()) {
        return 0;
    }
    if (cluster.size() > 1 && cluster.at(0).isHighSurrogate() && cluster.at(1).isLowSurrogate()) {
        return QChar::surrogateToUcs4(cluster.at(0), cluster.at(1));
    }
    return cluster.at(0).unicode();
}

QString seconds(qint64 ms) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, double(ms) / 1000.0,
                                      std::chars_format::fixed, 1);
    return QString::fromLatin1(buffer, int(result.ptr - buffer)) + QStringLiteral(" s");
}

const QRegularExpression& uuidPattern() {
    static const QRegularExpression pattern(QStringLiteral(
        "\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    return pattern;
}

// Internet date-time with whole seconds: 2024-05-06T07:08:09Z or with a numeric offset.
const QRegularExpression& datePattern() {
    static const QRegularExpression pattern(QStringLiteral(
        "\\A(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(Z|([+-])(\\d{2}):(\\d{2}))\\z"));
    return pattern;
}

std::optional<QDateTime> parseDate(const QString& text) {
    const auto match = datePattern().match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(),
                     match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(),
                     match.captured(6).toInt());
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    int offset = 0;
    if (match.captured(7) != QLatin1String("Z")) {
        const int hours = match.captured(9).toInt();
        const int minutes = match.captured(10).toInt();
        if (hours > 23 || minutes > 59) {
            return std::nullopt;
        }
        offset = (hours * 3600 + minutes * 60) * (match.captured(8) == QLatin1String("-") ? -1 : 1);
    }
    return QDateTime(date, time, QTimeZone(offset)).toUTC();
}

QString formatDate(const QDateTime& date) {
    const QDateTime utc = date.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", d.year(), d.month(),
                  d.day(), t.hour(), t.minute(), t.second());
    return QString::fromLatin1(buffer);
}

// The file is written by hand rather than through QJsonDocument: it keeps the members in their
// declaration order and is several times faster on a full history.
void appendString(QByteArray& out, const QString& text) {
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    const char* run = utf8.constData();
    const char* const end = run + utf8.size();
    for (const char* p = run; p != end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        out.append(run, p - run);
        run = p + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default: {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            }
        }
    }
    out.append(run, end - run);
    out += '"';
}

template <typename Number>
void appendNumber(QByteArray& out, Number value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
}

void appendMember(QByteArray& out, const char* name, bool& first) {
    out += first ? "\n    \"" : ",\n    \"";
    first = false;
    out += name;
    out += "\" : ";
}

// Reads an optional member: absent or null is none; any other type than wanted fails.
template <typename T, typename Read>
bool readOptional(const QJsonObject& object, const QString& key, std::optional<T>& out, Read read) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    auto parsed = read(value);
    if (!parsed) {
        return false;
    }
    out = *parsed;
    return true;
}

std::optional<QString> readString(const QJsonValue& value) {
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString();
}

std::optional<qint64> readInteger(const QJsonValue& value) {
    return JsonFields::integer(value);
}

}  // namespace

qint64 Dictation::wordCountOf(const QString& text) {
    qint64 words = 0;
    bool inWord = false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        if (end <= start) {
            end = text.size();
        }
        const bool separator =
            isSeparator(firstCodePoint(QStringView(text).mid(start, end - start)));
        if (!separator && !inWord) {
            ++words;
        }
        inWord = !separator;
        start = end;
    }
    return words;
}

std::optional<QString> Dictation::timingSummary() const {
    if (!transcribeMs) {
        return std::nullopt;
    }
    QString summary = seconds(*transcribeMs) + QStringLiteral(" transcribe");
    if (cleanupMs) {
        summary += QStringLiteral(", ") + seconds(*cleanupMs) + QStringLiteral(" cleanup");
    }
    return summary;
}

std::optional<QJsonObject> Dictation::toJson() const {
    if (!std::isfinite(durationSeconds)) {
        return std::nullopt;
    }
    QJsonObject object;
    object.insert(QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper());
    object.insert(QStringLiteral("date"), formatDate(date));
    object.insert(QStringLiteral("durationSeconds"), durationSeconds);
    object.insert(QStringLiteral("wordCount"), wordCount);
    object.insert(QStringLiteral("text"), text);
    const auto putText = [&](const char* key, const std::optional<QString>& value) {
        if (value) {
            object.insert(QLatin1String(key), *value);
        }
    };
    const auto putInteger = [&](const char* key, const std::optional<qint64>& value) {
        if (value) {
            object.insert(QLatin1String(key), *value);
        }
    };
    putText("rawText", rawText);
    putInteger("transcribeMs", transcribeMs);
    putInteger("cleanupMs", cleanupMs);
    putInteger("audioBytes", audioBytes);
    putText("providerRaw", providerRaw);
    putText("transcriptionModel", transcriptionModel);
    putText("chatModel", chatModel);
    return object;
}

std::optional<QByteArray> Dictation::encodeList(const QList<Dictation>& records) {
    if (records.isEmpty()) {
        return QByteArray("[\n\n]");
    }
    QByteArray out;
    out.reserve(records.size() * 512);
    out += '[';
    bool firstRecord = true;
    for (const Dictation& r : records) {
        if (!std::isfinite(r.durationSeconds)) {
            return std::nullopt;
        }
        out += firstRecord ? "\n  {" : ",\n  {";
        firstRecord = false;
        bool first = true;
        appendMember(out, "id", first);
        appendString(out, r.id.toString(QUuid::WithoutBraces).toUpper());
        appendMember(out, "date", first);
        appendString(out, formatDate(r.date));
        appendMember(out, "durationSeconds", first);
        appendNumber(out, r.durationSeconds);
        appendMember(out, "wordCount", first);
        appendNumber(out, r.wordCount);
        appendMember(out, "text", first);
        appendString(out, r.text);
        const auto text = [&](const char* name, const std::optional<QString>& value) {
            if (value) {
                appendMember(out, name, first);
                appendString(out, *value);
            }
        };
        const auto integer = [&](const char* name, const std::optional<qint64>& value) {
            if (value) {
                appendMember(out, name, first);
                appendNumber(out, *value);
            }
        };
        text("rawText", r.rawText);
        integer("transcribeMs", r.transcribeMs);
        integer("cleanupMs", r.cleanupMs);
        integer("audioBytes", r.audioBytes);
        text("providerRaw", r.providerRaw);
        text("transcriptionModel", r.transcriptionModel);
        text("chatModel", r.chatModel);
        out += "\n  }";
    }
    out += "\n]";
    return out;
}

std::optional<Dictation> Dictation::fromJson(const QJsonValue& value, QString* error) {
    const auto failure = [error](const QString& why) -> std::optional<Dictation> {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    if (!value.isObject()) {
        return failure(QStringLiteral("a record is not a JSON object"));
    }
    const QJsonObject object = value.toObject();
    const auto invalid = [&](const char* member) {
        return failure(
            QStringLiteral("member \"%1\" is missing or invalid").arg(QLatin1String(member)));
    };
    Dictation record;

    const QJsonValue id = object.value(QStringLiteral("id"));
    if (!id.isString() || !uuidPattern().match(id.toString()).hasMatch()) {
        return invalid("id");
    }
    record.id = QUuid::fromString(id.toString());

    const QJsonValue date = object.value(QStringLiteral("date"));
    const auto parsedDate = date.isString() ? parseDate(date.toString()) : std::nullopt;
    if (!parsedDate) {
        return invalid("date");
    }
    record.date = *parsedDate;

    const QJsonValue duration = object.value(QStringLiteral("durationSeconds"));
    if (!duration.isDouble()) {
        return invalid("durationSeconds");
    }
    record.durationSeconds = duration.toDouble();

    const auto words = readInteger(object.value(QStringLiteral("wordCount")));
    if (!words) {
        return invalid("wordCount");
    }
    record.wordCount = *words;

    const QJsonValue text = object.value(QStringLiteral("text"));
    if (!text.isString()) {
        return invalid("text");
    }
    record.text = text.toString();

    if (!readOptional(object, QStringLiteral("rawText"), record.rawText, readString)) {
        return invalid("rawText");
    }
    if (!readOptional(object, QStringLiteral("transcribeMs"), record.transcribeMs, readInteger)) {
        return invalid("transcribeMs");
    }
    if (!readOptional(object, QStringLiteral("cleanupMs"), record.cleanupMs, readInteger)) {
        return invalid("cleanupMs");
    }
    if (!readOptional(object, QStringLiteral("audioBytes"), record.audioBytes, readInteger)) {
        return invalid("audioBytes");
    }
    if (!readOptional(object, QStringLiteral("providerRaw"), record.providerRaw, readString)) {
        return invalid("providerRaw");
    }
    if (!readOptional(object, QStringLiteral("transcriptionModel"), record.transcriptionModel,
                      readString)) {
        return invalid("transcriptionModel");
    }
    if (!readOptional(object, QStringLiteral("chatModel"), record.chatModel, readString)) {
        return invalid("chatModel");
    }
    return record;
}

size_t qHash(const Dictation& r, size_t seed) {
    // An absent optional hashes apart from every present value.
    const auto text = [](const std::optional<QString>& v) { return v ? qHash(*v) + 1 : 0; };
    const auto integer = [](const std::optional<qint64>& v) { return v ? qHash(*v) + 1 : 0; };
    return qHashMulti(seed, r.id, r.date, r.durationSeconds, r.wordCount, r.text, text(r.rawText),
                      integer(r.transcribeMs), integer(r.cleanupMs), integer(r.audioBytes),
                      text(r.providerRaw), text(r.transcriptionModel), text(r.chatModel));
}
