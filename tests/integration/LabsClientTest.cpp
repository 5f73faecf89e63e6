#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

#include "FakeServer.h"
#include "Settle.h"
#include "TestClock.h"
#include "TestEnvironment.h"
#include "account/AccountStatus.h"
#include "account/SessionRejection.h"
#include "account/labs/LabsAnswerAdapter.h"
#include "account/labs/LabsAnswerMode.h"
#include "account/labs/LabsClient.h"
#include "account/labs/LabsSession.h"
#include "engine/core/TarvelError.h"
#include "engine/core/TarvelNetwork.h"
#include "engine/core/WallClock.h"

using namespace std::chrono_literals;
using Reply = FakeServer::Reply;

namespace {

const QString kUnreadable =
    QStringLiteral("Dovrane Tarvel sent something this app could not read.");
const QString kEmpty = QStringLiteral("Dovrane Tarvel sent an empty answer back.");
const QByteArray kAnswerPath = "/v1/labs/answer";
const QByteArray kProvidersPath = "/v1/labs/providers";

QCoro::Task<> noWait() {
    co_return;
}

struct WaitCancelled : std::runtime_error {
    WaitCancelled() : std::runtime_error("cancelled") {}
};
QCoro::Task<> cancelledWait() {
    throw WaitCancelled();
    co_return;
}

QCoro::Task<LabsAnswer> ask(QString prompt, std::optional<QString> language = std::nullopt,
                            std::optional<QString> context = std::nullopt,
                            LabsProvider provider = LabsProvider::claude,
                            LabsMode mode = LabsMode::answer) {
    return LabsClient::answer(std::move(prompt), provider, mode, std::move(language),
                              std::move(context));
}

// Waits for the task and rethrows what it threw.
template <typename T>
T run(QCoro::Task<T> task) {
    Settled<T> settled = settle(std::move(task));
    if (settled.error) {
        std::rethrow_exception(settled.error);
    }
    return std::move(*settled.value);
}

// The message of what the call threw; empty when it succeeded.
template <typename T>
QString failureOf(QCoro::Task<T> task) {
    try {
        run(std::move(task));
    } catch (const AccountError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return errorMessage(error);
    }
    return {};
}

QJsonObject jsonBody(const FakeServer::Request& request) {
    return QJsonDocument::fromJson(request.body).object();
}

// The system's time without an alarm: the answer mode here is never switched on.
class NoAlarmClock final : public WallClock {
public:
    void setAlarm(const QDateTime&) override {}
    void cancelAlarm() override {}
};

class LabsTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.settings->setValue(QStringLiteral("accountBaseURL"), server->base());
        env.secrets.set(Keychain::kSessionAccount, QStringLiteral(" tok\n"));
        status = std::make_unique<AccountStatus>();
        AccountStatus::setShared(status.get());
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

    void restartServer() {
        server = std::make_unique<FakeServer>(FakeServer::Scheme::Https);
        env.settings->setValue(QStringLiteral("accountBaseURL"), server->base());
    }

    TestEnvironment env;
    std::unique_ptr<FakeServer> server = std::make_unique<FakeServer>(FakeServer::Scheme::Https);
    std::unique_ptr<AccountStatus> status;
    std::vector<std::chrono::milliseconds> sleeps;
    int reports = 0;
};

}  // namespace

