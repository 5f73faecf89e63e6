#include "engine/history/HistoryFileDecoder.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTime>
#include <QTimeZone>
#include <charconv>
#include <cmath>

#include "engine/history/DictationFields.h"

namespace {

constexpr qint64 kMsPerDay = 86400000;
constexpr qint64 kJulianDayOfEpoch = 2440588;  // 1970-01-01

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c) {
    if (isDigit(c)) {
        return c - '0';
    }
    return (c | 0x20) - 'a' + 10;
}

// The thorough reading takes every number through a double, so integers beyond 2^53 come out
// rounded there; such are left to it.
bool exactAsDouble(qint64 i) {
    constexpr qint64 kLimit = qint64(1) << 53;
    return i >= -kLimit && i <= kLimit;
}

int twoDigits(const char* p) {
    return (p[0] - '0') * 10 + (p[1] - '0');
}

// Plain JSON as the file is written: the strict grammar with simple escapes, integers of up to
// 18 digits, doubles in the normal range, no nesting inside a record and no repeated member.
// Every other text is declined (`fail`), never guessed at.
class PlainReader {
public:
    explicit PlainReader(const QByteArray& bytes)
        : m_p(bytes.constData()), m_end(bytes.constData() + bytes.size()) {}

    std::optional<QList<Dictation>> read() {
        QList<Dictation> records;
        if (!take('[')) {
            return std::nullopt;
        }
        if (!take(']')) {
            do {
                Dictation record;
                if (!readRecord(record)) {
                    return std::nullopt;
                }
                records.append(std::move(record));
            } while (take(','));
            if (!take(']')) {
                return std::nullopt;
            }
        }
        skipSpace();
        if (m_p != m_end) {
            return std::nullopt;
        }
        return records;
    }

private:
    struct Number {
        bool integer = false;
        qint64 i = 0;
        double d = 0;
    };

