#include "account/labs/LabsAnswerAdapter.h"

#include "account/labs/LabsAnswerMode.h"
#include "account/labs/LabsClient.h"
#include "account/labs/LabsSession.h"

bool LabsAnswerAdapter::answerModeEnabled() const {
    return m_mode.enabled();
}

LabsProvider LabsAnswerAdapter::answerProvider() const {
    return m_session.selectedProvider();
}

QCoro::Task<QString> LabsAnswerAdapter::answer(QString prompt, LabsProvider provider, LabsMode mode,
                                               std::optional<QString> language,
                                               std::optional<QString> context) {
    const LabsAnswer answer = co_await LabsClient::answer(std::move(prompt), provider, mode,
                                                          std::move(language), std::move(context));
    co_return answer.text;
}
