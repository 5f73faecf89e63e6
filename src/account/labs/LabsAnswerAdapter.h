#pragma once

#include "engine/dictation/ports/LabsAnswerPort.h"

class LabsAnswerMode;
class LabsSession;

// The answer mode and the Labs client as the dictation pipeline reaches them.
class LabsAnswerAdapter final : public LabsAnswerPort {
public:
    LabsAnswerAdapter(LabsAnswerMode& mode, LabsSession& session)
        : m_mode(mode), m_session(session) {}

    bool answerModeEnabled() const override;
    LabsProvider answerProvider() const override;
    QCoro::Task<QString> answer(QString prompt, LabsProvider provider, LabsMode mode,
                                std::optional<QString> language,
                                std::optional<QString> context) override;

private:
    LabsAnswerMode& m_mode;
    LabsSession& m_session;
};
