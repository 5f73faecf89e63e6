#include <gtest/gtest.h>

#include <unistd.h>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <cstdio>
#include <functional>

#include "ReplyMemoryWatch.h"
#include "TestClock.h"
#include "TranscriberTestSupport.h"
#include "engine/core/Prefs.h"
#include "engine/core/Provider.h"
#include "engine/core/TarvelNetwork.h"

using namespace std::chrono_literals;
using Reply = FakeServer::Reply;

namespace {

const QString kWhisperGone =
    QStringLiteral(R"({"error":{"message":"The model `whisper-old` has been decommissioned"}})");

class TranscriberTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("TARVEL_GROQ_API_BASE", (server.base() + "/openai/v1").toUtf8());
        qputenv("TARVEL_OPENAI_API_BASE", (server.base() + "/v1").toUtf8());
        use(Provider::groq);
        env.secrets.set(QStringLiteral("groq_api_key"), QStringLiteral(" gsk-test \n"));
        env.secrets.set(QStringLiteral("openai_api_key"), QStringLiteral("sk-test"));
        Transcriber::resetWarmUp();
    }
    void TearDown() override {
        qunsetenv("TARVEL_GROQ_API_BASE");
        qunsetenv("TARVEL_OPENAI_API_BASE");
        installSteadyClock({});
        TarvelNetwork::setResourceTimeoutMs(TarvelNetwork::kResourceTimeoutMs);
    }

    void use(Provider provider) {
        env.settings->setValue(QStringLiteral("provider"), rawValue(provider));
    }
    void set(const char* key, const QString& value) {
        env.settings->setValue(QString::fromLatin1(key), value);
    }
    static QByteArray path(Provider provider, const QByteArray& tail) {
        return (provider == Provider::groq ? "/openai/v1" : "/v1") + tail;
    }

    Outcome<QString> transcribe() { return outcomeOf(Transcriber::transcribe(recording.path)); }

    TestEnvironment env;
    FakeServer server;
    Recording recording;
};

TEST_F(TranscriberTest, MultipartBodyByteForByte) {
    struct Case {
        const char* language;
        const char* vocabulary;
        QList<QPair<QByteArray, QByteArray>> extraFields;
    };
    const Case cases[] = {
        {"", "", {}},
        {" \ten \t", "", {{"language", "en"}}},
        // Line breaks are not trimmed from the language.
        {"de\n", "", {{"language", "de\n"}}},
        {"",
         " \nDovrane, Obrelle\n ",
         {{"prompt", "Vocabulary that may appear: Dovrane, Obrelle"}}},
        {"fr",
         "Pellingford",
         {{"language", "fr"}, {"prompt", "Vocabulary that may appear: Pellingford"}}},
    };
    set("transcriptionModel", QStringLiteral(" whisper-large-v3 "));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        server.clearRequests();
        set("language", QString::fromUtf8(c.language));
        set("vocabulary", QString::fromUtf8(c.vocabulary));
        server.enqueue("POST", "/openai/v1/audio/transcriptions",
                       Reply::json(200, R"({"text":"  hello there "})"));

        const Outcome<QString> result = transcribe();
        EXPECT_EQ(result.value, QStringLiteral("  hello there ")) << result.error.toStdString();

        ASSERT_EQ(server.requestCount(), 1);
        const FakeServer::Request request = server.requests().first();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/openai/v1/audio/transcriptions");
        EXPECT_EQ(request.header("Authorization"), "Bearer gsk-test");
        // The model goes out as stored, untrimmed.
        QList<QPair<QByteArray, QByteArray>> fields{{"model", " whisper-large-v3 "},
                                                    {"response_format", "json"}};
        fields += c.extraFields;
        EXPECT_EQ(request.body, expectedMultipart(boundaryOf(request), fields, recording.bytes));
    }
}

