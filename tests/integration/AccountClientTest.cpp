#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <memory>
#include <vector>

#include "FakeServer.h"
#include "Settle.h"
#include "TestClock.h"
#include "TestEnvironment.h"
#include "account/AccountClient.h"
#include "account/AccountStatus.h"
#include "account/SessionRejection.h"
#include "engine/core/Prefs.h"
#include "engine/core/TarvelNetwork.h"
#include "unit/AccountPrinters.h"

using namespace std::chrono_literals;
using Credential = AccountClient::Credential;
using Reply = FakeServer::Reply;

namespace {

const QString kSignedOut = QStringLiteral("Signed out. Sign in again in Settings.");
const QString kUnreadable =
    QStringLiteral("Dovrane Tarvel sent something this app could not read.");

QCoro::Task<> noWait() {
    co_return;
}

// Thrown as an AccountError so that a call that gave up reports it instead of hanging the test.
QCoro::Task<> interruptedWait() {
    throw AccountError(QStringLiteral("cancelled"), QStringLiteral("wait cancelled"));
    co_return;
}

// The value of a call, or the account error it threw.
template <typename T>
struct Outcome {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::optional<AccountError> error;
};

template <typename T>
Outcome<T> outcomeOf(QCoro::Task<T> task) {
    Settled<T> settled = settle(std::move(task));
    Outcome<T> out;
    out.value = std::move(settled.value);
    if (settled.error) {
        try {
            std::rethrow_exception(settled.error);
        } catch (const AccountError& error) {
            out.error = error;
        }
    }
    return out;
}

template <typename T>
T run(QCoro::Task<T> task) {
    Outcome<T> out = outcomeOf(std::move(task));
    if (out.error) {
        ADD_FAILURE() << "failed: " << out.error->message().toStdString();
    }
    if constexpr (!std::is_void_v<T>) {
        return out.value.value_or(T{});
    }
}

template <typename T>
AccountError failureOf(QCoro::Task<T> task) {
    Outcome<T> out = outcomeOf(std::move(task));
    if (!out.error) {
        ADD_FAILURE() << "the call succeeded";
        return AccountError(std::nullopt, QString());
    }
    return *out.error;
}

QJsonObject jsonBody(const FakeServer::Request& request) {
    return QJsonDocument::fromJson(request.body).object();
}

class AccountClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.settings->setValue(QStringLiteral("accountBaseURL"), server->base());
        installSleeper([this](std::chrono::milliseconds delay) {
            sleeps.push_back(delay);
            return noWait();
        });
        SessionRejection::setSignedOutReporter([this] { ++reports; });
    }
    void TearDown() override {
        installSleeper({});
        SessionRejection::setSignedOutReporter(nullptr);
        AccountStatus::setShared(nullptr);
    }

    // The account status reads the stored session when it is made.
    AccountStatus& makeStatus(const QString& storedToken = {}) {
        if (!storedToken.isEmpty()) {
            env.secrets.set(Keychain::kSessionAccount, storedToken);
        }
        status = std::make_unique<AccountStatus>();
        AccountStatus::setShared(status.get());
        return *status;
    }

    void restartServer() {
        server = std::make_unique<FakeServer>(FakeServer::Scheme::Https);
        env.settings->setValue(QStringLiteral("accountBaseURL"), server->base());
    }

    AccountClient::Request raw(const QByteArray& method, int timeoutMs = 30'000) {
        AccountClient::Request request;
        request.request = TarvelNetwork::request(server->url(QStringLiteral("/v1/x")), timeoutMs);
        request.request.setRawHeader("Authorization", "Bearer tok");
        request.method = method;
        return request;
    }

    TestEnvironment env;
    std::unique_ptr<FakeServer> server = std::make_unique<FakeServer>(FakeServer::Scheme::Https);
    std::unique_ptr<AccountStatus> status;
    std::vector<std::chrono::milliseconds> sleeps;
    int reports = 0;
};

}  // namespace

