#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>
#include <functional>
#include <optional>

#include "engine/core/Request.h"
#include "engine/core/RetryPolicy.h"

class QNetworkReply;

// The program's one HTTP session. Requests must be made from request() so that they carry the
// session's TLS settings (the extra certificate authorities) and its time-out.
class TarvelNetwork {
public:
    static constexpr int kRequestTimeoutMs = 60'000;    // inactivity
    static constexpr int kResourceTimeoutMs = 180'000;  // whole exchange

    // Every reply it makes is aborted when it has not finished kResourceTimeoutMs after it
    // started, however busy the transfer.
    static QNetworkAccessManager& session();
    // A request to url with the session's TLS configuration, the same-origin redirect policy and
    // the given inactivity time-out.
    static QNetworkRequest request(const QUrl& url, int timeoutMs = kRequestTimeoutMs);

    // Certificate authorities trusted beside the system's: those of TARVEL_EXTRA_CA_FILE at start,
    // plus any a test adds. Must happen before the first request to a host.
    static void addCaCertificates(const QList<QSslCertificate>& certificates);

    // What came back for one request.
    struct Exchange {
        int status = 0;  // the HTTP status; 0 when no HTTP response came
        QByteArray body;
        std::optional<QString> retryAfter;  // the raw "Retry-After" header
        // Set when the exchange failed below HTTP: no response at all, or a connection that broke
        // off (closed, timed out, aborted) or a proxy failure even after a status line. Qt flags
        // 4xx and 5xx replies as errors too; those are answers and leave this unset.
        std::optional<QString> transportError;
        // The body went past the request's limit: the exchange was aborted, and transportError
        // says so.
        bool tooLarge = false;
    };
    static const QString kReplyTooLarge;
    // Sends one request on the session and waits for its end, reading at most replyLimit bytes
    // of the body. Never throws.
    static QCoro::Task<Exchange> exchange(QNetworkRequest request, QByteArray method,
                                          QByteArray body, qint64 replyLimit);

    // Sends the request and, when the policy retries the failed reply, once more after the wait
    // on Clock::shared(). Returns the last exchange: a success, a failure that is not retried (or
    // the retry's), or the first that got no HTTP response. Only a cut-short wait that the policy
    // does not retry after throws. `observe` sees every exchange.
    using Observer = std::function<void(const Request&, const Exchange&)>;
    static QCoro::Task<Exchange> send(Request request, RetryPolicy policy = {},
                                      Observer observe = {});

    // Whether a reply of the session ended because one of its time-outs ran out.
    static bool timedOut(const QNetworkReply* reply);
    // The text of a reply that got no HTTP response (offline, TLS, time-out).
    static QString transportErrorMessage(const QNetworkReply* reply);

    // The whole-exchange limit applied to replies made from now on (tests shorten it).
    static void setResourceTimeoutMs(int milliseconds);

    TarvelNetwork() = delete;
};
