#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "engine/history/Dictation.h"

// Reads the history file's text into records. A file as this program writes it is read in one
// pass straight into the records; anything else (other spacing is fine, but an unusual escape,
// number, nesting or a record that does not decode) goes through QJsonDocument and
// Dictation::fromJson, which define what is accepted and word the error.
class HistoryFileDecoder {
public:
    // The records in file order, or none with the reason in `error`.
    static std::optional<QList<Dictation>> decode(const QByteArray& bytes, QString* error);

    // The one-pass reading alone: none whenever it leaves the text to the thorough one.
    static std::optional<QList<Dictation>> decodePlain(const QByteArray& bytes);
    // The thorough reading alone.
    static std::optional<QList<Dictation>> decodeThorough(const QByteArray& bytes, QString* error);
};
