#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonArray>

#include "TranscriberTestSupport.h"
#include "engine/core/Prefs.h"
#include "engine/core/Provider.h"

using Reply = FakeServer::Reply;

namespace {

const QString kText = QStringLiteral("so um send it Tuesday no Wednesday");

QByteArray chatReply(const QString& content) {
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")},
                              {QStringLiteral("content"), content}};
    return QJsonDocument(
               QJsonObject{{QStringLiteral("choices"),
                            QJsonArray{QJsonObject{{QStringLiteral("message"), message}}}}})
        .toJson(QJsonDocument::Compact);
}

class CleanupTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("TARVEL_GROQ_API_BASE", (server.base() + "/openai/v1").toUtf8());
        qputenv("TARVEL_OPENAI_API_BASE", (server.base() + "/v1").toUtf8());
        use(Provider::openai);
        env.secrets.set(QStringLiteral("groq_api_key"), QStringLiteral("gsk-test"));
        env.secrets.set(QStringLiteral("openai_api_key"), QStringLiteral("sk-test"));
    }
    void TearDown() override {
        qunsetenv("TARVEL_GROQ_API_BASE");
        qunsetenv("TARVEL_OPENAI_API_BASE");
    }
    void use(Provider provider) {
        env.settings->setValue(QStringLiteral("provider"), rawValue(provider));
    }
    void set(const char* key, const QString& value) {
        env.settings->setValue(QString::fromLatin1(key), value);
    }
    static QByteArray chatPath(Provider provider) {
        return provider == Provider::groq ? "/openai/v1/chat/completions" : "/v1/chat/completions";
    }
    Outcome<QString> cleanup(const QString& text = kText) {
        return outcomeOf(Transcriber::cleanup(text));
    }

    TestEnvironment env;
    FakeServer server;
};

TEST_F(CleanupTest, BodyFollowsModelFamilyAndBackEnd) {
    struct Case {
        Provider provider;
        const char* model;
        QStringList keys;  // besides "model" and "messages"
    };
    const QStringList gpt5{QStringLiteral("max_completion_tokens")};
    const QStringList classic{QStringLiteral("max_tokens"), QStringLiteral("temperature")};
    const Case cases[] = {
        {Provider::openai, "gpt-5-mini", gpt5},
        {Provider::openai, "GPT-5-MINI ", gpt5},
        {Provider::openai, "openai/gpt-5-nano", gpt5},
        {Provider::openai, "my-gpt-5", classic},
        {Provider::openai, "gpt-4o-mini", classic},
        {Provider::openai, "gpt-oss-20b", classic},
        {Provider::groq,
         "openai/gpt-oss-120b",
         {QStringLiteral("max_tokens"), QStringLiteral("reasoning_effort"),
          QStringLiteral("temperature")}},
        {Provider::groq, "llama-3.1-8b-instant", classic},
    };
    // The language never goes into a chat request.
    set("language", QStringLiteral("en"));
    set("vocabulary", QString());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        server.clearRequests();
        use(c.provider);
        set("chatModel", QString::fromUtf8(c.model));
        server.enqueue("POST", chatPath(c.provider), Reply::json(200, chatReply("Send it.")));

        EXPECT_EQ(cleanup().value, QStringLiteral("Send it."));
        ASSERT_EQ(server.requestCount(), 1);
        const FakeServer::Request request = server.requests().first();
        EXPECT_EQ(request.header("Authorization"),
                  c.provider == Provider::groq ? "Bearer gsk-test" : "Bearer sk-test");
        EXPECT_EQ(request.header("Content-Type"), "application/json");

        const QJsonObject body = jsonBody(request);
        QStringList keys = body.keys();
        keys.removeAll(QStringLiteral("model"));
        keys.removeAll(QStringLiteral("messages"));
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(body.value(QStringLiteral("model")).toString(), QString::fromUtf8(c.model));
        if (body.contains(QStringLiteral("max_completion_tokens"))) {
            EXPECT_EQ(body.value(QStringLiteral("max_completion_tokens")).toInteger(), 4096);
        } else {
            EXPECT_EQ(body.value(QStringLiteral("max_tokens")).toInteger(), 4096);
            EXPECT_EQ(body.value(QStringLiteral("temperature")).toDouble(), 0.2);
        }
        if (body.contains(QStringLiteral("reasoning_effort"))) {
            EXPECT_EQ(body.value(QStringLiteral("reasoning_effort")).toString(),
                      QStringLiteral("low"));
        }
        const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
        ASSERT_EQ(messages.size(), 2);
        EXPECT_EQ(messages[0].toObject(),
                  (QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                               {QStringLiteral("content"), Transcriber::cleanupPrompt()}}));
        EXPECT_EQ(messages[1].toObject(),
                  (QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                               {QStringLiteral("content"), kText}}));
    }
}

