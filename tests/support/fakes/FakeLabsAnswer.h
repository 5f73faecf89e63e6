#pragma once

#include <QList>
#include <exception>

#include "engine/dictation/ports/LabsAnswerPort.h"

class FakeLabsAnswer final : public LabsAnswerPort {
public:
    struct Call {
        QString prompt;
        LabsProvider provider;
        LabsMode mode;
        std::optional<QString> language;
        std::optional<QString> context;
    };

    bool enabled = false;
    LabsProvider provider = LabsProvider::claude;
    QString answerText = QStringLiteral("the answer");
    std::exception_ptr error;
    QList<Call> calls;

    bool answerModeEnabled() const override { return enabled; }
    LabsProvider answerProvider() const override { return provider; }

    QCoro::Task<QString> answer(QString prompt, LabsProvider provider, LabsMode mode,
                                std::optional<QString> language,
                                std::optional<QString> context) override {
        calls.append({prompt, provider, mode, language, context});
        if (error) {
            std::rethrow_exception(error);
        }
        co_return answerText;
    }
};