TEST_F(LabsTest, AnswerRequestCutsAndTrimsItsInputs) {
    const QString accent = QStringLiteral("e\u0301");        // one character, two code units
    const QString smile = QString::fromUcs4(U"\U0001F600");  // one character, a surrogate pair
    const struct {
        const char* name;
        QString prompt;
        std::optional<QString> language;
        std::optional<QString> context;
        QJsonObject want;  // besides "provider" and "mode"
    } cases[] = {
        {"prompt of 8,001 letters",
         QString(8001, u'a'),
         std::nullopt,
         std::nullopt,
         {{"prompt", QString(8000, u'a')}}},
        {"prompt cut after a combining accent",
         QString(7999, u'a') + accent + "zz",
         std::nullopt,
         std::nullopt,
         {{"prompt", QString(7999, u'a') + accent}}},
        {"prompt cut between surrogate pairs",
         smile.repeated(8001),
         std::nullopt,
         std::nullopt,
         {{"prompt", smile.repeated(8000)}}},
        {"prompt keeps its spaces",
         QStringLiteral("  why?\n "),
         std::nullopt,
         std::nullopt,
         {{"prompt", "  why?\n "}}},
        {"blank context and language are left out",
         QStringLiteral("q"),
         QStringLiteral("   "),
         QStringLiteral(" \n\t "),
         {{"prompt", "q"}}},
        {"padded language is sent bare",
         QStringLiteral("q"),
         QStringLiteral(" de\n"),
         std::nullopt,
         {{"prompt", "q"}, {"language", "de"}}},
        {"context trimmed, then cut",
         QStringLiteral("q"),
         std::nullopt,
         QStringLiteral("   ") + QString(4100, u'b'),
         {{"prompt", "q"}, {"context", QString(4000, u'b')}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->clearRequests();
        server->enqueue("POST", kAnswerPath, Reply::json(200, R"({"text":"ok"})"));
        EXPECT_EQ(
            run(ask(c.prompt, c.language, c.context, LabsProvider::chatgpt, LabsMode::rewrite))
                .text,
            "ok");
        ASSERT_EQ(server->requestCount(), 1);
        const FakeServer::Request request = server->requests()[0];
        QJsonObject want = c.want;
        want.insert("provider", "chatgpt");
        want.insert("mode", "rewrite");
        EXPECT_EQ(jsonBody(request), want);
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.header("Accept"), "application/json");
        EXPECT_EQ(request.header("Authorization"), "Bearer tok");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
    }
}

TEST_F(LabsTest, ReadsAnswerReplies) {
    const struct {
        const char* name;
        QByteArray body;
        std::optional<LabsAnswer> want;  // none: fails with the message
        QString error;
    } cases[] = {
        {"only a padded text",
         "{\"text\":\"  word\\n\"}",
         LabsAnswer{"word", "claude", "", {}, {}},
         {}},
        {"everything",
         R"({"text":"hi","provider":"anthropic","model":"m-1","inputTokens":3,"outputTokens":40,"extra":[1]})",
         LabsAnswer{"hi", "anthropic", "m-1", 3, 40},
         {}},
        {"nulls count as absent",
         R"({"text":"hi","provider":null,"model":null,"inputTokens":null})",
         LabsAnswer{"hi", "claude", "", {}, {}},
         {}},
        {"blank text", R"({"text":" \n "})", std::nullopt, kEmpty},
        {"no text", R"({"model":"m"})", std::nullopt, kEmpty},
        {"token count as text", R"({"text":"hi","inputTokens":"3"})", std::nullopt, kUnreadable},
        {"fractional token count", R"({"text":"hi","outputTokens":1.5})", std::nullopt,
         kUnreadable},
        {"text of another type", R"({"text":5})", std::nullopt, kUnreadable},
        {"an array", R"(["hi"])", std::nullopt, kUnreadable},
        {"no JSON", "hello", std::nullopt, kUnreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->enqueue("POST", kAnswerPath, Reply::json(200, c.body));
        if (c.want) {
            EXPECT_EQ(run(ask(QStringLiteral("q"))), *c.want);
        } else {
            EXPECT_EQ(failureOf(ask(QStringLiteral("q"))), c.error);
        }
    }
}

TEST_F(LabsTest, ReadsProviderReplies) {
    const struct {
        const char* name;
        QByteArray body;
        std::optional<LabsProviders> want;
    } cases[] = {
        {"both", R"({"claude":true,"chatgpt":true,"other":1})", LabsProviders{true, true}},
        {"only chatgpt", R"({"claude":false,"chatgpt":true})", LabsProviders{false, true}},
        {"missing key", R"({"claude":true})", std::nullopt},
        {"null", R"({"claude":true,"chatgpt":null})", std::nullopt},
        {"another type", R"({"claude":"yes","chatgpt":true})", std::nullopt},
        {"empty body", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->clearRequests();
        server->enqueue("GET", kProvidersPath, Reply::json(200, c.body));
        if (c.want) {
            EXPECT_EQ(run(LabsClient::providers()), *c.want);
        } else {
            EXPECT_EQ(failureOf(LabsClient::providers()), kUnreadable);
        }
        ASSERT_EQ(server->requestCount(), 1);
        const FakeServer::Request request = server->requests()[0];
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.header("Accept"), "application/json");
        EXPECT_EQ(request.header("Authorization"), "Bearer tok");
        EXPECT_FALSE(request.hasHeader("Content-Type"));
    }
}

TEST_F(LabsTest, RetriesOnceOnASlowOrRateLimitedProvider) {
    const struct {
        const char* name;
        int status;
        QByteArray code;
        const char* retryAfter;
        bool secondFails;
        std::vector<std::chrono::milliseconds> waits;  // empty: not repeated
        QString error;                                 // empty: the second reply's answer
    } cases[] = {
        {"504 padded capital upstream_timeout",
         504,
         "  UPSTREAM_TIMEOUT ",
         nullptr,
         false,
         {1500ms},
         {}},
        {"504 twice fails through the table",
         504,
         "upstream_timeout",
         nullptr,
         true,
         {1500ms},
         QStringLiteral("That provider took too long to answer. Try again.")},
        {"429 rate_limited waits at most 10 s", 429, "rate_limited", "30", false, {10s}, {}},
        {"429 Retry-After 2.5 waits 3 s", 429, "rate_limited", "2.5", false, {3s}, {}},
        {"429 unusable Retry-After waits 1.5 s",
         429,
         "upstream_rate_limited",
         "soon",
         false,
         {1500ms},
         {}},
        {"429 without a code",
         429,
         "",
         "2",
         false,
         {},
         QStringLiteral("Too many requests just now. Try again in a moment.")},
        {"503",
         503,
         "upstream_timeout",
         nullptr,
         false,
         {},
         QStringLiteral("That provider took too long to answer. Try again.")},
        {"504 with another code",
         504,
         "upstream_error",
         nullptr,
         false,
         {},
         QStringLiteral("Could not reach that provider. Try again.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sleeps.clear();
        const QByteArray body =
            c.code.isEmpty() ? QByteArray() : R"({"error":{"code":")" + c.code + R"("}})";
        Reply first = Reply::json(c.status, body);
        if (c.retryAfter) {
            first.header("Retry-After", c.retryAfter);
        }
        server->enqueue("POST", kAnswerPath, first);
        server->enqueue("POST", kAnswerPath,
                        c.secondFails ? first : Reply::json(200, R"({"text":"second"})"));
        if (c.error.isEmpty()) {
            EXPECT_EQ(run(ask(QStringLiteral("q"))).text, "second");
        } else {
            EXPECT_EQ(failureOf(ask(QStringLiteral("q"))), c.error);
        }
        EXPECT_EQ(sleeps, c.waits);
        const int requests = server->requestCount();
        EXPECT_EQ(requests, c.waits.empty() ? 1 : 2);
        if (requests == 2) {
            EXPECT_EQ(server->requests()[1].body, server->requests()[0].body);
        }
        restartServer();
    }

    // The provider query follows the same rule.
    sleeps.clear();
    server->enqueue("GET", kProvidersPath,
                    Reply::json(504, R"({"error":{"code":"upstream_timeout"}})"));
    server->enqueue("GET", kProvidersPath, Reply::json(200, R"({"claude":true,"chatgpt":false})"));
    EXPECT_EQ(run(LabsClient::providers()), (LabsProviders{true, false}));
    EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>{1500ms});
}

TEST_F(LabsTest, ACancelledWaitIsNotRepeated) {
    installSleeper([](std::chrono::milliseconds) { return cancelledWait(); });
    server->setReply("POST", kAnswerPath,
                     Reply::json(504, R"({"error":{"code":"upstream_timeout"}})"));
    EXPECT_THROW(run(ask(QStringLiteral("q"))), WaitCancelled);
    EXPECT_EQ(server->requestCount(), 1);
}

TEST_F(LabsTest, RealWaitBeforeTheRetryIsOneAndAHalfSeconds) {
    installSleeper({});
    server->enqueue("POST", kAnswerPath,
                    Reply::json(504, R"({"error":{"code":"upstream_timeout"}})"));
    server->enqueue("POST", kAnswerPath, Reply::json(200, R"({"text":"late"})"));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(run(ask(QStringLiteral("q"))).text, "late");
    EXPECT_GE(clock.elapsed(), 1490);
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST_F(LabsTest, WithoutASessionNothingIsSent) {
    env.secrets.set(Keychain::kSessionAccount, QStringLiteral("  "));
    // The sign-in text of the hosted service, even while dictation uses an own key.
    env.settings->setValue(QStringLiteral("provider"), QStringLiteral("groq"));
    const QString signIn = QStringLiteral("Sign in under Settings to start dictating");
    EXPECT_EQ(failureOf(ask(QStringLiteral("q"))), signIn);
    EXPECT_EQ(failureOf(LabsClient::providers()), signIn);
    EXPECT_EQ(server->requestCount(), 0);
}

TEST_F(LabsTest, NoReplyAndARejectedSession) {
    server->setReply("GET", kProvidersPath,
                     Reply::json(401, R"({"error":{"code":"invalid_token"}})"));
    EXPECT_EQ(failureOf(LabsClient::providers()),
              QStringLiteral("Signed out. Sign in again in Settings."));
    EXPECT_FALSE(env.secrets.has(Keychain::kSessionAccount));
    EXPECT_FALSE(status->signedIn());
    EXPECT_EQ(reports, 1);

    // An answer streamed without end is cut off at the limit of a Labs reply.
    env.secrets.set(Keychain::kSessionAccount, QStringLiteral("tok"));
    Reply endless = Reply::json(200, {});
    endless.endless = true;
    server->enqueue("POST", kAnswerPath, endless);
    EXPECT_EQ(failureOf(ask(QStringLiteral("q"))),
              QStringLiteral("The server's reply was too large."));

    env.secrets.set(Keychain::kSessionAccount, QStringLiteral("tok"));
    const QString down = server->base();
    server.reset();
    env.settings->setValue(QStringLiteral("accountBaseURL"), down);
    EXPECT_EQ(failureOf(ask(QStringLiteral("q"))),
              QStringLiteral("Could not reach Dovrane Tarvel. Check the network and try again."));
}

// --- The page's model --------------------------------------------------------------------------

TEST_F(LabsTest, SessionListsTheOfferedProviders) {
    const struct {
        const char* name;
        Reply reply;
        QList<LabsProvider> want;
        std::optional<QString> error;
    } cases[] = {
        {"both",
         Reply::json(200, R"({"claude":true,"chatgpt":true})"),
         {LabsProvider::claude, LabsProvider::chatgpt},
         std::nullopt},
        {"only chatgpt",
         Reply::json(200, R"({"claude":false,"chatgpt":true})"),
         {LabsProvider::chatgpt},
         std::nullopt},
        {"none",
         Reply::json(200, R"({"claude":false,"chatgpt":false})"),
         {},
         QStringLiteral("Labs is not offered on this server right now.")},
        {"failure",
         Reply::json(503, R"({"error":{"code":"labs_unavailable"}})"),
         {},
         QStringLiteral("Labs is not available right now. Try again shortly.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LabsSession session;
        session.setAvailableProviders({LabsProvider::claude});
        session.setProvidersError(QStringLiteral("old"));
        Reply held = c.reply;
        held.held = true;
        server->enqueue("GET", kProvidersPath, held);
        session.loadProviders();
        EXPECT_TRUE(session.loadingProviders());
        EXPECT_EQ(session.providersError(), std::nullopt);
        EXPECT_EQ(session.availableProviders(), QList<LabsProvider>{LabsProvider::claude});
        ASSERT_TRUE(server->waitForRequests(1));
        server->releaseHeld();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !session.loadingProviders(); }, 5000));
        EXPECT_EQ(session.availableProviders(), c.want);
        EXPECT_EQ(session.providersError(), c.error);
        restartServer();
    }
}

TEST_F(LabsTest, SessionKeepsFiveAnswersAndTheLastOneOnFailure) {
    LabsSession session;
    session.setAvailableProviders({LabsProvider::claude, LabsProvider::chatgpt});
    env.settings->setValue(QStringLiteral("language"), QStringLiteral(" fr "));

    // Nothing to ask with a blank prompt or without providers.
    session.setPrompt(QStringLiteral(" \n"));
    session.ask(LabsProvider::claude);
    EXPECT_FALSE(session.busy());
    session.setPrompt(QStringLiteral("q"));
    session.setAvailableProviders({});
    session.ask(LabsProvider::claude);
    EXPECT_FALSE(session.busy());
    session.setAvailableProviders({LabsProvider::claude, LabsProvider::chatgpt});
    EXPECT_EQ(server->requestCount(), 0);

    session.setMode(LabsMode::reply);
    session.setContext(QStringLiteral("  the message \n"));
    for (int i = 1; i <= 6; ++i) {
        Reply reply = Reply::json(
            200, QByteArray(R"({"text":"answer )") + QByteArray::number(i) + R"(","model":"m"})");
        reply.held = true;
        server->enqueue("POST", kAnswerPath, reply);
        session.setPrompt(QStringLiteral(" prompt %1").arg(i));
        session.ask(i % 2 ? LabsProvider::claude : LabsProvider::chatgpt);
        EXPECT_TRUE(session.busy());
        EXPECT_FALSE(session.canAsk());
        session.ask(LabsProvider::claude);  // one request at a time
        ASSERT_TRUE(server->waitForRequests(i));
        server->releaseHeld();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !session.busy(); }, 5000));
    }
    ASSERT_EQ(server->requestCount(), 6);
    EXPECT_EQ(jsonBody(server->requests()[5]), (QJsonObject{{"prompt", " prompt 6"},
                                                            {"provider", "chatgpt"},
                                                            {"mode", "reply"},
                                                            {"language", "fr"},
                                                            {"context", "the message"}}));
    ASSERT_EQ(session.history().size(), 5);
    EXPECT_EQ(session.history()[0].text, "answer 6");
    EXPECT_EQ(session.history()[0].prompt, " prompt 6");
    EXPECT_EQ(session.history()[0].provider, LabsProvider::chatgpt);
    EXPECT_EQ(session.history()[0].mode, LabsMode::reply);
    EXPECT_EQ(session.history()[4].text, "answer 2");
    EXPECT_NE(session.history()[0].id, session.history()[1].id);
    EXPECT_EQ(session.answer(), (LabsAnswer{"answer 6", "chatgpt", "m", {}, {}}));

    server->enqueue("POST", kAnswerPath,
                    Reply::json(400, R"({"error":{"code":"refused","message":"Not that."}})"));
    session.ask(LabsProvider::claude);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.busy(); }, 5000));
    EXPECT_EQ(session.error(), QStringLiteral("Not that."));
    EXPECT_EQ(session.answer()->text, "answer 6");
    EXPECT_EQ(session.history().size(), 5);
    EXPECT_EQ(session.history()[0].text, "answer 6");

    // The next request clears the error while it runs.
    Reply held = Reply::json(200, R"({"text":"again"})");
    held.held = true;
    server->enqueue("POST", kAnswerPath, held);
    session.ask(LabsProvider::claude);
    EXPECT_EQ(session.error(), std::nullopt);
    EXPECT_EQ(session.answer()->text, "answer 6");
    ASSERT_TRUE(server->waitForRequests(8));
    server->releaseHeld();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.busy(); }, 5000));
    EXPECT_EQ(session.answer()->text, "again");
}