TEST_F(CleanupTest, PromptIsTheFixedTextPlusTheVocabulary) {
    set("vocabulary", QStringLiteral(" \n"));
    const QByteArray fixed = Transcriber::cleanupPrompt().toUtf8();
    EXPECT_EQ(fixed.size(), 2961);
    EXPECT_EQ(fixed.count('\n'), 39);
    EXPECT_EQ(QCryptographicHash::hash(fixed, QCryptographicHash::Sha256).toHex(),
              "7839421b8755bd7a789397ca18e7738f2a9bfe5ed750e78a225ed1d1c4c1277e");
    EXPECT_TRUE(fixed.startsWith("You are the editor for text a person has just dictated."));
    EXPECT_TRUE(fixed.endsWith("\n\nNext week we start on the shop."));

    set("vocabulary", QStringLiteral("  Dovrane, Obrelle, Pellingford\n"));
    EXPECT_EQ(Transcriber::cleanupPrompt().toUtf8(),
              fixed +
                  "\n\nNames and terms that may have been misheard, with their correct spelling: "
                  "Dovrane, Obrelle, Pellingford");
}

TEST_F(CleanupTest, RejectedParameterIsRetriedOnceInMinimalForm) {
    const QByteArray unsupported =
        R"({"error":{"message":"Unsupported parameter: 'max_tokens' is not supported with this model. Use 'max_completion_tokens' instead.","code":"unsupported_parameter"}})";
    struct Case {
        const char* name;
        Reply minimalReply;
        std::optional<QString> value;
        QString error;
    };
    const Case cases[] = {
        {"retry succeeds",
         Reply::json(200, chatReply("Send it Wednesday.")),
         QStringLiteral("Send it Wednesday."),
         {}},
        {"retry fails", Reply::json(400, R"({"error":{"message":"Still no"}})"), std::nullopt,
         QStringLiteral("OpenAI: Still no")},
    };
    set("chatModel", QStringLiteral("o4-mini"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        server.enqueue("POST", "/v1/chat/completions", Reply::json(400, unsupported));
        // The message also reads as an unknown model: the list is asked for first, and only
        // offers the current model.
        server.enqueue("GET", "/v1/models", Reply::json(200, R"({"data":[{"id":"o4-mini"}]})"));
        server.enqueue("POST", "/v1/chat/completions", c.minimalReply);

        const Outcome<QString> result = cleanup();
        EXPECT_EQ(result.value, c.value);
        EXPECT_EQ(result.error, c.error);

        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 3);
        EXPECT_EQ(requests[1].path, "/v1/models");
        QStringList minimalKeys = jsonBody(requests[2]).keys();
        EXPECT_EQ(minimalKeys, (QStringList{QStringLiteral("messages"), QStringLiteral("model")}));
        EXPECT_EQ(jsonBody(requests[2]).value(QStringLiteral("messages")),
                  jsonBody(requests[0]).value(QStringLiteral("messages")));
    }
}