TEST_F(TranscriberTest, FailureStatusesMapToMessages) {
    struct Case {
        Provider provider;
        int status;
        QByteArray body;
        QString message;
    };
    const Case cases[] = {
        {Provider::groq, 401, R"({"error":{"message":"Invalid API Key","code":"invalid_api_key"}})",
         QStringLiteral("Groq: API key rejected. Check it in Settings.")},
        {Provider::openai, 401, "",
         QStringLiteral("OpenAI: API key rejected. Check it in Settings.")},
        {Provider::openai, 400, R"({"error":{"message":"","code":"bad_request"}})",
         QStringLiteral("OpenAI: ")},
        {Provider::openai, 400, R"({"error":{"code":"bad_request"}})",
         QStringLiteral("OpenAI: bad_request")},
        {Provider::groq, 404, "<html><body>Not Found</body></html>",
         QStringLiteral("Groq: HTTP 404")},
        {Provider::groq, 500, R"({"error":{"message":"boom","code":500}})",
         QStringLiteral("Groq: HTTP 500")},
        {Provider::groq, 503, R"({"error":"down"})", QStringLiteral("Groq: HTTP 503")},
        {Provider::groq, 500, R"({"error":{"message":"Service overloaded"}})",
         QStringLiteral("Groq: Service overloaded")},
        // Groq and OpenAI requests are never retried.
        {Provider::openai, 502, "", QStringLiteral("OpenAI: HTTP 502")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        server.clearRequests();
        use(c.provider);
        server.enqueue("POST", path(c.provider, "/audio/transcriptions"),
                       Reply::json(c.status, c.body));
        const Outcome<QString> result = transcribe();
        EXPECT_EQ(result.tarvelKind, TarvelError::Kind::api);
        EXPECT_EQ(result.error, c.message);
        EXPECT_EQ(server.requestCount(), 1);
    }
}

TEST_F(TranscriberTest, MissingCredentialOrFileSendsNothing) {
    for (const QString& key : {QString(), QStringLiteral(" \n\t")}) {
        env.secrets.set(QStringLiteral("groq_api_key"), key);
        const Outcome<QString> result = transcribe();
        EXPECT_EQ(result.tarvelKind, TarvelError::Kind::noAPIKey);
        EXPECT_EQ(result.error, QStringLiteral("No Groq API key. Open Settings to add one."));
    }
    env.secrets.items.remove(QStringLiteral("groq_api_key"));
    EXPECT_EQ(transcribe().tarvelKind, TarvelError::Kind::noAPIKey);

    env.secrets.set(QStringLiteral("groq_api_key"), QStringLiteral("gsk"));
    const Outcome<QString> missing =
        outcomeOf(Transcriber::transcribe(recording.dir.filePath(QStringLiteral("gone.wav"))));
    EXPECT_TRUE(missing.platformError);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(TranscriberTest, AKeyringThatCannotBeReadIsNoMissingKeyAndSendsNothing) {
    constexpr int kLocked = -25308;   // a locked keyring whose unlock prompt was dismissed
    constexpr int kFailure = -25293;  // the bus or the service could not be reached
    env.secrets.messages.insert(kLocked, QStringLiteral("The keyring is locked."));
    env.secrets.messages.insert(kFailure,
                                QStringLiteral("Could not connect: No such file or directory"));
    const struct {
        Provider provider;
        QString account;
        int status;
        QString message;
    } cases[] = {
        {Provider::groq, QStringLiteral("groq_api_key"), kFailure,
         "Couldn't read the keyring: Could not connect: No such file or directory"},
        {Provider::openai, QStringLiteral("openai_api_key"), kLocked,
         "Couldn't read the keyring: The keyring is locked."},
        {Provider::dovraneTarvel, Keychain::kSessionAccount, kFailure,
         "Couldn't read the keyring: Could not connect: No such file or directory"},
        {Provider::groq, QStringLiteral("groq_api_key"), 7,
         "Couldn't read the keyring: Keyring error 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        use(c.provider);
        env.secrets.set(c.account, QStringLiteral("gsk_stored"));
        env.secrets.lookupStatus = {{c.account, c.status}};
        const Outcome<QString> result = transcribe();
        EXPECT_TRUE(result.platformError);
        EXPECT_EQ(result.error, c.message);
    }
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(TranscriberTest, TransportFailuresAndUnreadableRepliesPassThrough) {
    // A success reply without "text".
    server.enqueue("POST", "/openai/v1/audio/transcriptions", Reply::json(200, R"({"txt":"x"})"));
    EXPECT_TRUE(transcribe().platformError);

    // The whole-exchange limit aborts a reply that never comes.
    TarvelNetwork::setResourceTimeoutMs(300);
    Reply held = Reply::json(200, R"({"text":"late"})");
    held.held = true;
    server.enqueue("POST", "/openai/v1/audio/transcriptions", held);
    const Outcome<QString> timedOut = transcribe();
    EXPECT_TRUE(timedOut.platformError);
    EXPECT_EQ(timedOut.error, QStringLiteral("The request timed out."));
    server.releaseHeld();

    // The per-request inactivity time-out.
    TarvelNetwork::setResourceTimeoutMs(TarvelNetwork::kResourceTimeoutMs);
    server.enqueue("POST", "/openai/v1/audio/transcriptions", held);
    Transcriber::Request request;
    request.request = TarvelNetwork::request(server.url("/openai/v1/audio/transcriptions"), 300);
    request.method = "POST";
    const Outcome<QByteArray> idle = outcomeOf(Transcriber::send(request, Provider::groq, true));
    EXPECT_TRUE(idle.platformError);
    EXPECT_EQ(idle.error, QStringLiteral("The request timed out."));
    server.releaseHeld();

    // Nobody listening.
    quint16 port = 0;
    {
        FakeServer gone;
        port = gone.port();
    }
    qputenv("TARVEL_GROQ_API_BASE", QByteArray("http://127.0.0.1:") + QByteArray::number(port));
    const Outcome<QString> refused = transcribe();
    EXPECT_TRUE(refused.platformError);
    EXPECT_FALSE(refused.error.isEmpty());
}

// A server that answers 200 and streams on without end: the body is cut off at the limit of a
// transcription reply, the memory comes back down, and the next request is answered as ever.
TEST_F(TranscriberTest, EndlessReplyIsCutOffAtItsLimit) {
    Reply endless = Reply::json(200, {});
    endless.endless = true;
    server.enqueue("POST", "/openai/v1/audio/transcriptions", endless);
    // Gives up long before an unbounded read could hurt the machine. (What Qt's network thread
    // reads ahead of the main thread counts too: on a loaded machine, some hundred MB.)
    ReplyMemoryWatch memory(1LL << 30);
    const Outcome<QString> cutOff = transcribe();
    EXPECT_FALSE(memory.tripped()) << "the reply was read without a limit";
    EXPECT_TRUE(cutOff.platformError);
    EXPECT_EQ(cutOff.error, QStringLiteral("The server's reply was too large."));
    std::cout << "memory: peak +" << memory.peakRise() / 1024 << " kB\n";
#if !defined(__SANITIZE_ADDRESS__)
    // The body is not kept: less than its limit stays of what it took (what the allocators of
    // the network and server threads keep for themselves). The sanitizer keeps freed memory in
    // quarantine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return memory.riseNow() < Request::kLongReplyLimit; }, 3000))
        << memory.riseNow() / 1024 << " kB more than before";
#endif

    server.enqueue("POST", "/openai/v1/audio/transcriptions",
                   Reply::json(200, R"({"text":"next"})"));
    const Outcome<QString> next = transcribe();
    EXPECT_EQ(next.value, QStringLiteral("next")) << next.error.toStdString();

    // A reply that says its length beforehand is refused before its body is read; one of
    // exactly the limit is read. (Sent as they are: the fake server would compress JSON.)
    const auto ofLength = [](const QByteArray& start, qint64 length) {
        Reply reply = Reply::text(200, start + QByteArray(length - start.size(), ' '));
        reply.headers = {{"Content-Type", "application/octet-stream"}};
        return reply;
    };
    server.enqueue("POST", "/openai/v1/audio/transcriptions",
                   ofLength("{}", Request::kLongReplyLimit + 1));
    EXPECT_EQ(transcribe().error, QStringLiteral("The server's reply was too large."));
    server.enqueue("POST", "/openai/v1/audio/transcriptions",
                   ofLength(R"({"text":"full"})", Request::kLongReplyLimit));
    EXPECT_EQ(transcribe().value, QStringLiteral("full"));
}

// Answers every request with the head of a reply whose body stops half-way; then closes the
// connection or keeps it open without a word.
class CutShortServer {
public:
    CutShortServer(QByteArray head, bool close) : m_head(std::move(head)), m_close(close) {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_received[socket] += socket->readAll();
                    if (requestComplete(m_received[socket])) {
                        socket->write(m_head);
                        socket->flush();
                        if (m_close) {
                            socket->disconnectFromHost();
                        }
                    }
                });
            }
        });
    }
    QString base() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
    }