TEST_F(LabsTest, ThePageAndTheAnswerModeUseOneProviderChoice) {
    using P = LabsProvider;
    const QList<P> none;
    const QList<P> claude{P::claude};
    const QList<P> chatgpt{P::chatgpt};
    const QList<P> both{P::claude, P::chatgpt};
    const struct {
        std::optional<const char*> stored;
        QList<P> offered;
        P chosen;
    } cases[] = {
        // Nothing offered yet: the stored choice, Claude when there is none.
        {std::nullopt, none, P::claude},
        {"", none, P::claude},
        {"claude", none, P::claude},
        {"chatgpt", none, P::chatgpt},
        {"ChatGPT", none, P::claude},
        // A stored choice that is offered wins; otherwise the first one offered.
        {std::nullopt, both, P::claude},
        {"", both, P::claude},
        {"chatgpt", both, P::chatgpt},
        {"claude", both, P::claude},
        {"ChatGPT", both, P::claude},
        {"claude", chatgpt, P::chatgpt},
        {std::nullopt, chatgpt, P::chatgpt},
        {"chatgpt", claude, P::claude},
        {"chatgpt", chatgpt, P::chatgpt},
        {"bard", claude, P::claude},
    };
    LabsSession session;
    LabsAnswerMode mode(std::make_unique<NoAlarmClock>());
    LabsAnswerAdapter answerMode(mode, session);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(none)"));
        SCOPED_TRACE(testing::PrintToString(c.offered.size()));
        if (c.stored) {
            env.settings->setValue(QStringLiteral("labsProvider"), QString::fromUtf8(*c.stored));
        } else {
            env.settings->remove(QStringLiteral("labsProvider"));
        }
        session.setAvailableProviders(c.offered);
        EXPECT_EQ(session.selectedProvider(), c.chosen);
        EXPECT_EQ(answerMode.answerProvider(), c.chosen);
        // Showing a choice stores nothing.
        EXPECT_EQ(env.settings->value(QStringLiteral("labsProvider")).isValid(),
                  c.stored.has_value());
    }
}

