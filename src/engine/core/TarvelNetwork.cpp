#include "engine/core/TarvelNetwork.h"

#include <QFile>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QTimer>
#include <QtGlobal>
#include <cstdio>
#include <memory>

#include <qcoro/qcoronetworkreply.h>

#include "engine/core/Clock.h"
#include "engine/core/Logging.h"

namespace {

constexpr const char* kResourceTimedOut = "tarvelResourceTimedOut";
// Marks the requests of exchange(), which reads and limits their bodies itself.
constexpr auto kReadByExchange = QNetworkRequest::Attribute(QNetworkRequest::User + 1);
// What Qt may hold of a body that exchange() reads as it comes.
constexpr qint64 kReadBufferBytes = 1 << 20;
int resourceTimeoutMs = TarvelNetwork::kResourceTimeoutMs;

QSslConfiguration& configuration() {
    static QSslConfiguration config = [] {
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        const QString caFile = qEnvironmentVariable("TARVEL_EXTRA_CA_FILE");
        if (!caFile.isEmpty()) {
            const QList<QSslCertificate> extra = QSslCertificate::fromPath(caFile, QSsl::Pem);
            if (extra.isEmpty()) {
                std::fprintf(stderr, "TARVEL_EXTRA_CA_FILE: no certificates read from %s\n",
                             qPrintable(caFile));
            }
            c.addCaCertificates(extra);
        }
        return c;
    }();
    return config;
}

QByteArray method(const QNetworkReply* reply) {
    switch (reply->operation()) {
        case QNetworkAccessManager::HeadOperation:
            return "HEAD";
        case QNetworkAccessManager::GetOperation:
            return "GET";
        case QNetworkAccessManager::PutOperation:
            return "PUT";
        case QNetworkAccessManager::PostOperation:
            return "POST";
        case QNetworkAccessManager::DeleteOperation:
            return "DELETE";
        default:
            return reply->request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    }
}

// Qt only knows an inactivity time-out; the limit on the whole exchange is a timer per reply.
class Session final : public QNetworkAccessManager {
protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override {
        QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
        if (reply->isFinished()) {
            return reply;
        }
        auto* limit = new QTimer(reply);
        limit->setSingleShot(true);
        limit->setTimerType(Qt::PreciseTimer);
        QObject::connect(limit, &QTimer::timeout, reply, [reply] {
            if (!reply->isFinished()) {
                reply->setProperty(kResourceTimedOut, true);
                reply->abort();
            }
        });
        QObject::connect(reply, &QNetworkReply::finished, limit, &QTimer::stop);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply] {
            qCDebug(lcHttp).noquote()
                << method(reply) << reply->url().toString(QUrl::RemoveUserInfo)
                << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()
                << reply->error();
        });
        limit->start(resourceTimeoutMs);
        if (!request.attribute(kReadByExchange).toBool()) {
            limitBody(reply, Request::kShortReplyLimit);
        }
        return reply;
    }

private:
    // A reply that exchange() does not read (a warm-up) is still cut off past the short limit:
    // Qt would hold all of its body until the end.
    static void limitBody(QNetworkReply* reply, qint64 limit) {
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, limit] {
            if (!reply->isFinished() && reply->bytesAvailable() > limit) {
                reply->abort();
            }
        });
    }
};

}  // namespace

const QString TarvelNetwork::kReplyTooLarge = QStringLiteral("The server's reply was too large.");

QNetworkAccessManager& TarvelNetwork::session() {
    // Lives for the whole process; never deleted so no reply outlives it.
    static QNetworkAccessManager* manager = [] {
        auto* m = new Session();
        m->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
        m->setTransferTimeout(kRequestTimeoutMs);
        m->setAutoDeleteReplies(false);
        return m;
    }();
    return *manager;
}

QNetworkRequest TarvelNetwork::request(const QUrl& url, int timeoutMs) {
    QNetworkRequest request(url);
    request.setSslConfiguration(configuration());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    return request;
}

void TarvelNetwork::addCaCertificates(const QList<QSslCertificate>& certificates) {
    configuration().addCaCertificates(certificates);
}

