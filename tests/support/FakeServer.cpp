#include "FakeServer.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSslCertificate>
#include <QTest>
#include <QUrlQuery>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/core/TarvelNetwork.h"

namespace {

// Carries the real Content-Type of a multipart request past the library's own multipart parser,
// which would otherwise consume the raw body.
constexpr const char* kStashedContentType = "X-Fake-Server-Content-Type";

struct PkeyDeleter {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Deleter {
    void operator()(X509* p) const { X509_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using Cert = std::unique_ptr<X509, X509Deleter>;

void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("FakeServer certificate: ") + what);
    }
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

Cert makeCert(EVP_PKEY* key, const char* commonName, long serial, X509* issuer, EVP_PKEY* issuerKey,
              bool isCa) {
    Cert cert(X509_new());
    check(cert != nullptr, "new");
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 30);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (isCa) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
    }
    check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "sign");
    return cert;
}

QByteArray toPem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, static_cast<int>(length));
    BIO_free(bio);
    return pem;
}

// One CA and one server certificate per process; each SSLServer gets its own copies.
struct Authority {
    Pkey caKey;
    Cert caCert;
    Pkey serverKey;
    Cert serverCert;
    QByteArray pem;
    QString file;

    Authority() {
        caKey.reset(EVP_EC_gen("P-256"));
        serverKey.reset(EVP_EC_gen("P-256"));
        check(caKey && serverKey, "key");
        caCert = makeCert(caKey.get(), "Tarvel Test CA", 1, nullptr, caKey.get(), true);
        serverCert = makeCert(serverKey.get(), "127.0.0.1", 2, caCert.get(), caKey.get(), false);
        pem = toPem(caCert.get());
        file = QDir::temp().filePath(
            QStringLiteral("tarvel-test-ca-%1.pem").arg(QCoreApplication::applicationPid()));
        QFile out(file);
        check(out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(pem) == pem.size(),
              "write CA file");
    }
    ~Authority() { QFile::remove(file); }
};

Authority& authority() {
    static Authority a;
    return a;
}

bool equalsNoCase(const std::string& a, const char* b) {
    return QByteArray::fromStdString(a).compare(QByteArray(b), Qt::CaseInsensitive) == 0;
}

QByteArray fromStd(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

struct FakeServer::State {
    Scheme scheme;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable heldChanged;
    quint64 releaseGeneration = 0;
    bool stopping = false;
    QHash<QByteArray, QList<Reply>> queues;
    QHash<QByteArray, Reply> standing;
    QList<Request> requests;

    static QByteArray routeKey(const QByteArray& method, const QByteArray& path) {
        return method + ' ' + path;
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        Request recorded;
        recorded.method = fromStd(req.method);
        recorded.path = fromStd(req.path);
        const auto q = req.target.find('?');
        if (q != std::string::npos) {
            recorded.query = fromStd(req.target.substr(q + 1));
        }
        for (const auto& [name, value] : req.headers) {
            if (name == kStashedContentType) {
                continue;
            }
            if (equalsNoCase(name, "Content-Type") && req.has_header(kStashedContentType)) {
                recorded.headers.append(
                    {fromStd(name), fromStd(req.get_header_value(kStashedContentType))});
                continue;
            }
            // The library adds these for itself; they were not sent.
            if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
                name == "LOCAL_PORT") {
                continue;
            }
            recorded.headers.append(qMakePair(fromStd(name), fromStd(value)));
        }
        recorded.body = fromStd(req.body);

        Reply reply;
        quint64 generation = 0;
        {
            std::lock_guard lock(mutex);
            requests.append(recorded);
            const QByteArray key = routeKey(recorded.method, recorded.path);
            auto queue = queues.find(key);
            if (queue != queues.end() && !queue->isEmpty()) {
                reply = queue->takeFirst();
            } else if (standing.contains(key)) {
                reply = standing.value(key);
            } else {
                reply = Reply::text(404, "no scripted reply for " + key);
            }
            generation = releaseGeneration;
        }
        if (reply.delayMs > 0) {
            std::unique_lock lock(mutex);
            heldChanged.wait_for(lock, std::chrono::milliseconds(reply.delayMs),
                                 [&] { return stopping; });
        }
        if (reply.held) {
            std::unique_lock lock(mutex);
            heldChanged.wait(lock, [&] { return stopping || releaseGeneration != generation; });
        }
        res.status = reply.status;
        std::string contentType = "application/json";
        for (const auto& [name, value] : reply.headers) {
            if (name.compare("Content-Type", Qt::CaseInsensitive) == 0) {
                contentType = value.toStdString();
            } else {
                res.set_header(name.toStdString(), value.toStdString());
            }
        }
        if (reply.endless) {
            const std::string piece =
                reply.body.isEmpty() ? std::string(64 * 1024, ' ') : reply.body.toStdString();
            res.set_chunked_content_provider("application/octet-stream",
                                             [this, piece](size_t, httplib::DataSink& sink) {
                                                 if (isStopping()) {
                                                     return false;
                                                 }
                                                 return sink.write(piece.data(), piece.size());
                                             });
            return;
        }
        res.set_content(reply.body.toStdString(), contentType);
    }

    bool isStopping() const {
        std::lock_guard lock(mutex);
        return stopping;
    }
};

