#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "account/AccountClient.h"
#include "account/labs/LabsAnswer.h"
#include "account/labs/LabsProviders.h"
#include "engine/core/LabsMode.h"
#include "engine/core/LabsProvider.h"

// The hosted Labs interface: which chat providers are offered, and one answer. Stateless; the
// failures are AccountErrors from the account client's table, plus its own retry of a slow or
// rate-limited upstream provider.
class LabsClient {
public:
    static constexpr int kTimeoutMs = 45'000;
    static constexpr int kPromptLimit = 8000;   // user-perceived characters
    static constexpr int kContextLimit = 4000;  // user-perceived characters

    static QCoro::Task<LabsProviders> providers();
    static QCoro::Task<LabsAnswer> answer(QString prompt, LabsProvider provider, LabsMode mode,
                                          std::optional<QString> language,
                                          std::optional<QString> context);

    // The wait before the one retry. A sleeper that throws (the wait was cancelled) ends the
    // call with that error and nothing is repeated. Tests install one; empty restores the timer.
    using Sleeper = std::function<QCoro::Task<>(std::chrono::milliseconds)>;
    static void setSleeper(Sleeper sleeper);

    // The first `limit` user-perceived characters of text.
    static QString leading(const QString& text, int limit);

    LabsClient() = delete;

private:
    static QString sessionToken();
    static QCoro::Task<QByteArray> send(AccountClient::Request request, bool usingSession,
                                        bool mayRetry);
    static std::optional<std::chrono::milliseconds> retryDelay(int status,
                                                               const std::optional<QString>& code,
                                                               std::optional<int> retryAfter);
    static QCoro::Task<> sleep(std::chrono::milliseconds delay);
};
