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
        return reply;
    }
};

}  // namespace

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
                                                             QByteArray method, QByteArray body) {
    struct ReplyDeleter {
        void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
    };
    QNetworkAccessManager& manager = session();
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
        method.toUpper() == "GET" ? manager.get(request)
                                  : manager.sendCustomRequest(request, method, body));
    co_await reply.get();

    Exchange result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Connection, TLS, time-out and proxy errors lie below ContentAccessDenied.
    const bool brokenOff =
        error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
    if (error != QNetworkReply::NoError && (!status.isValid() || brokenOff)) {
        result.transportError = transportErrorMessage(reply.get());
        co_return result;
    }
    result.body = reply->readAll();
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
        auto task = exchange(request.request, request.method, request.body);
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
