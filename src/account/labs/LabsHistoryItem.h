#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include "engine/core/LabsMode.h"
#include "engine/core/LabsProvider.h"

// An earlier Labs answer, kept in memory for the page's recent list.
struct LabsHistoryItem {
    QUuid id;
    QDateTime date;  // when the answer arrived
    LabsProvider provider = LabsProvider::claude;
    LabsMode mode = LabsMode::answer;
    QString prompt;  // as it was sent
    QString text;
};