    void skipSpace() {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t')) {
            ++m_p;
        }
    }

    bool take(char c) {
        skipSpace();
        if (m_p != m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }

    bool takeWord(const char* word) {
        const QByteArrayView w(word);
        if (m_end - m_p < w.size() || QByteArrayView(m_p, w.size()) != w) {
            return false;
        }
        m_p += w.size();
        return true;
    }

    // A string's content as UTF-8: a view of the text itself when it has no escapes, else of
    // m_scratch. The whole text is valid UTF-8 (checked before).
    std::optional<QByteArrayView> readString() {
        if (!take('"')) {
            return std::nullopt;
        }
        const char* start = m_p;
        while (m_p != m_end && *m_p != '"' && *m_p != '\\') {
            if (static_cast<unsigned char>(*m_p) < 0x20) {
                return std::nullopt;
            }
            ++m_p;
        }
        if (m_p == m_end) {
            return std::nullopt;
        }
        if (*m_p == '"') {
            return QByteArrayView(start, m_p++ - start);
        }
        m_scratch.clear();
        m_scratch.append(start, m_p - start);
        while (m_p != m_end && *m_p != '"') {
            const char c = *m_p;
            if (static_cast<unsigned char>(c) < 0x20) {
                return std::nullopt;
            }
            if (c != '\\') {
                m_scratch.append(c);
                ++m_p;
                continue;
            }
            if (m_end - m_p < 2) {
                return std::nullopt;
            }
            const char e = m_p[1];
            m_p += 2;
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    m_scratch.append(e);
                    break;
                case 'b':
                    m_scratch.append('\b');
                    break;
                case 'f':
                    m_scratch.append('\f');
                    break;
                case 'n':
                    m_scratch.append('\n');
                    break;
                case 'r':
                    m_scratch.append('\r');
                    break;
                case 't':
                    m_scratch.append('\t');
                    break;
                case 'u': {
                    if (m_end - m_p < 4 || !isHex(m_p[0]) || !isHex(m_p[1]) || !isHex(m_p[2]) ||
                        !isHex(m_p[3])) {
                        return std::nullopt;
                    }
                    const char16_t unit = char16_t(hexValue(m_p[0]) << 12 | hexValue(m_p[1]) << 8 |
                                                   hexValue(m_p[2]) << 4 | hexValue(m_p[3]));
                    m_p += 4;
                    if (QChar::isSurrogate(unit)) {
                        return std::nullopt;  // pairs and halves are kept as written there
                    }
                    m_scratch.append(QString(QChar(unit)).toUtf8());
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
        if (m_p == m_end) {
            return std::nullopt;
        }
        ++m_p;
        return QByteArrayView(m_scratch);
    }

    std::optional<Number> readNumber() {
        skipSpace();
        const char* start = m_p;
        if (m_p != m_end && *m_p == '-') {
            ++m_p;
        }
        const char* digits = m_p;
        while (m_p != m_end && isDigit(*m_p)) {
            ++m_p;
        }
        const qsizetype count = m_p - digits;
        // No digits, a leading zero before more digits, or a negative zero.
        if (count == 0 || (*digits == '0' && (count > 1 || digits != start))) {
            return std::nullopt;
        }
        bool integer = true;
        if (m_p != m_end && *m_p == '.') {
            integer = false;
            const char* fraction = ++m_p;
            while (m_p != m_end && isDigit(*m_p)) {
                ++m_p;
            }
            if (m_p == fraction) {
                return std::nullopt;
            }
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            integer = false;
            ++m_p;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-')) {
                ++m_p;
            }
            const char* exponent = m_p;
            while (m_p != m_end && isDigit(*m_p)) {
                ++m_p;
            }
            if (m_p == exponent) {
                return std::nullopt;
            }
        }
        Number n;
        if (integer) {
            if (count > 18) {
                return std::nullopt;
            }
            for (const char* d = digits; d != m_p; ++d) {
                n.i = n.i * 10 + (*d - '0');
            }
            if (digits != start) {
                n.i = -n.i;
            }
            n.integer = true;
            n.d = double(n.i);
            return n;
        }
        const auto result = std::from_chars(start, m_p, n.d);
        // Overflow, underflow and results near them are left to the thorough reading.
        if (result.ec != std::errc() || result.ptr != m_p || !std::isnormal(n.d)) {
            return std::nullopt;
        }
        return n;
    }

    std::optional<QString> readText() {
        const auto bytes = readString();
        if (!bytes) {
            return std::nullopt;
        }
        return QString::fromUtf8(*bytes);
    }

    bool readValue(QUuid& out) {
        const auto text = readString();
        return text && readId(*text, out);
    }

    bool readValue(QDateTime& out) {
        const auto text = readString();
        return text && readDate(*text, out);
    }

    bool readValue(double& out) {
        const auto n = readNumber();
        if (!n) {
            return false;
        }
        out = n->d;
        return true;
    }

    bool readValue(qint64& out) {
        const auto n = readNumber();
        if (!n || !n->integer || !exactAsDouble(n->i)) {
            return false;
        }
        out = n->i;
        return true;
    }

    bool readValue(QString& out) {
        auto text = readText();
        if (!text) {
            return false;
        }
        out = std::move(*text);
        return true;
    }

    // An optional member: its value, or null for none.
    template <typename T>
    bool readValue(std::optional<T>& out) {
        skipSpace();
        if (m_p != m_end && *m_p == 'n') {
            out.reset();
            return takeWord("null");
        }
        T present;
        if (!readValue(present)) {
            return false;
        }
        out = std::move(present);
        return true;
    }

    // A value of a member that records do not have: read and dropped; only plain values.
    bool skipValue() {
        skipSpace();
        if (m_p == m_end) {
            return false;
        }
        switch (*m_p) {
            case '"':
                return readString().has_value();
            case 't':
                return takeWord("true");
            case 'f':
                return takeWord("false");
            case 'n':
                return takeWord("null");
            default:
                return readNumber().has_value();
        }
    }

    static bool readId(QByteArrayView text, QUuid& out) {
        if (text.size() != 36) {
            return false;
        }
        for (qsizetype i = 0; i < 36; ++i) {
            const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
            if (hyphen ? text[i] != '-' : !isHex(text[i])) {
                return false;
            }
        }
        out = QUuid::fromString(QLatin1StringView(text.data(), text.size()));
        return true;
    }

    // Internet date-time with whole seconds, "Z" or a numeric offset.
    static bool readDate(QByteArrayView text, QDateTime& out) {
        const char* s = text.data();
        if (text.size() != 20 && text.size() != 25) {
            return false;
        }
        for (int i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}) {
            if (!isDigit(s[i])) {
                return false;
            }
        }
        if (s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':') {
            return false;
        }
        int offsetSeconds = 0;
        if (text.size() == 20) {
            if (s[19] != 'Z') {
                return false;
            }
        } else {
            if ((s[19] != '+' && s[19] != '-') || !isDigit(s[20]) || !isDigit(s[21]) ||
                s[22] != ':' || !isDigit(s[23]) || !isDigit(s[24])) {
                return false;
            }
            const int hours = twoDigits(s + 20);
            const int minutes = twoDigits(s + 23);
            if (hours > 23 || minutes > 59) {
                return false;
            }
            offsetSeconds = (hours * 3600 + minutes * 60) * (s[19] == '-' ? -1 : 1);
        }
        const QDate date(twoDigits(s) * 100 + twoDigits(s + 2), twoDigits(s + 5), twoDigits(s + 8));
        const QTime time(twoDigits(s + 11), twoDigits(s + 14), twoDigits(s + 17));
        if (!date.isValid() || !time.isValid()) {
            return false;
        }
        const qint64 ms = (date.toJulianDay() - kJulianDayOfEpoch) * kMsPerDay +
                          qint64(time.msecsSinceStartOfDay()) - qint64(offsetSeconds) * 1000;
        out = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
        return out.isValid();
    }

    bool readRecord(Dictation& r) {
        if (!take('{')) {
            return false;
        }
        unsigned seen = 0;
        if (!take('}')) {
            do {
                const auto key = readString();
                if (!key || !take(':')) {
                    return false;
                }
                const std::size_t index = DictationFields::indexOf(*key);
                const unsigned bit = index < DictationFields::kCount ? 1u << index : 0u;
                if (bit & seen) {
                    return false;  // which one counts is the thorough reading's rule
                }
                seen |= bit;
                if (!readMember(index, r)) {
                    return false;
                }
            } while (take(','));
            if (!take('}')) {
                return false;
            }
        }
        return (seen & DictationFields::kRequiredMask) == DictationFields::kRequiredMask;
    }

    // The member at that position of the field list; one records do not have is skipped.
    bool readMember(std::size_t index, Dictation& r) {
        if (index == DictationFields::kCount) {
            return skipValue();
        }
        return DictationFields::at(index,
                                   [&](const auto& field) { return readValue(r.*field.member); });
    }

    const char* m_p;
    const char* const m_end;
    QByteArray m_scratch;
};

}  // namespace