FakeServer::Reply FakeServer::Reply::json(int status, const QByteArray& body) {
    Reply r;
    r.status = status;
    r.body = body;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return r;
}

FakeServer::Reply FakeServer::Reply::text(int status, const QByteArray& body) {
    Reply r;
    r.status = status;
    r.body = body;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/plain")));
    return r;
}

FakeServer::Reply& FakeServer::Reply::header(const QByteArray& name, const QByteArray& value) {
    headers.append(qMakePair(name, value));
    return *this;
}

QByteArray FakeServer::Request::header(const QByteArray& name) const {
    for (const auto& [n, v] : headers) {
        if (n.compare(name, Qt::CaseInsensitive) == 0) {
            return v;
        }
    }
    return {};
}

bool FakeServer::Request::hasHeader(const QByteArray& name) const {
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QString FakeServer::Request::queryItem(const QString& name) const {
    return QUrlQuery(QString::fromUtf8(query)).queryItemValue(name, QUrl::FullyDecoded);
}

FakeServer::FakeServer(Scheme scheme) : d(std::make_unique<State>()) {
    // A client that gives up on a held reply must not kill the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    d->scheme = scheme;
    if (scheme != Scheme::Http) {
        Authority& a = authority();
        // SSLServer takes its own references.
        d->server = std::make_unique<httplib::SSLServer>(a.serverCert.get(), a.serverKey.get());
        if (scheme == Scheme::Https) {
            TarvelNetwork::addCaCertificates(QSslCertificate::fromData(a.pem, QSsl::Pem));
        }
    } else {
        d->server = std::make_unique<httplib::Server>();
    }
    if (!d->server->is_valid()) {
        throw std::runtime_error("FakeServer: server not valid");
    }
    d->server->set_keep_alive_timeout(1);
    d->server->set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        if (req.is_multipart_form_data()) {
            // The Request object belongs to the server thread and is not const itself.
            auto& mutableReq = const_cast<httplib::Request&>(req);
            mutableReq.set_header(kStashedContentType, req.get_header_value("Content-Type"));
            for (auto it = mutableReq.headers.begin(); it != mutableReq.headers.end();) {
                if (equalsNoCase(it->first, "Content-Type")) {
                    it->second = "application/octet-stream";
                }
                ++it;
            }
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    auto handler = [state = d.get()](const httplib::Request& req, httplib::Response& res) {
        state->handle(req, res);
    };
    const std::string any = ".*";
    d->server->Get(any, handler);
    d->server->Post(any, handler);
    d->server->Put(any, handler);
    d->server->Patch(any, handler);
    d->server->Delete(any, handler);
    d->server->Options(any, handler);
    d->port = d->server->bind_to_any_port("127.0.0.1");
    if (d->port <= 0) {
        throw std::runtime_error("FakeServer: cannot bind");
    }
    d->thread = std::thread([server = d->server.get()] { server->listen_after_bind(); });
    // stop() is a no-op until the accept loop runs: a server destroyed at once would hang.
    for (int waited = 0; !d->server->is_running(); ++waited) {
        if (waited == 5000) {
            throw std::runtime_error("FakeServer: the server did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

FakeServer::~FakeServer() {
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->heldChanged.notify_all();
    // Closing the client's idle keep-alive connections lets the server threads end at once.
    TarvelNetwork::session().clearConnectionCache();
    d->server->stop();
    if (d->thread.joinable()) {
        d->thread.join();
    }
}

quint16 FakeServer::port() const {
    return static_cast<quint16>(d->port);
}

QUrl FakeServer::url(const QString& path) const {
    return QUrl(base() + path);
}

QString FakeServer::base() const {
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(d->scheme == Scheme::Http ? QStringLiteral("http") : QStringLiteral("https"))
        .arg(d->port);
}

void FakeServer::enqueue(const QByteArray& method, const QByteArray& path, const Reply& reply) {
    std::lock_guard lock(d->mutex);
    d->queues[State::routeKey(method, path)].append(reply);
}

void FakeServer::setReply(const QByteArray& method, const QByteArray& path, const Reply& reply) {
    std::lock_guard lock(d->mutex);
    d->standing.insert(State::routeKey(method, path), reply);
}

QList<FakeServer::Request> FakeServer::requests() const {
    std::lock_guard lock(d->mutex);
    return d->requests;
}

int FakeServer::requestCount() const {
    std::lock_guard lock(d->mutex);
    return static_cast<int>(d->requests.size());
}

int FakeServer::count(const QByteArray& method, const QByteArray& path) const {
    std::lock_guard lock(d->mutex);
    int n = 0;
    for (const Request& r : d->requests) {
        n += (r.method == method && r.path == path) ? 1 : 0;
    }
    return n;
}

void FakeServer::clearRequests() {
    std::lock_guard lock(d->mutex);
    d->requests.clear();
}

bool FakeServer::waitForRequests(int n, int timeoutMs) const {
    return QTest::qWaitFor([&] { return requestCount() >= n; }, timeoutMs);
}

void FakeServer::releaseHeld() {
    {
        std::lock_guard lock(d->mutex);
        ++d->releaseGeneration;
    }
    d->heldChanged.notify_all();
}

QString FakeServer::caFile() {
    return authority().file;
}

QByteArray FakeServer::caPem() {
    return authority().pem;
}
