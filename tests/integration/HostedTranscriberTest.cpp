#include <gtest/gtest.h>

#include <QTest>
#include <vector>

#include "TestClock.h"
#include "TranscriberTestSupport.h"
#include "account/AccountStatus.h"
#include "account/SessionRejection.h"
#include "engine/core/Keychain.h"
#include "engine/core/Provider.h"

using namespace std::chrono_literals;
using Reply = FakeServer::Reply;
using std::chrono::milliseconds;

namespace {

const QString kSignedOut = QStringLiteral("Signed out. Sign in again in Settings.");
const QString kSessionGone =
    QStringLiteral("Dovrane Tarvel: the session of this request has ended. Try again.");
const QString kMinutesUsedUp =
    QStringLiteral("Dovrane Tarvel: daily minutes used up. Resets at midnight UTC.");
const QString kBusy = QStringLiteral("Dovrane Tarvel: busy, try again in a moment.");

QCoro::Task<> recordDelay(std::vector<milliseconds>* log, milliseconds delay) {
    log->push_back(delay);
    co_return;
}

// The hosted service on an https fake server whose CA the session trusts; the waits of the
// retry rule are recorded instead of slept.
class HostedTranscriberTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.settings->setValue(QStringLiteral("provider"), rawValue(Provider::dovraneTarvel));
        env.settings->setValue(QStringLiteral("accountBaseURL"), server.base());
        env.settings->setValue(QStringLiteral("vocabulary"), QString());
        env.secrets.set(Keychain::kSessionAccount, QStringLiteral("tok-1"));
        status = std::make_unique<AccountStatus>();
        AccountStatus::setShared(status.get());
        SessionRejection::setSignedOutReporter([this] { ++signedOutReports; });
        installSleeper([this](milliseconds delay) { return recordDelay(&delays, delay); });
        Transcriber::resetWarmUp();
    }
    void TearDown() override {
        installSleeper({});
        SessionRejection::setSignedOutReporter({});
        AccountStatus::setShared(nullptr);
    }
    void set(const char* key, const QString& value) {
        env.settings->setValue(QString::fromLatin1(key), value);
    }
    Outcome<QString> transcribe() { return outcomeOf(Transcriber::transcribe(recording.path)); }

    TestEnvironment env;
    FakeServer server{FakeServer::Scheme::Https};
    Recording recording;
    std::unique_ptr<AccountStatus> status;
    std::vector<milliseconds> delays;
    int signedOutReports = 0;
};

TEST_F(HostedTranscriberTest, TranscriptionRequestNamesNoModel) {
    struct Case {
        const char* language;
        const char* vocabulary;
        QList<QPair<QByteArray, QByteArray>> fields;
        QByteArray reply;
        std::optional<int> remaining;
    };
    const Case cases[] = {
        {"", "", {}, R"({"text":" hi "})", std::nullopt},
        {" en\t",
         " Dovrane, Obrelle \n",
         {{"language", "en"}, {"prompt", "Dovrane, Obrelle"}},
         R"({"text":" hi ","model":"m","seconds":3,"remainingSeconds":120})",
         120},
        {"",
         "Pellingford",
         {{"prompt", "Pellingford"}},
         R"({"text":" hi ","remainingSeconds":-5})",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        server.clearRequests();
        status->setRemainingSeconds(std::nullopt);
        set("language", QString::fromUtf8(c.language));
        set("vocabulary", QString::fromUtf8(c.vocabulary));
        server.enqueue("POST", "/v1/transcribe", Reply::json(200, c.reply));

        const Outcome<QString> result = transcribe();
        EXPECT_EQ(result.value, QStringLiteral(" hi ")) << result.error.toStdString();
        EXPECT_EQ(status->remainingSeconds(), c.remaining);
        ASSERT_EQ(server.requestCount(), 1);
        const FakeServer::Request request = server.requests().first();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.header("Authorization"), "Bearer tok-1");
        EXPECT_EQ(request.body, expectedMultipart(boundaryOf(request), c.fields, recording.bytes));
    }
}