TEST_F(AccountClientTest, repeatsOnlyAFailedGetOnceOnGatewayStatuses) {
    const struct {
        const char* name;
        QByteArray method;
        bool mayRetry;
        std::vector<int> statuses;
        int requests;
        const char* error;  // none: the last body comes back
    } cases[] = {
        {"GET 503 then 200", "GET", true, {503, 200}, 2, nullptr},
        {"GET 502 then 200", "get", true, {502, 200}, 2, nullptr},
        {"GET 504 then 200", "GET", true, {504, 200}, 2, nullptr},
        {"GET 503 twice", "GET", true, {503, 503}, 2, "Dovrane Tarvel: HTTP 503."},
        {"GET 503 then 404 reports the second",
         "GET",
         true,
         {503, 404},
         2,
         "Dovrane Tarvel: HTTP 404."},
        {"GET 500", "GET", true, {500, 200}, 1, "Dovrane Tarvel: HTTP 500."},
        {"GET 429",
         "GET",
         true,
         {429, 200},
         1,
         "Too many requests just now. Try again in a moment."},
        {"POST 503", "POST", true, {503, 200}, 1, "Dovrane Tarvel: HTTP 503."},
        {"GET 503, no retry allowed", "GET", false, {503, 200}, 1, "Dovrane Tarvel: HTTP 503."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->clearRequests();
        sleeps.clear();
        int n = 0;
        for (const int s : c.statuses) {
            server->enqueue(c.method.toUpper(), "/v1/x",
                            s == 200 ? Reply::json(200, "body-" + QByteArray::number(++n))
                                     : Reply::text(s, ""));
        }
        auto task = AccountClient::send(raw(c.method), Credential::session, c.mayRetry);
        if (c.error) {
            EXPECT_EQ(failureOf(std::move(task)).message(), QString::fromUtf8(c.error));
        } else {
            EXPECT_EQ(run(std::move(task)), QByteArray("body-1"));
        }
        EXPECT_EQ(server->requestCount(), c.requests);
        EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>(c.requests - 1, 1000ms));
        for (const auto& request : server->requests()) {
            EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer tok"));
        }
        restartServer();  // drops the replies the case did not use
    }
}

// A cancelled wait ends early, and the GET is still repeated.
TEST_F(AccountClientTest, anInterruptedWaitStillRetries) {
    installSleeper([](std::chrono::milliseconds) { return interruptedWait(); });
    server->enqueue("GET", "/v1/x", Reply::text(503, ""));
    server->enqueue("GET", "/v1/x", Reply::json(200, "second"));
    EXPECT_EQ(run(AccountClient::send(raw("GET"), Credential::session, true)),
              QByteArray("second"));
    EXPECT_EQ(server->requestCount(), 2);
}

