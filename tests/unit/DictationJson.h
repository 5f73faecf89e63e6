#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <optional>

#include "engine/history/Dictation.h"

// One record's file form as a JSON object, as the history writer gives it; none for a record
// the writer refuses.
inline std::optional<QJsonObject> dictationJson(const Dictation& record) {
    const auto text = Dictation::encodeList({record});
    if (!text) {
        return std::nullopt;
    }
    return QJsonDocument::fromJson(*text).array().at(0).toObject();
}
