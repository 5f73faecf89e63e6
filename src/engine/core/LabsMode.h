#pragma once

#include <QList>
#include <QString>
#include <optional>

// What a Labs request asks for.
enum class LabsMode { answer, reply, rewrite };

// "answer", "reply", "rewrite": what the service receives.
QString rawValue(LabsMode mode);
// Exact match of a raw value; anything else gives none.
std::optional<LabsMode> labsModeFromRaw(const QString& raw);
// "Answer", "Reply", "Rewrite".
QString displayName(LabsMode mode);
const QList<LabsMode>& allLabsModes();
