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

// The hosted service's account interface and the request core and error vocabulary that the
// account and Labs calls share. Holds no state besides the injectable sleeper.
class AccountClient {
public:
    // What a request carried; decides what a rejected credential does.
    enum class Credential { anonymous, session, logout };

    // A finished request: URL, headers and time-out in `request` (made by
    // TarvelNetwork::request), plus the method and body.
    struct Request {
        QNetworkRequest request;
        QByteArray method = "GET";
        QByteArray body;
    };

    // A reply that arrived. status is 0 when it was not an HTTP response.
    struct Reply {
        int status = 0;
        QByteArray body;
        std::optional<QString> retryAfter;  // the raw "Retry-After" header
    };

    // The failure body {"error": {"code": ..., "message": ...}}, as sent (not normalised).
    struct ErrorBody {
        std::optional<QString> code;
        std::optional<QString> message;
    };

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
    // Trimmed; blank gives "Mac"; cut to 64 user-perceived characters.
    static QString trim(const QString& device);
    static bool looksLikeEmail(const QString& text);

    // --- Request core ------------------------------------------------------------------------

    // Prefs::accountBaseURL() + path; throws AccountError "Dovrane Tarvel: invalid API address".
    static QUrl endpoint(const QString& path);

    // Performs the request, repeats a failed GET once after 1 s on 502, 503 or 504, and turns
    // every failure into an AccountError. Returns the body of a 2xx reply.
    static QCoro::Task<QByteArray> send(Request request, Credential credential, bool mayRetry);

    // One exchange on the shared session. A reply with any status is returned; only a missing
    // reply (offline, TLS, time-out) throws, as the "network" AccountError.
    static QCoro::Task<Reply> perform(Request request);

    // The failure body; anything else reads as neither code nor message.
    static ErrorBody errorBody(const QByteArray& body);

    // The token of the request's "Authorization: Bearer ..." header, empty when it has none.
    static QString bearerToken(const QNetworkRequest& request);

    // The error table. tokenSent is the session token the failed request carried: a rejection
    // signs out only while that token is still the stored one.
    static AccountError failure(int status, const std::optional<QString>& code,
                                const std::optional<QString>& message,
                                std::optional<int> retryAfter, Credential credential,
                                const QString& tokenSent);
    static AccountError unauthorized(const std::optional<QString>& code, Credential credential,
                                     const QString& tokenSent);

    // Retry-After in whole seconds: rounded up, at most 3600; junk, dates and <= 0 give none.
    static std::optional<int> seconds(const std::optional<QString>& text);

    // The waits of the retry rules. Tests install one that records the delay and returns.
    using Sleeper = std::function<QCoro::Task<>(std::chrono::milliseconds)>;
    static void setSleeper(Sleeper sleeper);  // empty: back to the real timer
    static QCoro::Task<> sleep(std::chrono::milliseconds delay);

    // Errors with fixed texts.
    static AccountError networkError();
    static AccountError unreadableReply();

    AccountClient() = delete;
};
