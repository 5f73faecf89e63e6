#include "engine/core/LabsMode.h"

QString rawValue(LabsMode mode) {
    switch (mode) {
        case LabsMode::answer:
            return QStringLiteral("answer");
        case LabsMode::reply:
            return QStringLiteral("reply");
        case LabsMode::rewrite:
            return QStringLiteral("rewrite");
    }
    return {};
}

QString displayName(LabsMode mode) {
    switch (mode) {
        case LabsMode::answer:
            return QStringLiteral("Answer");
        case LabsMode::reply:
            return QStringLiteral("Reply");
        case LabsMode::rewrite:
            return QStringLiteral("Rewrite");
    }
    return {};
}

const QList<LabsMode>& allLabsModes() {
    static const QList<LabsMode> all{LabsMode::answer, LabsMode::reply, LabsMode::rewrite};
    return all;
}