// A replacement found by the unknown-model fallback is what the retried bodies are built for,
// the minimal one included.
TEST_F(CleanupTest, ReplacementModelShapesTheRetries) {
    struct Sent {
        const char* model;
        QStringList keys;  // besides "model" and "messages"
    };
    struct Case {
        const char* name;
        Provider provider;
        const char* model;
        QList<Reply> chatReplies;
        QByteArray offered;
        QList<Sent> sent;
    };
    const QByteArray gone = R"({"error":{"message":"The model `old-chat` does not exist"}})";
    const QByteArray unsupportedTokens =
        R"({"error":{"message":"Unsupported parameter: 'max_tokens' is not supported with this model."}})";
    const QByteArray unsupportedValue =
        R"({"error":{"message":"Unsupported value: 'temperature' does not support 0.2."}})";
    const QStringList gpt5{QStringLiteral("max_completion_tokens")};
    const QStringList classic{QStringLiteral("max_tokens"), QStringLiteral("temperature")};
    const Case cases[] = {
        {"GPT-5 replacement",
         Provider::openai,
         "old-chat",
         {Reply::json(404, gone), Reply::json(200, chatReply("Send it."))},
         R"({"data":[{"id":"gpt-5-mini"}]})",
         {{"old-chat", classic}, {"gpt-5-mini", gpt5}}},
        {"gpt-oss replacement on Groq",
         Provider::groq,
         "old-chat",
         {Reply::json(404, gone), Reply::json(200, chatReply("Send it."))},
         R"({"data":[{"id":"openai/gpt-oss-120b"}]})",
         {{"old-chat", classic},
          {"openai/gpt-oss-120b",
           {QStringLiteral("max_tokens"), QStringLiteral("reasoning_effort"),
            QStringLiteral("temperature")}}}},
        {"minimal form for the stored replacement",
         Provider::openai,
         "o4-mini",
         {Reply::json(400, unsupportedTokens), Reply::json(400, unsupportedValue),
          Reply::json(200, chatReply("Send it."))},
         R"({"data":[{"id":"gpt-5-mini"}]})",
         {{"o4-mini", classic}, {"gpt-5-mini", gpt5}, {"gpt-5-mini", {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        use(c.provider);
        set("chatModel", QString::fromUtf8(c.model));
        set("transcriptionModel", QStringLiteral("whisper-large-v3"));
        for (const Reply& reply : c.chatReplies) {
            server.enqueue("POST", chatPath(c.provider), reply);
        }
        server.enqueue("GET", c.provider == Provider::groq ? "/openai/v1/models" : "/v1/models",
                       Reply::json(200, c.offered));

        const Outcome<QString> result = cleanup();
        EXPECT_EQ(result.value, QStringLiteral("Send it.")) << result.error.toStdString();
        EXPECT_EQ(Prefs::chatModel(), QString::fromUtf8(c.sent.last().model));
        EXPECT_EQ(Prefs::transcriptionModel(), QStringLiteral("whisper-large-v3"));

        QList<FakeServer::Request> chats;
        for (const FakeServer::Request& request : server.requests()) {
            if (request.method == "POST") {
                chats.append(request);
            }
        }
        ASSERT_EQ(chats.size(), c.sent.size());
        for (qsizetype i = 0; i < chats.size(); ++i) {
            const QJsonObject body = jsonBody(chats[i]);
            EXPECT_EQ(body.value(QStringLiteral("model")).toString(),
                      QString::fromUtf8(c.sent[i].model));
            QStringList keys = body.keys();
            keys.removeAll(QStringLiteral("model"));
            keys.removeAll(QStringLiteral("messages"));
            EXPECT_EQ(keys, c.sent[i].keys) << i;
        }
    }
}

TEST_F(CleanupTest, OtherErrorsAreNotRetried) {
    server.enqueue("POST", "/v1/chat/completions",
                   Reply::json(400, R"({"error":{"message":"Invalid API key provided"}})"));
    EXPECT_EQ(cleanup().error, QStringLiteral("OpenAI: Invalid API key provided"));
    server.enqueue("POST", "/v1/chat/completions", Reply::json(401, ""));
    EXPECT_EQ(cleanup().error, QStringLiteral("OpenAI: API key rejected. Check it in Settings."));
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(CleanupTest, EndlessReplyIsCutOff) {
    Reply endless = Reply::json(200, {});
    endless.endless = true;
    server.enqueue("POST", "/v1/chat/completions", endless);
    const Outcome<QString> result = cleanup();
    EXPECT_TRUE(result.platformError);
    EXPECT_EQ(result.error, QStringLiteral("The server's reply was too large."));
    server.enqueue("POST", "/v1/chat/completions", Reply::json(200, chatReply("Next.")));
    EXPECT_EQ(cleanup().value, QStringLiteral("Next."));
}

TEST_F(CleanupTest, ReplyContentIsStrippedOfReasoningAndTrimmed) {
    struct Case {
        QByteArray reply;
        QString result;
    };
    const Case cases[] = {
        {chatReply("<think>they meant Wednesday</think>\n Send it Wednesday. "),
         QStringLiteral("Send it Wednesday.")},
        {chatReply("Send it <think>a</think>on <think>b</think>Wednesday."),
         QStringLiteral("Send it on Wednesday.")},
        {chatReply(" Send it. <think>never closed"), QStringLiteral("Send it.")},
        {chatReply("<think>only thinking</think>  \n"), kText},
        {chatReply(" \n\t"), kText},
        {R"({"choices":[]})", kText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        server.enqueue("POST", "/v1/chat/completions", Reply::json(200, c.reply));
        EXPECT_EQ(cleanup().value, c.result);
    }
    for (const QByteArray& unreadable :
         {QByteArray(R"({"choices":[{"text":"x"}]})"), QByteArray("[]"), QByteArray("oops")}) {
        server.enqueue("POST", "/v1/chat/completions", Reply::json(200, unreadable));
        EXPECT_TRUE(cleanup().platformError) << unreadable.constData();
    }
}

TEST(ReasoningTest, BlocksAreRemovedAsSearchedAgain) {
    const std::pair<const char*, const char*> cases[] = {
        {"a<think>x</think>b", "ab"},
        {"<think>x</think><think>y</think>z", "z"},
        {"a<think>x<think>y</think>b</think>c", "ab</think>c"},
        {"a</think>b<think>c", "a</think>b"},
        {"a<THINK>x</THINK>b", "a<THINK>x</THINK>b"},
        {"no blocks", "no blocks"},
    };
    for (const auto& [content, expected] : cases) {
        EXPECT_EQ(Transcriber::strippingReasoning(QString::fromUtf8(content)),
                  QString::fromUtf8(expected))
            << content;
    }
}

TEST_F(CleanupTest, ShortTextsNeedNoRequestAndNoKey) {
    env.secrets.items.clear();
    EXPECT_EQ(cleanup(QStringLiteral(" send \n it  now ")).value,
              QStringLiteral(" send \n it  now "));
    EXPECT_EQ(cleanup(QString()).value, QString());
    const Outcome<QString> four = cleanup(QStringLiteral("send it right now"));
    EXPECT_EQ(four.tarvelKind, TarvelError::Kind::noAPIKey);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(CleanupTextTest, GptFiveFamilyAndRejectedParameters) {
    for (const auto& [model, expected] :
         std::initializer_list<std::pair<const char*, bool>>{{"gpt-5", true},
                                                             {" GPT-5-MINI\n", true},
                                                             {"openai/gpt-5-nano/", true},
                                                             {"gpt-4o", false},
                                                             {"gpt-5/llama", false},
                                                             {"", false}}) {
        EXPECT_EQ(Transcriber::isGPT5(QString::fromUtf8(model)), expected) << model;
    }
    for (const auto& [message, expected] : std::initializer_list<std::pair<const char*, bool>>{
             {"Unsupported value: 'temperature' does not support 0.2", true},
             {"UNSUPPORTED PARAMETER", true},
             {"property 'reasoning_effort' is unknown", true},
             {"Additional properties are not allowed ('max_tokens' was unexpected)", true},
             {"argument not permitted", true},
             {"Invalid API key provided", false},
             {"temperature too high", false},
             {"Rate limit reached", false}}) {
        EXPECT_EQ(Transcriber::mentionsRejectedParameter(QString::fromUtf8(message)), expected)
            << message;
    }
}

}  // namespace