std::optional<QList<Dictation>> HistoryFileDecoder::decode(const QByteArray& bytes,
                                                           QString* error) {
    if (auto records = decodePlain(bytes)) {
        return records;
    }
    return decodeThorough(bytes, error);
}

std::optional<QList<Dictation>> HistoryFileDecoder::decodePlain(const QByteArray& bytes) {
    // A byte order mark is skipped by the thorough reading; this one leaves it to that.
    if (bytes.startsWith("\xEF\xBB\xBF") || !bytes.isValidUtf8()) {
        return std::nullopt;
    }
    return PlainReader(bytes).read();
}

std::optional<QList<Dictation>> HistoryFileDecoder::decodeThorough(const QByteArray& bytes,
                                                                   QString* error) {
    const auto failure = [error](const QString& why) -> std::optional<QList<Dictation>> {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return failure(
            QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset));
    }
    if (!document.isArray()) {
        return failure(QStringLiteral("expected an array of records"));
    }
    const QJsonArray array = document.array();
    QList<Dictation> decoded;
    decoded.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        QString why;
        auto record = Dictation::fromJson(array.at(i), &why);
        if (!record) {
            return failure(QStringLiteral("record %1: %2").arg(i).arg(why));
        }
        decoded.append(std::move(*record));
    }
    return decoded;
}
