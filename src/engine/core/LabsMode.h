#pragma once

#include <QList>
#include <QString>
#include <optional>

// What a Labs request asks for.
enum class LabsMode { answer, reply, rewrite };

// "answer", "reply", "rewrite": what the service receives.
QString rawValue(LabsMode mode);
// "Answer", "Reply", "Rewrite".
QString displayName(LabsMode mode);
const QList<LabsMode>& allLabsModes();
