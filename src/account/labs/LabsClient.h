#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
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

    // The one retry of a slow or rate-limited upstream provider: 504 "upstream_timeout" and 429
    // when rate-limited, after Retry-After (at most 10 s) or 1.5 s. A wait that is cut short
    // ends the call with its error and nothing is repeated.
    static RetryPolicy labsRetry();

    LabsClient() = delete;

private:
    static QString sessionToken();
};
