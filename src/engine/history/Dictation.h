#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// One history record: a finished dictation as it was pasted.
struct Dictation {
    QUuid id;
    QDateTime date;
    double durationSeconds = 0;
    qint64 wordCount = 0;
    QString text;
    std::optional<QString> rawText;
    std::optional<qint64> transcribeMs;
    std::optional<qint64> cleanupMs;
    std::optional<qint64> audioBytes;
    std::optional<QString> providerRaw;
    std::optional<QString> transcriptionModel;
    std::optional<QString> chatModel;

    // The number of words of a text: pieces between runs of white space and line breaks, judged
    // by the first code point of each grapheme cluster.
    static qint64 wordCountOf(const QString& text);

    // "1.2 s transcribe, 0.6 s cleanup"; none without transcribeMs.
    std::optional<QString> timingSummary() const;

    // The history file's text: a pretty-printed array, members in declaration order, absent
    // optionals left out. None when a record has a non-finite duration, which JSON cannot carry.
    static std::optional<QByteArray> encodeList(const QList<Dictation>& records);
    // One record of the file, strictly: a missing or wrong-typed member, an id that is not a
    // UUID or a date other than whole-second internet date-time text gives none.
    static std::optional<Dictation> fromJson(const QJsonValue& value, QString* error = nullptr);

    bool operator==(const Dictation& other) const = default;
};

size_t qHash(const Dictation& record, size_t seed = 0);
