#pragma once

#include "engine/dictation/ports/LabsAnswerPort.h"

class LabsAnswerMode;

// The answer mode and the Labs client as the dictation pipeline reaches them.
class LabsAnswerAdapter final : public LabsAnswerPort {
public:
    explicit LabsAnswerAdapter(LabsAnswerMode& mode) : m_mode(mode) {}

    bool answerModeEnabled() const override;
    QCoro::Task<QString> answer(QString prompt, LabsProvider provider, LabsMode mode,
                                std::optional<QString> language,
                                std::optional<QString> context) override;

private:
    LabsAnswerMode& m_mode;
};
