#include <gtest/gtest.h>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTask>
#include <QHttpMultiPart>
#include <QNetworkReply>
#include <QTest>

#include "FakeServer.h"
#include "engine/core/TarvelNetwork.h"

namespace {

struct Result {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

Result run(QNetworkReply* reply) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
    Result r{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
             reply->error()};
    reply->deleteLater();
    return r;
}

}  // namespace

// The server is shared by other areas' tests; these pin the parts they rely on.
TEST(FakeServerTest, RecordsRawRequestsAndAnswersFromTheScript) {
    for (const auto scheme : {FakeServer::Scheme::Http, FakeServer::Scheme::Https}) {
        FakeServer server(scheme);
        server.enqueue("POST", "/a", FakeServer::Reply::json(201, R"({"x":1})"));
        server.setReply("POST", "/a", FakeServer::Reply::json(500, "later"));

        const QByteArray body =
            "--b\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nv\r\n--b--\r\n";
        QNetworkRequest request = TarvelNetwork::request(server.url("/a?k=a%20b"));
        request.setRawHeader("Content-Type", "multipart/form-data; boundary=b");
        request.setRawHeader("Authorization", "Bearer t");
        Result first = run(TarvelNetwork::session().post(request, body));
        EXPECT_EQ(first.status, 201);
        EXPECT_EQ(first.body, R"({"x":1})");
        Result second = run(TarvelNetwork::session().post(request, body));
        EXPECT_EQ(second.status, 500);
        Result missing =
            run(TarvelNetwork::session().get(TarvelNetwork::request(server.url("/b"))));
        EXPECT_EQ(missing.status, 404);

        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 3);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].path, "/a");
        EXPECT_EQ(requests[0].queryItem("k"), "a b");
        EXPECT_EQ(requests[0].body, body);
        EXPECT_EQ(requests[0].header("content-type"), "multipart/form-data; boundary=b");
        EXPECT_EQ(requests[0].header("Authorization"), "Bearer t");
        EXPECT_EQ(server.count("POST", "/a"), 2);
    }
}

TEST(FakeServerTest, HeldReplyWaitsForRelease) {
    FakeServer server;
    FakeServer::Reply held = FakeServer::Reply::json(200, "{}");
    held.held = true;
    server.enqueue("GET", "/h", held);
    QNetworkReply* reply = TarvelNetwork::session().get(TarvelNetwork::request(server.url("/h")));
    ASSERT_TRUE(server.waitForRequests(1));
    QTest::qWait(200);
    EXPECT_FALSE(reply->isFinished());
    server.releaseHeld();
    EXPECT_EQ(run(reply).status, 200);
}
