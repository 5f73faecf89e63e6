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
#include "engine/history/DictationFields.h"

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

void appendValue(QByteArray& out, const QUuid& id) {
    appendString(out, id.toString(QUuid::WithoutBraces).toUpper());
}

void appendValue(QByteArray& out, const QDateTime& date) {
    appendString(out, formatDate(date));
}

void appendValue(QByteArray& out, const QString& text) {
    appendString(out, text);
}

void appendValue(QByteArray& out, double value) {
    appendNumber(out, value);
}

void appendValue(QByteArray& out, qint64 value) {
    appendNumber(out, value);
}

// An absent optional member is left out of the file.
template <typename T>
void appendField(QByteArray& out, const char* name, const T& value, bool& first) {
    appendMember(out, name, first);
    appendValue(out, value);
}

template <typename T>
void appendField(QByteArray& out, const char* name, const std::optional<T>& value, bool& first) {
    if (value) {
        appendField(out, name, *value, first);
    }
}

// The strict reading of one member; false for a missing one or one of the wrong type.
bool readValue(const QJsonValue& value, QUuid& out) {
    if (!value.isString() || !uuidPattern().match(value.toString()).hasMatch()) {
        return false;
    }
    out = QUuid::fromString(value.toString());
    return true;
}

bool readValue(const QJsonValue& value, QDateTime& out) {
    const auto date = value.isString() ? parseDate(value.toString()) : std::nullopt;
    if (!date) {
        return false;
    }
    out = *date;
    return true;
}

bool readValue(const QJsonValue& value, double& out) {
    if (!value.isDouble()) {
        return false;
    }
    out = value.toDouble();
    return true;
}

bool readValue(const QJsonValue& value, qint64& out) {
    const auto integer = JsonFields::integer(value);
    if (!integer) {
        return false;
    }
    out = *integer;
    return true;
}

bool readValue(const QJsonValue& value, QString& out) {
    if (!value.isString()) {
        return false;
    }
    out = value.toString();
    return true;
}

// An optional member: absent or null is none; any other type than wanted fails.
template <typename T>
bool readValue(const QJsonValue& value, std::optional<T>& out) {
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    T present;
    if (!readValue(value, present)) {
        return false;
    }
    out = std::move(present);
    return true;
}

// An absent optional hashes apart from every present value.
template <typename T>
const T& hashed(const T& value) {
    return value;
}

template <typename T>
size_t hashed(const std::optional<T>& value) {
    return value ? qHash(*value) + 1 : 0;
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
        DictationFields::all([&](const auto& field) {
            appendField(out, field.name, r.*field.member, first);
            return true;
        });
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
    Dictation record;
    const char* failed = nullptr;
    DictationFields::all([&](const auto& field) {
        if (readValue(object.value(QLatin1String(field.name)), record.*field.member)) {
            return true;
        }
        failed = field.name;
        return false;
    });
    if (failed) {
        return failure(
            QStringLiteral("member \"%1\" is missing or invalid").arg(QLatin1String(failed)));
    }
    return record;
}

size_t qHash(const Dictation& r, size_t seed) {
    return std::apply(
        [&](const auto&... field) { return qHashMulti(seed, hashed(r.*field.member)...); },
        DictationFields::kAll);
}
