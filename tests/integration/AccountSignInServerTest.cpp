#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <memory>

#include "FakeServer.h"
#include "TestEnvironment.h"
#include "account/AccountApi.h"
#include "account/AccountSignIn.h"
#include "account/AccountStatus.h"

using Reply = FakeServer::Reply;

namespace {

QJsonObject jsonBody(const FakeServer::Request& request) {
    return QJsonDocument::fromJson(request.body).object();
}

}  // namespace

// The whole sign-in over the account client against the hosted service's fake.
TEST(AccountSignInServerTest, SignsInFetchesTheAccountAndSignsOutWhileTheServerIsDown) {
    TestEnvironment env;
    auto server = std::make_unique<FakeServer>(FakeServer::Scheme::Https);
    env.settings->setValue(QStringLiteral("accountBaseURL"), server->base());
    AccountStatus status;
    AccountStatus::setShared(&status);
    ClientAccountApi api;
    AccountSignIn signIn(api, status, [] { return QStringLiteral("  Desk "); });

    server->enqueue("POST", "/v1/auth/request-code",
                    Reply::json(200, R"({"expiresInSeconds":600})"));
    signIn.setEmail(QStringLiteral(" Ann@Example.COM "));
    signIn.sendCode();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !signIn.busy(); }, 5000));
    EXPECT_EQ(signIn.stage(), AccountSignIn::Stage::code);
    EXPECT_EQ(signIn.email(), "ann@example.com");
    ASSERT_EQ(server->requestCount(), 1);
    EXPECT_EQ(jsonBody(server->requests()[0]),
              (QJsonObject{{"email", "ann@example.com"}, {"device", "Desk"}}));

    server->enqueue("POST", "/v1/auth/verify",
                    Reply::json(200, R"({"token":"tok-1\n","user":{"email":"ann@example.com",)"
                                     R"("plan":"pro","dailyMinutes":60}})"));
    server->enqueue("GET", "/v1/me",
                    Reply::json(200, R"({"email":"ann@example.com","remainingSeconds":1200})"));
    server->enqueue("GET", "/v1/auth/sessions",
                    Reply::json(200, R"([{"id":"a","device":"Desk","current":true},{"id":7}])"));
    signIn.enter(QStringLiteral("123 456"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return signIn.devices().size() == 2; }, 5000));
    EXPECT_EQ(env.secrets.get(Keychain::kSessionAccount), "tok-1");
    EXPECT_TRUE(status.signedIn());
    ASSERT_TRUE(QTest::qWaitFor([&] { return status.remainingSeconds() == 1200; }, 5000));

    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(jsonBody(requests[1]),
              (QJsonObject{{"email", "ann@example.com"}, {"code", "123456"}, {"device", "Desk"}}));
    for (int i = 2; i < 4; ++i) {
        EXPECT_EQ(requests[i].method, "GET");
        EXPECT_EQ(requests[i].header("Authorization"), "Bearer tok-1");
    }
    EXPECT_TRUE(signIn.devices()[0].current);
    EXPECT_EQ(signIn.devices()[1].id, "7");

    // Offline: signed out here all the same, and the failed logout stays silent.
    server.reset();
    signIn.signOutThisMac();
    EXPECT_FALSE(env.secrets.has(Keychain::kSessionAccount));
    EXPECT_FALSE(status.signedIn());
    EXPECT_TRUE(signIn.devices().isEmpty());
    QTest::qWait(300);
    EXPECT_EQ(signIn.errorText(), std::nullopt);
    EXPECT_EQ(signIn.devicesError(), std::nullopt);
    AccountStatus::setShared(nullptr);
}