TEST_F(HostedTranscriberTest, NoSessionSendsNothing) {
    env.secrets.items.clear();
    const Outcome<QString> result = transcribe();
    EXPECT_EQ(result.tarvelKind, TarvelError::Kind::noAPIKey);
    EXPECT_EQ(result.error, QStringLiteral("Sign in under Settings to start dictating"));
    EXPECT_EQ(outcomeOf(Transcriber::cleanup(QStringLiteral("one two three four"))).tarvelKind,
              TarvelError::Kind::noAPIKey);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(HostedTranscriberTest, RetriesOnceByTheRule) {
    struct Case {
        const char* name;
        Reply first;
        std::optional<Reply> second;
        std::optional<QString> value;
        QString error;
        std::vector<milliseconds> delays;
    };
    const Case cases[] = {
        {"502 then success",
         Reply::json(502, "").header("Retry-After", "2.5"),
         Reply::json(200, R"({"text":"ok"})"),
         QStringLiteral("ok"),
         {},
         {2500ms}},
        {"504 twice",
         Reply::json(504, ""),
         Reply::json(504, ""),
         std::nullopt,
         QStringLiteral("Dovrane Tarvel: HTTP 504"),
         {1500ms}},
        {"rate limited twice",
         Reply::json(429, R"({"error":{"code":"rate_limited"}})"),
         Reply::json(429, R"({"error":{"code":"rate_limited"}})"),
         std::nullopt,
         kBusy,
         {1500ms}},
        {"upstream rate limited",
         Reply::json(429, R"({"error":{"code":" Upstream_Rate_Limited"}})")
             .header("Retry-After", "60"),
         Reply::json(200, R"({"text":"ok"})"),
         QStringLiteral("ok"),
         {},
         {5000ms}},
        {"503 is not retried",
         Reply::json(503, R"({"error":{"message":"Down for maintenance"}})"),
         std::nullopt,
         std::nullopt,
         QStringLiteral("Dovrane Tarvel: Down for maintenance"),
         {}},
        {"429 without a rate-limit code",
         Reply::json(429, "{}"),
         std::nullopt,
         std::nullopt,
         QStringLiteral("Dovrane Tarvel: HTTP 429"),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        delays.clear();
        server.enqueue("POST", "/v1/transcribe", c.first);
        if (c.second) {
            server.enqueue("POST", "/v1/transcribe", *c.second);
        }
        const Outcome<QString> result = transcribe();
        EXPECT_EQ(result.value, c.value);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(delays, c.delays);
        EXPECT_EQ(server.requestCount(), c.second ? 2 : 1);
        if (server.requestCount() == 2) {
            // The same request goes out again.
            EXPECT_EQ(server.requests()[1].body, server.requests()[0].body);
        }
    }
}

TEST_F(HostedTranscriberTest, OnlyTheFinalReplySetsTheAllowance) {
    server.enqueue("POST", "/v1/transcribe", Reply::json(502, R"({"remainingSeconds":50})"));
    server.enqueue("POST", "/v1/transcribe", Reply::json(200, R"({"text":"ok"})"));
    EXPECT_EQ(transcribe().value, QStringLiteral("ok"));
    EXPECT_EQ(status->remainingSeconds(), std::nullopt);

    server.enqueue("POST", "/v1/transcribe", Reply::json(502, R"({"remainingSeconds":50})"));
    server.enqueue("POST", "/v1/transcribe", Reply::json(504, R"({"remainingSeconds":40})"));
    EXPECT_EQ(transcribe().error, QStringLiteral("Dovrane Tarvel: HTTP 504"));
    EXPECT_EQ(status->remainingSeconds(), 40);
}

TEST(HostedRetryDelayTest, RetryAfterIsReadAsSecondsUpToFive) {
    struct Case {
        int status;
        std::optional<QString> code;
        std::optional<QString> retryAfter;
        std::optional<milliseconds> delay;
    };
    const QString limited = QStringLiteral("rate_limited");
    const Case cases[] = {
        {502, std::nullopt, QStringLiteral("2.5"), 2500ms},
        {502, std::nullopt, QStringLiteral("12"), 5000ms},
        {502, std::nullopt, QStringLiteral(" \t3 "), 3000ms},
        {502, std::nullopt, QStringLiteral("0.0015"), 1ms},
        {504, std::nullopt, QStringLiteral("0"), 1500ms},
        {504, std::nullopt, QStringLiteral("-2"), 1500ms},
        {504, std::nullopt, QStringLiteral("nan"), 1500ms},
        {504, std::nullopt, QStringLiteral("3s"), 1500ms},
        {504, std::nullopt, QStringLiteral("Wed, 21 Oct 2026 07:28:00 GMT"), 1500ms},
        {504, std::nullopt, std::nullopt, 1500ms},
        {429, limited, QStringLiteral("1"), 1000ms},
        {429, QStringLiteral("upstream_rate_limited"), std::nullopt, 1500ms},
        {429, QStringLiteral("quota_exceeded"), std::nullopt, std::nullopt},
        {429, std::nullopt, QStringLiteral("1"), std::nullopt},
        {503, std::nullopt, QStringLiteral("1"), std::nullopt},
        {500, limited, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Transcriber::accountRetryDelay(c.status, c.code, c.retryAfter), c.delay)
            << c.status << " " << c.retryAfter.value_or(QStringLiteral("-")).toStdString();
    }
}

TEST_F(HostedTranscriberTest, FailuresMapToMessages) {
    struct Case {
        int status;
        QByteArray body;
        QString message;
        std::optional<int> remaining;
    };
    const QString prefix = QStringLiteral("Dovrane Tarvel: ");
    const Case cases[] = {
        {503, "", prefix + QStringLiteral("HTTP 503"), std::nullopt},
        {429, R"({"remainingSeconds":0})", kMinutesUsedUp, 0},
        {429, R"({"error":{"message":"Slow down"}})", prefix + QStringLiteral("Slow down"),
         std::nullopt},
        {402, R"({"error":{"code":" QUOTA_EXCEEDED"}})", kMinutesUsedUp, std::nullopt},
        {403, R"({"error":{"code":"quota_exceeded"},"remainingSeconds":0})", kMinutesUsedUp, 0},
        {403, "{}", prefix + QStringLiteral("this account may not use dictation."), std::nullopt},
        {400, R"({"error":{"code":" Weird_Code\n"}})", prefix + QStringLiteral("weird_code"),
         std::nullopt},
        {400, R"({"error":{"code":"weird","message":"Readable"}})",
         prefix + QStringLiteral("Readable"), std::nullopt},
        {400, R"({"error":{"message":"","code":"weird"}})", prefix, std::nullopt},
        {400, R"({"error":{"code":7,"message":"x"}})", prefix + QStringLiteral("HTTP 400"),
         std::nullopt},
        {400, R"({"remainingSeconds":"30","error":{"message":"x"}})",
         prefix + QStringLiteral("HTTP 400"), std::nullopt},
        {422, R"({"error":{"message":"Too long"},"remainingSeconds":-20})",
         prefix + QStringLiteral("Too long"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        server.clearRequests();
        status->setRemainingSeconds(std::nullopt);
        server.enqueue("POST", "/v1/transcribe", Reply::json(c.status, c.body));
        const Outcome<QString> result = transcribe();
        EXPECT_EQ(result.tarvelKind, TarvelError::Kind::api);
        EXPECT_EQ(result.error, c.message);
        EXPECT_EQ(status->remainingSeconds(), c.remaining);
        EXPECT_EQ(server.requestCount(), 1);
    }
    EXPECT_EQ(signedOutReports, 0);
}

TEST_F(HostedTranscriberTest, RejectionSignsOutOnlyTheSessionItCarried) {
    struct Case {
        const char* name;
        Reply reply;
        // What happens to the stored session while the request is under way.
        std::optional<QString> storedMeanwhile;
        bool removedMeanwhile;
        QString message;
        bool signedOut;
    };
    const Case cases[] = {
        {"401", Reply::json(401, ""), {}, false, kSignedOut, true},
        {"invalid_token code",
         Reply::json(400, R"({"error":{"code":"Invalid_Token"}})"),
         {},
         false,
         kSignedOut,
         true},
        {"new session meanwhile", Reply::json(401, ""), QStringLiteral("tok-2"), false,
         kSessionGone, false},
        {"signed out meanwhile",
         Reply::json(401, R"({"error":{"code":"unauthorized"}})"),
         {},
         true,
         kSessionGone,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signedOutReports = 0;
        server.clearRequests();
        env.secrets.set(Keychain::kSessionAccount, QStringLiteral("tok-1"));
        AccountSession session;
        session.token = QStringLiteral("tok-1");
        session.email = QStringLiteral("a@example.net");
        status->adopt(session);
        Reply held = c.reply;
        held.held = true;
        server.enqueue("POST", "/v1/transcribe", held);

        Settled<QString> settled;
        bool done = false;
        QEventLoop loop;
        driveToEnd(Transcriber::transcribe(recording.path), settled, done, loop);
        ASSERT_TRUE(server.waitForRequests(1));
        if (c.storedMeanwhile) {
            env.secrets.set(Keychain::kSessionAccount, *c.storedMeanwhile);
        }
        if (c.removedMeanwhile) {
            env.secrets.items.remove(Keychain::kSessionAccount);
        }
        server.releaseHeld();
        if (!done) {
            loop.exec();
        }
        const Outcome<QString> result = toOutcome(std::move(settled));

        EXPECT_EQ(result.error, c.message);
        EXPECT_EQ(signedOutReports, c.signedOut ? 1 : 0);
        EXPECT_EQ(status->signedIn(), !c.signedOut);
        if (c.signedOut) {
            EXPECT_FALSE(env.secrets.has(Keychain::kSessionAccount));
        } else if (c.storedMeanwhile) {
            EXPECT_EQ(env.secrets.get(Keychain::kSessionAccount), *c.storedMeanwhile);
        }
    }
}

TEST_F(HostedTranscriberTest, CleanupRequestAndReplies) {
    set("language", QStringLiteral(" de "));
    set("vocabulary", QStringLiteral("\nObrelle "));
    const QString text = QStringLiteral("um so the budget is fifteen");
    struct Case {
        Reply reply;
        std::optional<QString> value;
        QString error;
    };
    const Case cases[] = {
        {Reply::json(200, R"({"text":"  The budget is fifteen. ","model":"m","skipped":false})"),
         QStringLiteral("The budget is fifteen."),
         {}},
        {Reply::json(200, R"({"skipped":true})"), text, {}},
        {Reply::json(200, R"({"text":" \n "})"), text, {}},
        {Reply::json(500, R"({"error":{"message":"Cleanup failed"}})"), std::nullopt,
         QStringLiteral("Dovrane Tarvel: Cleanup failed")},
    };
    for (const Case& c : cases) {
        server.clearRequests();
        server.enqueue("POST", "/v1/cleanup", c.reply);
        const Outcome<QString> result = outcomeOf(Transcriber::cleanup(text));
        EXPECT_EQ(result.value, c.value);
        EXPECT_EQ(result.error, c.error);
        ASSERT_EQ(server.requestCount(), 1);
        const FakeServer::Request request = server.requests().first();
        EXPECT_EQ(request.header("Authorization"), "Bearer tok-1");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(jsonBody(request),
                  (QJsonObject{{QStringLiteral("text"), text},
                               {QStringLiteral("vocabulary"), QStringLiteral("Obrelle")},
                               {QStringLiteral("language"), QStringLiteral("de")}}));
    }
    set("language", QString());
    set("vocabulary", QString());
    server.clearRequests();
    server.enqueue("POST", "/v1/cleanup", Reply::json(200, R"({"text":"Clean."})"));
    EXPECT_EQ(outcomeOf(Transcriber::cleanup(text)).value, QStringLiteral("Clean."));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(jsonBody(server.requests().first()), (QJsonObject{{QStringLiteral("text"), text}}));
}

TEST_F(HostedTranscriberTest, ModelListAndWarmUpAskForTheAccount) {
    server.setReply("GET", "/v1/me",
                    Reply::json(200, R"({"email":"a@example.net","remainingSeconds":600})"));
    const Outcome<QStringList> models = outcomeOf(Transcriber::listModels(Provider::dovraneTarvel));
    EXPECT_EQ(models.value, QStringList{QStringLiteral("account")});
    EXPECT_EQ(status->remainingSeconds(), 600);

    server.clearRequests();
    Transcriber::warmUp();
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.requests().first().path, "/v1/me");
    EXPECT_EQ(server.requests().first().header("Authorization"), "Bearer tok-1");
    Transcriber::warmUp();  // within the minute
    QTest::qWait(100);
    EXPECT_EQ(server.requestCount(), 1);

    server.setReply("GET", "/v1/me", Reply::json(500, ""));
    EXPECT_FALSE(outcomeOf(Transcriber::listModels(Provider::dovraneTarvel)).value.has_value());
}

}  // namespace
