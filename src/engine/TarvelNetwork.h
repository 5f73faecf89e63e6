#pragma once

#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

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
    static QSslConfiguration sslConfiguration();

    // Whether a reply of the session ended because one of its time-outs ran out.
    static bool timedOut(const QNetworkReply* reply);
    // The text of a reply that got no HTTP response (offline, TLS, time-out).
    static QString transportErrorMessage(const QNetworkReply* reply);

    // The whole-exchange limit applied to replies made from now on (tests shorten it).
    static void setResourceTimeoutMs(int milliseconds);

    TarvelNetwork() = delete;
};