TEST_F(LabsTest, ProvidersAreAskedAgainUntilOneIsOfferedAndAfterASignIn) {
    const QString signIn = QStringLiteral("Sign in under Settings to start dictating");
    const auto settled = [](LabsSession& s) {
        return QTest::qWaitFor([&] { return !s.loadingProviders(); }, 5000);
    };
    LabsSession session;

    // Signed out: the query fails without a request, with the sign-in message.
    env.secrets.set(Keychain::kSessionAccount, QString());
    session.accountSignedIn();  // the page has not asked yet: nothing to repeat
    EXPECT_FALSE(session.loadingProviders());
    session.loadProvidersIfNeeded();
    EXPECT_TRUE(session.didLoadProviders);
    ASSERT_TRUE(settled(session));
    EXPECT_EQ(session.providersError(), signIn);
    EXPECT_EQ(server->requestCount(), 0);

    // Signing in asks at once while the hosted service is chosen.
    env.secrets.set(Keychain::kSessionAccount, QStringLiteral("tok"));
    server->enqueue("GET", kProvidersPath, Reply::json(200, R"({"claude":false,"chatgpt":false})"));
    session.accountSignedIn();
    ASSERT_TRUE(settled(session));
    EXPECT_EQ(server->count("GET", kProvidersPath), 1);
    EXPECT_TRUE(session.availableProviders().isEmpty());

    // Nothing offered, or a failure: the next showing asks again; a list offered sticks.
    server->enqueue("GET", kProvidersPath,
                    Reply::json(503, R"({"error":{"code":"labs_unavailable"}})"));
    session.loadProvidersIfNeeded();
    ASSERT_TRUE(settled(session));
    EXPECT_EQ(server->count("GET", kProvidersPath), 2);
    EXPECT_TRUE(session.providersError().has_value());
    Reply offered = Reply::json(200, R"({"claude":true,"chatgpt":false})");
    offered.held = true;
    server->enqueue("GET", kProvidersPath, offered);
    session.loadProvidersIfNeeded();
    ASSERT_TRUE(server->waitForRequests(2 + 1));
    session.loadProvidersIfNeeded();  // one query at a time
    server->releaseHeld();
    ASSERT_TRUE(settled(session));
    EXPECT_EQ(session.availableProviders(), QList<LabsProvider>{LabsProvider::claude});
    session.loadProvidersIfNeeded();
    EXPECT_FALSE(session.loadingProviders());
    EXPECT_EQ(server->count("GET", kProvidersPath), 3);

    // A sign-in while an own key is chosen leaves the query to the next showing on the hosted
    // service, which then asks even though a list is there.
    env.settings->setValue(QStringLiteral("provider"), QStringLiteral("groq"));
    session.accountSignedIn();
    EXPECT_FALSE(session.loadingProviders());
    env.settings->setValue(QStringLiteral("provider"), QStringLiteral("dovraneTarvel"));
    server->enqueue("GET", kProvidersPath, Reply::json(200, R"({"claude":true,"chatgpt":true})"));
    session.loadProvidersIfNeeded();
    ASSERT_TRUE(settled(session));
    EXPECT_EQ(server->count("GET", kProvidersPath), 4);
    EXPECT_EQ(session.availableProviders().size(), 2);
}

TEST_F(LabsTest, AnEarlierProviderQueryAnsweringLateChangesNothing) {
    QSignalSpy replies(&TarvelNetwork::session(), &QNetworkAccessManager::finished);
    LabsSession session;
    Reply late = Reply::json(200, R"({"claude":true,"chatgpt":false})");
    late.held = true;
    server->enqueue("GET", kProvidersPath, late);
    session.loadProviders();
    ASSERT_TRUE(server->waitForRequests(1));
    server->enqueue("GET", kProvidersPath, Reply::json(200, R"({"claude":false,"chatgpt":true})"));
    session.loadProviders();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.loadingProviders(); }, 5000));
    EXPECT_EQ(session.availableProviders(), QList<LabsProvider>{LabsProvider::chatgpt});
    server->releaseHeld();
    ASSERT_TRUE(QTest::qWaitFor([&] { return replies.size() == 2; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(session.availableProviders(), QList<LabsProvider>{LabsProvider::chatgpt});
}