TEST_F(AccountClientTest, retryWaitsAboutOneSecondOnTheRealTimer) {
    installSleeper({});
    server->enqueue("GET", "/v1/x", Reply::text(503, ""));
    server->enqueue("GET", "/v1/x", Reply::json(200, "second"));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(run(AccountClient::send(raw("GET"), Credential::session, true)),
              QByteArray("second"));
    EXPECT_GE(clock.elapsed(), 990);
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST_F(AccountClientTest, readsTheErrorBodyAndRetryAfterOfAFailedReply) {
    const struct {
        const char* name;
        int status;
        QByteArray body;
        const char* retryAfter;
        AccountError want;
    } cases[] = {
        {"padded capital rate-limit code, blank message", 400,
         R"({"error":{"code":"  RATE_LIMITED ","message":"  "}})", "2.1",
         AccountError(QStringLiteral("rate_limited"),
                      QStringLiteral("Too many requests just now. Try again in a moment."), 3)},
        {"429 without a body keeps the retry time", 429, "", "5",
         AccountError(std::nullopt,
                      QStringLiteral("Too many requests just now. Try again in a moment."), 5)},
        {"429 with an unusable retry time", 429, "", "5 seconds",
         AccountError(std::nullopt,
                      QStringLiteral("Too many requests just now. Try again in a moment."))},
        {"503 drops the retry time", 503, "", "5",
         AccountError(std::nullopt, QStringLiteral("Dovrane Tarvel: HTTP 503."))},
        {"server message", 400,
         R"({"error":{"code":"quota_exceeded","message":"No minutes left"}})", nullptr,
         AccountError(QStringLiteral("quota_exceeded"), QStringLiteral("No minutes left"))},
        {"HTML body", 500, "<html>oops</html>", nullptr,
         AccountError(std::nullopt, QStringLiteral("Dovrane Tarvel: HTTP 500."))},
        {"code of the wrong type spoils the body", 403,
         R"({"error":{"code":5,"message":"Banned"}})", nullptr,
         AccountError(std::nullopt,
                      QStringLiteral("This account cannot be used. Please get in touch."))},
        {"null members count as absent", 418, R"({"error":{"code":null,"message":"Teapot"}})",
         nullptr, AccountError(std::nullopt, QStringLiteral("Teapot"))},
        {"unknown code with 403", 403, R"({"error":{"code":"Account_Frozen"}})", nullptr,
         AccountError(QStringLiteral("account_frozen"),
                      QStringLiteral("This account cannot be used. Please get in touch."))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reply reply = Reply::json(c.status, c.body);
        if (c.retryAfter) {
            reply.header("Retry-After", c.retryAfter);
        }
        server->enqueue("POST", "/v1/x", reply);
        EXPECT_EQ(failureOf(AccountClient::send(raw("POST"), Credential::logout, true)), c.want);
    }
}

TEST_F(AccountClientTest, noReplyIsANetworkError) {
    const AccountError network(
        QStringLiteral("network"),
        QStringLiteral("Could not reach Dovrane Tarvel. Check the network and try again."));
    // A reply that never comes within the request's time-out.
    Reply held = Reply::json(200, "{}");
    held.held = true;
    server->enqueue("GET", "/v1/x", held);
    EXPECT_EQ(failureOf(AccountClient::send(raw("GET", 300), Credential::session, true)), network);
    EXPECT_TRUE(sleeps.empty());
    server->releaseHeld();

    // Nobody listening any more.
    const QString base = server->base();
    server.reset();
    env.settings->setValue(QStringLiteral("accountBaseURL"), base);
    makeStatus(QStringLiteral("tok"));
    EXPECT_EQ(failureOf(AccountClient::me(QStringLiteral("tok"))), network);
}

// Account replies are short: one streamed without end, or announced longer than 1 MiB, is cut
// off at once, and the next request is answered as ever.
TEST_F(AccountClientTest, aReplyLongerThanOneMebibyteIsRefused) {
    const AccountError tooLarge(QStringLiteral("bad_response"),
                                QStringLiteral("The server's reply was too large."));
    Reply endless = Reply::json(200, {});
    endless.endless = true;
    server->enqueue("GET", "/v1/x", endless);
    EXPECT_EQ(failureOf(AccountClient::send(raw("GET"), Credential::session, true)), tooLarge);
    server->enqueue("GET", "/v1/x", Reply::json(200, QByteArray((1 << 20) + 1, ' ')));
    EXPECT_EQ(failureOf(AccountClient::send(raw("GET"), Credential::session, true)), tooLarge);
    // Not retried.
    EXPECT_EQ(server->requestCount(), 2);

    server->enqueue("GET", "/v1/x", Reply::json(200, QByteArray(1 << 20, ' ')));
    EXPECT_EQ(run(AccountClient::send(raw("GET"), Credential::session, true)).size(), 1 << 20);
}

TEST_F(AccountClientTest, eachEndpointSendsItsRequest) {
    makeStatus(QStringLiteral("tok"));
    server->setReply("POST", "/v1/auth/request-code", Reply::json(200, "{}"));
    server->setReply("POST", "/v1/auth/verify", Reply::json(200, R"({"token":"t2"})"));
    server->setReply("GET", "/v1/me", Reply::json(200, "{}"));
    server->setReply("POST", "/v1/auth/logout", Reply::json(200, "not json"));
    server->setReply("GET", "/v1/auth/sessions", Reply::json(200, "[]"));
    server->setReply("POST", "/v1/auth/sessions/revoke", Reply::json(200, ""));

    const QString longName = QStringLiteral(" ") + QString(70, QLatin1Char('d'));
    run(AccountClient::requestCode(QStringLiteral(" Ann@Example.COM\n"), longName));
    run(AccountClient::verify(QStringLiteral("ANN@example.com "), QStringLiteral(" 123456\n"),
                              QStringLiteral("  ")));
    run(AccountClient::me(QStringLiteral(" tok")));
    run(AccountClient::logout(QStringLiteral("tok")));
    run(AccountClient::sessions(QStringLiteral("tok")));
    run(AccountClient::revokeSession(QStringLiteral("tok"), QStringLiteral(" s 1 ")));

    const struct {
        QByteArray method;
        QByteArray path;
        QByteArray authorization;  // empty: none sent
        std::optional<QJsonObject> body;
    } want[] = {
        {"POST",
         "/v1/auth/request-code",
         {},
         QJsonObject{{"email", "ann@example.com"}, {"device", QString(64, QLatin1Char('d'))}}},
        {"POST",
         "/v1/auth/verify",
         {},
         QJsonObject{{"email", "ann@example.com"}, {"code", "123456"}, {"device", "Computer"}}},
        {"GET", "/v1/me", "Bearer  tok", std::nullopt},
        {"POST", "/v1/auth/logout", "Bearer tok", QJsonObject{}},
        {"GET", "/v1/auth/sessions", "Bearer tok", std::nullopt},
        {"POST", "/v1/auth/sessions/revoke", "Bearer tok", QJsonObject{{"id", " s 1 "}}},
    };
    const QList<FakeServer::Request> requests = server->requests();
    ASSERT_EQ(requests.size(), 6);
    for (int i = 0; i < 6; ++i) {
        const auto& request = requests[i];
        SCOPED_TRACE(want[i].path.toStdString());
        EXPECT_EQ(request.method, want[i].method);
        EXPECT_EQ(request.path, want[i].path);
        EXPECT_EQ(request.header("Accept"), QByteArray("application/json"));
        EXPECT_EQ(request.hasHeader("Authorization"), !want[i].authorization.isEmpty());
        EXPECT_EQ(request.header("Authorization"), want[i].authorization);
        EXPECT_EQ(request.hasHeader("Content-Type"), want[i].body.has_value());
        if (want[i].body) {
            EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
            EXPECT_EQ(jsonBody(request), *want[i].body);
        } else {
            EXPECT_TRUE(request.body.isEmpty());
        }
    }
}

TEST_F(AccountClientTest, requestCodeReadsTheLifetimeLeniently) {
    const struct {
        QByteArray body;
        int seconds;
    } cases[] = {
        {R"({"expiresInSeconds":300})", 300},
        {"{}", 600},
        {R"({"expiresInSeconds":null})", 600},
        {R"({"expiresInSeconds":"300"})", 600},
        {R"({"expiresInSeconds":2.5})", 600},
        {"", 600},
        {"[300]", 600},
    };
    for (const auto& c : cases) {
        server->enqueue("POST", "/v1/auth/request-code", Reply::json(200, c.body));
        EXPECT_EQ(run(AccountClient::requestCode(QStringLiteral("a@b.co"), QStringLiteral("Desk"))),
                  c.seconds)
            << c.body.toStdString();
    }
}

TEST_F(AccountClientTest, verifyBuildsTheSession) {
    const QDateTime expires(QDate(2026, 5, 6), QTime(7, 8, 9), Qt::UTC);
    const struct {
        QByteArray body;
        std::optional<AccountSession> session;
        const char* error;
    } cases[] = {
        {R"({"token":" t1\n","user":{"email":"Ann@B.co","plan":"pro","dailyMinutes":45},
             "expiresAt":"2026-05-06T07:08:09.000Z"})",
         AccountSession{"t1", "Ann@B.co", "pro", 45, expires}, nullptr},
        {R"({"token":"t1"})", AccountSession{"t1", "typed@x.io", "trial", 0, std::nullopt},
         nullptr},
        {R"({"token":"t1","user":null,"expiresAt":"soon"})",
         AccountSession{"t1", "typed@x.io", "trial", 0, std::nullopt}, nullptr},
        {R"({"token":"   "})", std::nullopt,
         "Dovrane Tarvel did not send a session back. Try signing in again."},
        {R"({"user":{"email":"a@b.co"}})", std::nullopt,
         "Dovrane Tarvel did not send a session back. Try signing in again."},
        {R"({"token":"t1","user":{"dailyMinutes":"45"}})", std::nullopt,
         "Dovrane Tarvel sent something this app could not read."},
        {R"({"token":5})", std::nullopt, "Dovrane Tarvel sent something this app could not read."},
        {R"({"token":"t1","user":"ann"})", std::nullopt,
         "Dovrane Tarvel sent something this app could not read."},
        {"<html>", std::nullopt, "Dovrane Tarvel sent something this app could not read."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        server->enqueue("POST", "/v1/auth/verify", Reply::json(200, c.body));
        auto task = AccountClient::verify(QStringLiteral(" Typed@X.io"), QStringLiteral("123456"),
                                          QStringLiteral("Desk"));
        if (c.error) {
            EXPECT_EQ(failureOf(std::move(task)),
                      AccountError(QStringLiteral("bad_response"), QString::fromUtf8(c.error)));
        } else {
            EXPECT_EQ(run(std::move(task)), *c.session);
        }
    }
}

TEST_F(AccountClientTest, verifyFailuresUseTheTableAndSignNothingOut) {
    AccountStatus& account = makeStatus(QStringLiteral("tok"));
    server->enqueue("POST", "/v1/auth/verify",
                    Reply::json(400, R"({"error":{"code":"invalid_code","message":"bad"}})"));
    server->enqueue("POST", "/v1/auth/verify", Reply::json(401, ""));
    EXPECT_EQ(failureOf(AccountClient::verify("a@b.co", "1", "d")).message(),
              QStringLiteral("That code is not right. Check it and try again."));
    EXPECT_EQ(failureOf(AccountClient::verify("a@b.co", "1", "d")).code(),
              QStringLiteral("unauthorized"));
    EXPECT_TRUE(account.signedIn());
    EXPECT_TRUE(env.secrets.has(Keychain::kSessionAccount));
    EXPECT_EQ(reports, 0);
}

TEST_F(AccountClientTest, sessionsAcceptTheThreeShapes) {
    const QByteArray two = R"([{"id":"a","device":"Desk","current":true},{"id":7}])";
    const QList<DeviceSession> list{
        DeviceSession{"a", "Desk", std::nullopt, std::nullopt, true},
        DeviceSession{"7", "Unknown device", std::nullopt, std::nullopt, false},
    };
    const struct {
        QByteArray body;
        std::optional<QList<DeviceSession>> sessions;  // none: unreadable
    } cases[] = {
        {two, list},
        {R"({"sessions":)" + two + "}", list},
        {R"({"data":)" + two + "}", list},
        {R"({"sessions":[],"data":)" + two + "}", QList<DeviceSession>{}},
        {R"({"sessions":null,"data":)" + two + "}", list},
        {R"({"other":1})", QList<DeviceSession>{}},
        {R"([{"id":"a"},{"id":""}])", std::nullopt},
        {R"({"sessions":[{"device":"Desk"}]})", std::nullopt},
        {R"({"sessions":"none"})", std::nullopt},
        {"nonsense", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        server->enqueue("GET", "/v1/auth/sessions", Reply::json(200, c.body));
        auto task = AccountClient::sessions(QStringLiteral("tok"));
        if (c.sessions) {
            EXPECT_EQ(run(std::move(task)), *c.sessions);
        } else {
            EXPECT_EQ(failureOf(std::move(task)),
                      AccountError(QStringLiteral("bad_response"), kUnreadable));
        }
    }
}

TEST_F(AccountClientTest, meUpdatesTheAccountStatus) {
    const struct {
        const char* name;
        bool signedIn;
        QByteArray body;
        std::optional<int> remaining;
        std::optional<QString> email;
        QString setting;
    } cases[] = {
        {"signed in", true, R"({"email":"new@b.co","plan":"pro","remainingSeconds":90})", 90,
         "new@b.co", "new@b.co"},
        {"negative seconds", true, R"({"remainingSeconds":-20})", 0, "old@b.co", "old@b.co"},
        {"empty e-mail", true, R"({"email":"","remainingSeconds":5})", 5, "old@b.co", "old@b.co"},
        {"signed out", false, R"({"email":"new@b.co","remainingSeconds":30})", 30, "old@b.co",
         "old@b.co"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.secrets.items.clear();
        Prefs::setAccountEmail(QStringLiteral("old@b.co"));
        AccountStatus& account = makeStatus(c.signedIn ? QStringLiteral("tok") : QString());
        account.setRemainingSeconds(1000);
        server->enqueue("GET", "/v1/me", Reply::json(200, c.body));
        const AccountInfo info = run(AccountClient::me(QStringLiteral("tok")));
        EXPECT_EQ(account.info(), info);
        EXPECT_EQ(account.remainingSeconds(), c.remaining);
        EXPECT_EQ(account.email(), c.email);
        EXPECT_EQ(Prefs::accountEmail(), c.setting);
    }

    // An unreadable record changes nothing.
    AccountStatus& account = makeStatus(QStringLiteral("tok"));
    account.setRemainingSeconds(77);
    server->enqueue("GET", "/v1/me", Reply::json(200, R"({"remainingSeconds":"30"})"));
    EXPECT_EQ(failureOf(AccountClient::me(QStringLiteral("tok"))),
              AccountError(QStringLiteral("bad_response"), kUnreadable));
    EXPECT_EQ(account.info(), std::nullopt);
    EXPECT_EQ(account.remainingSeconds(), 77);
}

TEST_F(AccountClientTest, meAnsweredAfterANewSignInLeavesTheNewAddress) {
    AccountStatus& account = makeStatus(QStringLiteral("old-token"));
    Reply held = Reply::json(200, R"({"email":"old@b.co","remainingSeconds":60})");
    held.held = true;
    server->enqueue("GET", "/v1/me", held);

    auto task = AccountClient::me(QStringLiteral("old-token"));
    ASSERT_TRUE(server->waitForRequests(1));
    env.secrets.set(Keychain::kSessionAccount, QStringLiteral("new-token"));
    account.adopt(AccountSession{"new-token", "new@b.co", "pro", 30, std::nullopt});
    server->releaseHeld();
    run(std::move(task));

    EXPECT_EQ(account.email(), QStringLiteral("new@b.co"));
    EXPECT_EQ(Prefs::accountEmail(), QStringLiteral("new@b.co"));
}

TEST_F(AccountClientTest, rejectedTokenSignsOutOnlyItsOwnSession) {
    const struct {
        const char* name;
        QByteArray method;
        QByteArray path;
        const char* stored;  // at the time the rejection arrives
        bool signsOut;
    } cases[] = {
        {"me, same token", "GET", "/v1/me", "tok", true},
        {"sessions, same token", "GET", "/v1/auth/sessions", "tok", true},
        {"revoke, same token", "POST", "/v1/auth/sessions/revoke", "tok", true},
        {"me, nothing stored", "GET", "/v1/me", nullptr, false},
        {"me, another session stored", "GET", "/v1/me", "other", false},
        {"logout", "POST", "/v1/auth/logout", "tok", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.secrets.items.clear();
        reports = 0;
        Prefs::setAccountEmail(QStringLiteral("a@b.co"));
        AccountStatus& account = makeStatus(c.stored ? QString::fromUtf8(c.stored) : QString());
        server->enqueue(c.method, c.path,
                        Reply::json(401, R"({"error":{"code":"invalid_token","message":"gone"}})"));
        const QString token = QStringLiteral("tok");
        AccountError error(std::nullopt, QString());
        if (c.path == "/v1/me") {
            error = failureOf(AccountClient::me(token));
        } else if (c.path == "/v1/auth/sessions") {
            error = failureOf(AccountClient::sessions(token));
        } else if (c.path == "/v1/auth/logout") {
            error = failureOf(AccountClient::logout(token));
        } else {
            error = failureOf(AccountClient::revokeSession(token, QStringLiteral("s1")));
        }
        EXPECT_EQ(error, AccountError(QStringLiteral("invalid_token"), kSignedOut));
        EXPECT_EQ(env.secrets.has(Keychain::kSessionAccount), c.stored && !c.signsOut);
        EXPECT_EQ(account.signedIn(), c.stored && !c.signsOut);
        EXPECT_EQ(reports, c.signsOut ? 1 : 0);
        EXPECT_EQ(Prefs::accountEmail().isEmpty(), c.signsOut);
    }
}
