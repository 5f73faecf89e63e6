#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <memory>

// An in-process HTTP or HTTPS server on 127.0.0.1 (random port) that records every request and
// answers from a script. Handlers run on the server's own threads, so a test's Qt event loop keeps
// running while a reply is delayed or held.
//
//     FakeServer server(FakeServer::Scheme::Https);  // trusts its CA in TarvelNetwork
//     server.enqueue("POST", "/v1/x", FakeServer::Reply::json(200, R"({"text":"hi"})"));
//     ... make the request to server.url("/v1/x") ...
//     ASSERT_TRUE(server.waitForRequests(1));
//     EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer k");
//
// Routing: a request "METHOD /path" (query ignored) takes the next queued reply of that route;
// when the queue is empty it gets the route's standing reply (setReply), else 404.
//
// HTTPS: one certificate authority and a server certificate for 127.0.0.1 and localhost are made
// once per process at run time. caFile() is its PEM file (for TARVEL_EXTRA_CA_FILE of a child
// process); an Https server adds the CA to TarvelNetwork itself when it is made.
class FakeServer {
public:
    // HttpsUntrusted: the same certificate, but its CA is not added to TarvelNetwork (for tests
    // of certificate checks and of TARVEL_EXTRA_CA_FILE).
    enum class Scheme { Http, Https, HttpsUntrusted };
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Reply {
        int status = 200;
        Headers headers;  // Content-Type goes here too (default application/json)
        QByteArray body;
        int delayMs = 0;    // wait this long before answering
        bool held = false;  // answer only after releaseHeld() (or when the server goes away)
        // The body (64 KiB of spaces when empty) sent again and again, chunked, until the client
        // goes away. Sent as application/octet-stream, which the library never compresses: every
        // byte goes on the wire.
        bool endless = false;

        static Reply json(int status, const QByteArray& body);
        static Reply text(int status, const QByteArray& body);
        Reply& header(const QByteArray& name, const QByteArray& value);
    };

    struct Request {
        QByteArray method;
        QByteArray path;   // without the query
        QByteArray query;  // raw, without "?"
        Headers headers;   // as received, names in their own case
        QByteArray body;   // raw bytes as sent (multipart bodies too)

        // The first value of a header, name compared without case; empty when absent.
        QByteArray header(const QByteArray& name) const;
        bool hasHeader(const QByteArray& name) const;
        QString queryItem(const QString& name) const;  // decoded
    };

    explicit FakeServer(Scheme scheme = Scheme::Http);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    quint16 port() const;
    // "http(s)://127.0.0.1:<port>" followed by path (which should start with "/").
    QUrl url(const QString& path = {}) const;
    QString base() const;  // url() as a string, without a trailing slash

    void enqueue(const QByteArray& method, const QByteArray& path, const Reply& reply);
    void setReply(const QByteArray& method, const QByteArray& path, const Reply& reply);

    QList<Request> requests() const;
    int requestCount() const;
    int count(const QByteArray& method, const QByteArray& path) const;
    void clearRequests();
    // Runs the Qt event loop until at least n requests arrived; false after timeoutMs.
    bool waitForRequests(int n, int timeoutMs = 5000) const;

    void releaseHeld();

    static QString caFile();
    static QByteArray caPem();

private:
    struct State;
    std::unique_ptr<State> d;
};
