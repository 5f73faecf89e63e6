#include "engine/TarvelNetwork.h"

#include <QFile>
#include <QtGlobal>
#include <cstdio>

namespace {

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

}  // namespace

QNetworkAccessManager& TarvelNetwork::session() {
    // Lives for the whole process; never deleted so no reply outlives it.
    static QNetworkAccessManager* manager = [] {
        auto* m = new QNetworkAccessManager();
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

QSslConfiguration TarvelNetwork::sslConfiguration() { return configuration(); }