private:
    static bool requestComplete(const QByteArray& data) {
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end < 0) {
            return false;
        }
        static const QRegularExpression length(QStringLiteral("(?i)\r\ncontent-length: *(\\d+)"));
        const auto match = length.match(QString::fromLatin1(data.left(end)));
        const qsizetype expected = match.hasMatch() ? match.captured(1).toLongLong() : 0;
        return data.size() - end - 4 >= expected;
    }

    QByteArray m_head;
    bool m_close;
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_received;
};

// A reply that breaks off after its status line is a transport failure, not a reply to decode
// or to map by its status. (A failure status whose connection closes early may reach Qt as
// either; only the cases it reports one way are checked.)
TEST_F(TranscriberTest, ReplyCutShortIsATransportFailure) {
    struct Case {
        const char* name;
        QByteArray head;
        bool close;
        int timeoutMs;
        QString error;  // empty: any transport message
    };
    const QByteArray success =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 40\r\n\r\n"
        "{\"text\":\"hel";
    const QByteArray failure =
        "HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\n"
        "Content-Length: 60\r\n\r\n{\"error\":{\"message\":\"bo";
    const Case cases[] = {
        {"success, connection closed", success, true, 5000, {}},
        {"success, then silence", success, false, 300, QStringLiteral("The request timed out.")},
        {"failure status, then silence", failure, false, 300,
         QStringLiteral("The request timed out.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CutShortServer cut(c.head, c.close);
        Transcriber::Request request;
        request.request =
            TarvelNetwork::request(QUrl(cut.base() + "/openai/v1/models"), c.timeoutMs);
        const Outcome<QByteArray> result =
            outcomeOf(Transcriber::send(request, Provider::groq, true));
        EXPECT_FALSE(result.value.has_value());
        EXPECT_TRUE(result.platformError) << result.error.toStdString();
        if (!c.error.isEmpty()) {
            EXPECT_EQ(result.error, c.error);
        }
        TarvelNetwork::session().clearConnectionCache();
    }
}

TEST_F(TranscriberTest, UnknownModelIsReplacedStoredAndRetriedOnce) {
    set("transcriptionModel", QStringLiteral("whisper-old"));
    server.enqueue("POST", "/openai/v1/audio/transcriptions",
                   Reply::json(404, kWhisperGone.toUtf8()));
    server.enqueue("GET", "/openai/v1/models",
                   Reply::json(200, R"({"data":[{"id":"distil-whisper-large-v3-en"},
                                               {"id":"whisper-large-v3"}]})"));
    server.enqueue("POST", "/openai/v1/audio/transcriptions", Reply::json(200, R"({"text":"ok"})"));

    EXPECT_EQ(transcribe().value, QStringLiteral("ok"));
    EXPECT_EQ(Prefs::transcriptionModel(), QStringLiteral("whisper-large-v3"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[1].method + " " + requests[1].path, "GET /openai/v1/models");
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer gsk-test");
    const QByteArray retryBoundary = boundaryOf(requests[2]);
    EXPECT_NE(boundaryOf(requests[0]), retryBoundary);
    EXPECT_EQ(requests[2].body,
              expectedMultipart(retryBoundary,
                                {{"model", "whisper-large-v3"}, {"response_format", "json"}},
                                recording.bytes));
}

TEST_F(TranscriberTest, FallbackFailuresShowTheRightError) {
    const QByteArray overloaded = R"({"error":{"message":"The model is overloaded"}})";
    const QByteArray retryError = R"({"error":{"message":"Retry failed"}})";
    struct Case {
        const char* name;
        QByteArray firstError;
        std::optional<Reply> models;
        std::optional<Reply> retry;
        QString message;
        QString storedModel;
        int requests;
    };
    const Case cases[] = {
        {"not about a model",
         overloaded,
         {},
         {},
         QStringLiteral("Groq: The model is overloaded"),
         QStringLiteral("whisper-old"),
         1},
        {"model list fails",
         kWhisperGone.toUtf8(),
         Reply::json(500, ""),
         {},
         QStringLiteral("Groq: The model `whisper-old` has been decommissioned"),
         QStringLiteral("whisper-old"),
         2},
        {"model list unreadable",
         kWhisperGone.toUtf8(),
         Reply::json(200, R"({"data":"x"})"),
         {},
         QStringLiteral("Groq: The model `whisper-old` has been decommissioned"),
         QStringLiteral("whisper-old"),
         2},
        {"only the current model",
         kWhisperGone.toUtf8(),
         Reply::json(200, R"({"data":[{"id":"whisper-old"}]})"),
         {},
         QStringLiteral("Groq: The model `whisper-old` has been decommissioned"),
         QStringLiteral("whisper-old"),
         2},
        {"nothing fits",
         kWhisperGone.toUtf8(),
         Reply::json(200, R"({"data":[{"id":"llama-3"}]})"),
         {},
         QStringLiteral("Groq: The model `whisper-old` has been decommissioned"),
         QStringLiteral("whisper-old"),
         2},
        {"retry fails", kWhisperGone.toUtf8(),
         Reply::json(200, R"({"data":[{"id":"whisper-large-v3-turbo"}]})"),
         Reply::json(400, retryError), QStringLiteral("Groq: Retry failed"),
         QStringLiteral("whisper-large-v3-turbo"), 3},
        // No second fallback, even when the retry names a model again.
        {"retry unknown model", kWhisperGone.toUtf8(),
         Reply::json(200, R"({"data":[{"id":"whisper-large-v3-turbo"}]})"),
         Reply::json(404, kWhisperGone.toUtf8()),
         QStringLiteral("Groq: The model `whisper-old` has been decommissioned"),
         QStringLiteral("whisper-large-v3-turbo"), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        set("transcriptionModel", QStringLiteral("whisper-old"));
        server.enqueue("POST", "/openai/v1/audio/transcriptions", Reply::json(400, c.firstError));
        if (c.models) {
            server.enqueue("GET", "/openai/v1/models", *c.models);
        }
        if (c.retry) {
            server.enqueue("POST", "/openai/v1/audio/transcriptions", *c.retry);
        }
        const Outcome<QString> result = transcribe();
        EXPECT_EQ(result.error, c.message);
        EXPECT_EQ(Prefs::transcriptionModel(), c.storedModel);
        EXPECT_EQ(server.requestCount(), c.requests);
    }
}

TEST_F(TranscriberTest, ListModelsReturnsIdsInOrder) {
    use(Provider::openai);
    server.enqueue("GET", "/v1/models",
                   Reply::json(200, R"({"object":"list","data":[{"id":"whisper-1","owned_by":"x"},
                                                              {"id":"gpt-4o-mini"}]})"));
    const Outcome<QStringList> result = outcomeOf(Transcriber::listModels(Provider::openai));
    EXPECT_EQ(result.value,
              (QStringList{QStringLiteral("whisper-1"), QStringLiteral("gpt-4o-mini")}));
    ASSERT_EQ(server.requestCount(), 1);
    const FakeServer::Request request = server.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("Authorization"), "Bearer sk-test");
    EXPECT_FALSE(request.hasHeader("Content-Type"));

    server.enqueue("GET", "/v1/models", Reply::json(200, R"({"data":[{"name":"x"}]})"));
    EXPECT_TRUE(outcomeOf(Transcriber::listModels(Provider::openai)).platformError);
}

TEST_F(TranscriberTest, WarmUpAtMostOnceAMinute) {
    auto clock = std::chrono::steady_clock::time_point(1000s);
    installSteadyClock([&clock] { return clock; });
    server.setReply("GET", "/openai/v1/models", Reply::json(200, R"({"data":[]})"));
    int sent = 0;
    const auto warmUpsAfter = [&](std::chrono::seconds step) {
        clock += step;
        Transcriber::warmUp();
        // Nothing is awaited: wait for one more request, or a while for none.
        const auto count = [&] { return server.count("GET", "/openai/v1/models"); };
        if (!QTest::qWaitFor([&] { return count() > sent; }, 1000)) {
            QTest::qWait(100);
        }
        sent = count();
        return sent;
    };

    // Without a key nothing goes out, and the next warm-up is not delayed.
    env.secrets.items.remove(QStringLiteral("groq_api_key"));
    EXPECT_EQ(warmUpsAfter(0s), 0);
    env.secrets.set(QStringLiteral("groq_api_key"), QStringLiteral("gsk-test"));
    EXPECT_EQ(warmUpsAfter(1s), 1);
    EXPECT_EQ(warmUpsAfter(59s), 1);
    EXPECT_EQ(warmUpsAfter(1s), 2);  // exactly 60 s after the last one
    EXPECT_EQ(warmUpsAfter(30s), 2);

    const FakeServer::Request request = server.requests().last();
    EXPECT_EQ(request.header("Authorization"), "Bearer gsk-test");
}

// The Authorization header must never reach another host through a redirect.
TEST_F(TranscriberTest, RedirectToAnotherHostDoesNotCarryTheKey) {
    FakeServer other;
    other.setReply("POST", "/openai/v1/audio/transcriptions", Reply::json(200, R"({"text":"x"})"));
    server.enqueue("POST", "/openai/v1/audio/transcriptions",
                   Reply::json(307, "").header(
                       "Location", other.url("/openai/v1/audio/transcriptions").toEncoded()));

    const Outcome<QString> result = transcribe();
    EXPECT_FALSE(result.value.has_value());
    for (const FakeServer::Request& request : other.requests()) {
        EXPECT_FALSE(request.hasHeader("Authorization"));
    }
}

TEST(TranscriberBaseTest, OverridesAcceptHttpsAndLoopbackHttpOnly) {
    const QString groq = QStringLiteral("https://api.groq.com/openai/v1");
    struct Case {
        QByteArray value;
        QString base;
    };
    const Case cases[] = {
        {"", groq},
        {"https://groq.example.net/openai/v1",
         QStringLiteral("https://groq.example.net/openai/v1")},
        {"http://127.0.0.1:8080/openai/v1", QStringLiteral("http://127.0.0.1:8080/openai/v1")},
        {"http://localhost:9", QStringLiteral("http://localhost:9")},
        {"http://[::1]:9/v1", QStringLiteral("http://[::1]:9/v1")},
        {"http://groq.example.net/openai/v1", groq},
        {"http://10.0.0.1/v1", groq},
        {"ftp://127.0.0.1/v1", groq},
        {"not an address", groq},
    };
    for (const Case& c : cases) {
        qputenv("TARVEL_GROQ_API_BASE", c.value);
        EXPECT_EQ(Transcriber::baseAddress(Provider::groq), c.base) << c.value.constData();
    }
    qunsetenv("TARVEL_GROQ_API_BASE");
    EXPECT_EQ(Transcriber::baseAddress(Provider::openai),
              QStringLiteral("https://api.openai.com/v1"));
}

// What the process writes to standard error while `run` runs.
QByteArray standardErrorOf(const std::function<void()>& run) {
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("stderr.txt"));
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    FILE* log = std::fopen(logPath.toLocal8Bit().constData(), "w");
    EXPECT_NE(log, nullptr);
    if (!log) {
        close(saved);
        return {};
    }
    dup2(fileno(log), STDERR_FILENO);
    run();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::fclose(log);
    QFile file(logPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(TranscriberBaseTest, IgnoredOverrideIsReportedOnceOnStandardError) {
    const QByteArray text = standardErrorOf([] {
        qputenv("TARVEL_OPENAI_API_BASE", "http://openai.example.net/v1");
        for (int i = 0; i < 3; ++i) {
            Transcriber::baseAddress(Provider::openai);
        }
        qunsetenv("TARVEL_OPENAI_API_BASE");
    });
    EXPECT_EQ(text.count('\n'), 1) << text.constData();
    EXPECT_TRUE(text.startsWith("TARVEL_OPENAI_API_BASE")) << text.constData();
}

TEST(TranscriberBaseTest, IgnoredOverrideIsPrintedWithoutItsUserInformation) {
    const struct {
        QByteArray value;
        QByteArray printed;
    } cases[] = {
        {"http://alice:s3cret@groq.example.net/v1", "(http://groq.example.net/v1)"},
        {"http://alice@10.0.0.1:8080/v1", "(http://10.0.0.1:8080/v1)"},
        {"http://al:ice:s3c@ret@groq.example.net/v1?x=1", "(http://groq.example.net/v1?x=1)"},
        {"ftp://alice:s3cret@127.0.0.1/v1/a@b", "(ftp://127.0.0.1/v1/a@b)"},
        {"alice:s3cret@groq.example.net", "(groq.example.net)"},
        {"http://groq.example.net/v1#alice:s3cret@", "(http://groq.example.net/v1#alice:s3cret@)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        const QByteArray text = standardErrorOf([&] {
            qputenv("TARVEL_GROQ_API_BASE", c.value);
            EXPECT_EQ(Transcriber::baseAddress(Provider::groq),
                      QStringLiteral("https://api.groq.com/openai/v1"));
            qunsetenv("TARVEL_GROQ_API_BASE");
        });
        EXPECT_TRUE(text.startsWith("TARVEL_GROQ_API_BASE ignored")) << text.constData();
        EXPECT_TRUE(text.trimmed().endsWith(c.printed)) << text.constData();
        if (!c.value.contains('#')) {
            EXPECT_FALSE(text.contains("alice")) << text.constData();
            EXPECT_FALSE(text.contains("s3c")) << text.constData();
        }
    }
}

TEST(TranscriberTextTest, MentionsUnknownModel) {
    const std::pair<const char*, bool> cases[] = {
        {"The model `whisper-x` does not exist", true},
        {"model_not_found", true},
        {"MODEL has been DECOMMISSIONED", true},
        {"This model is deprecated", true},
        {"The model doesn't exist or you do not have access", true},
        {"model no longer available", true},
        {"Unsupported parameter: 'max_tokens' is not supported with this model.", true},
        {"The model is overloaded, try later", false},
        {"Resource not found", false},
        {"", false},
    };
    for (const auto& [message, expected] : cases) {
        EXPECT_EQ(Transcriber::mentionsUnknownModel(QString::fromUtf8(message)), expected)
            << message;
    }
}

}  // namespace
