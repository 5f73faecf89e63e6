#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

#include "account/AccountError.h"
#include "account/AccountInfo.h"
#include "account/AccountSession.h"
#include "account/DeviceSession.h"
#include "engine/core/Request.h"
#include "engine/core/RetryPolicy.h"

// The hosted service's account interface and the error vocabulary that the account and Labs
// calls share. Stateless.
class AccountClient {
public:
    // What a request carried; decides what a rejected credential does.
    enum class Credential { anonymous, session, logout };

    using Request = ::Request;

    static constexpr int kTimeoutMs = 30'000;

    // --- Endpoints ---------------------------------------------------------------------------

    // The code's lifetime in seconds (600 when the reply does not say).
    static QCoro::Task<int> requestCode(QString email, QString device);
    static QCoro::Task<AccountSession> verify(QString email, QString code, QString device);
    // Also updates AccountStatus::shared().
    static QCoro::Task<AccountInfo> me(QString token);
    static QCoro::Task<void> logout(QString token);
    static QCoro::Task<QList<DeviceSession>> sessions(QString token);
    static QCoro::Task<void> revokeSession(QString token, QString id);

    // A full date and time with a zone, with or without fractional seconds; anything else none.
    static std::optional<QDateTime> date(const std::optional<QString>& text);
    // Trimmed; blank gives "Computer"; cut to 64 user-perceived characters.
    static QString trim(const QString& device);
    static bool looksLikeEmail(const QString& text);

    // --- Request core ------------------------------------------------------------------------

    // Prefs::accountBaseURL() + path; throws AccountError "Dovrane Tarvel: invalid API address".
    static QUrl endpoint(const QString& path);

    // Performs the request with the policy (when mayRetry) and turns every failure into an
    // AccountError: a missing reply (offline, TLS, time-out) into the "network" one, a failed
    // status into one from the table. Returns the body of a 2xx reply.
    static QCoro::Task<QByteArray> send(Request request, Credential credential, bool mayRetry,
                                        RetryPolicy policy = accountRetry());
    // The account calls' retry: a GET once more after 1 s on 502, 503 or 504, also when that
    // wait is cut short.
    static RetryPolicy accountRetry();

    // The error table. tokenSent is the session token the failed request carried: a rejection
    // signs out only while that token is still the stored one.
    static AccountError failure(int status, const std::optional<QString>& code,
                                const std::optional<QString>& message,
                                std::optional<int> retryAfter, Credential credential,
                                const QString& tokenSent);
    static AccountError unauthorized(const std::optional<QString>& code, Credential credential,
                                     const QString& tokenSent);

    // The Retry-After of a failure as the table reports it (retryAfterWholeSeconds).
    static std::optional<int> seconds(const std::optional<QString>& text);

    // Errors with fixed texts.
    static AccountError networkError();
    static AccountError unreadableReply();

    AccountClient() = delete;
};
