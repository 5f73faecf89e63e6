#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

#include "engine/core/LabsMode.h"
#include "engine/core/LabsProvider.h"

// The Labs answer mode as the dictation pipeline uses it.
class LabsAnswerPort {
public:
    virtual ~LabsAnswerPort() = default;

    // Whether answer mode is on right now.
    virtual bool answerModeEnabled() const = 0;
    // The provider an answer-mode dictation asks: the one the Labs page shows.
    virtual LabsProvider answerProvider() const = 0;
    // The answer's text. Throws AccountError (or another std::exception) with the message to show.
    // Always finishes (requests have time-outs).
    virtual QCoro::Task<QString> answer(QString prompt, LabsProvider provider, LabsMode mode,
                                        std::optional<QString> language,
                                        std::optional<QString> context) = 0;
};