QCoro::Task<TarvelNetwork::Exchange> TarvelNetwork::exchange(QNetworkRequest request,
                                                             QByteArray method, QByteArray body,
                                                             qint64 replyLimit) {
    struct ReplyDeleter {
        void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
    };
    QNetworkAccessManager& manager = session();
    request.setAttribute(kReadByExchange, true);
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
        method.toUpper() == "GET" ? manager.get(request)
                                  : manager.sendCustomRequest(request, method, body));
    // The body is read as it comes, so that Qt's buffer stays small, and the exchange is cut off
    // as soon as it passes the limit: a server that streams without end must not fill the memory.
    QByteArray received;
    bool tooLarge = false;
    QNetworkReply* watched = reply.get();
    watched->setReadBufferSize(kReadBufferBytes);
    const QObject frame;  // ends the connections with this coroutine, whenever the reply ends
    const auto refuse = [watched, &tooLarge] {
        if (!tooLarge) {
            tooLarge = true;
            watched->abort();
        }
    };
    QObject::connect(watched, &QNetworkReply::metaDataChanged, &frame, [=] {
        // Again: Qt's HTTP thread misses a size set before its own reply exists.
        watched->setReadBufferSize(kReadBufferBytes);
        const QVariant length = watched->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > replyLimit) {
            refuse();
        }
    });
    QObject::connect(watched, &QNetworkReply::readyRead, &frame, [=, &received] {
        received += watched->read(replyLimit + 1 - received.size());
        if (received.size() > replyLimit) {
            refuse();
        }
    });
    co_await reply.get();

    Exchange result;
    if (!tooLarge) {
        received += reply->read(replyLimit + 1 - received.size());
        tooLarge = received.size() > replyLimit;
    }
    if (tooLarge) {
        qCDebug(lcHttp) << "reply over" << replyLimit << "bytes refused";
        result.tooLarge = true;
        result.transportError = kReplyTooLarge;
        co_return result;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Connection, TLS, time-out and proxy errors lie below ContentAccessDenied.
    const bool brokenOff =
        error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
    if (error != QNetworkReply::NoError && (!status.isValid() || brokenOff)) {
        result.transportError = transportErrorMessage(reply.get());
        co_return result;
    }
    result.body = std::move(received);
    if (status.isValid()) {
        result.status = status.toInt();
        if (reply->hasRawHeader("Retry-After")) {
            result.retryAfter = QString::fromLatin1(reply->rawHeader("Retry-After"));
        }
    }
    co_return result;
}

QCoro::Task<TarvelNetwork::Exchange> TarvelNetwork::send(Request request, RetryPolicy policy,
                                                         Observer observe) {
    for (int attempt = 1;; ++attempt) {
        auto task = exchange(request.request, request.method, request.body, request.replyLimit);
        Exchange reply = co_await task;
        if (observe) {
            observe(request, reply);
        }
        if (reply.transportError || (reply.status >= 200 && reply.status <= 299) || attempt > 1) {
            co_return reply;
        }
        std::optional<QString> code;
        if (const std::optional<ErrorBody> body = ErrorBody::decode(reply.body, policy.quota)) {
            code = body->normalisedCode();
        }
        const auto delay = policy.delay(request.method, reply.status, code, reply.retryAfter);
        if (!delay) {
            co_return reply;
        }
        if (policy.retryAfterCutShortWait) {
            try {
                co_await Clock::shared().sleep(*delay);
            } catch (...) {
            }
        } else {
            co_await Clock::shared().sleep(*delay);
        }
    }
}

bool TarvelNetwork::timedOut(const QNetworkReply* reply) {
    // The inactivity time-out of Qt aborts the reply, which then reads as cancelled.
    return reply->property(kResourceTimedOut).toBool() ||
           reply->error() == QNetworkReply::TimeoutError ||
           reply->error() == QNetworkReply::OperationCanceledError;
}

QString TarvelNetwork::transportErrorMessage(const QNetworkReply* reply) {
    if (timedOut(reply)) {
        return QStringLiteral("The request timed out.");
    }
    return reply->errorString();
}

void TarvelNetwork::setResourceTimeoutMs(int milliseconds) {
    resourceTimeoutMs = milliseconds;
}
