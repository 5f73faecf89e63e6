#include <gtest/gtest.h>

#include "TranscriberTestSupport.h"
#include "engine/core/Provider.h"

// Its own process: the session reads TARVEL_EXTRA_CA_FILE when it is first configured.
TEST(ExtraCaFileTest, AuthoritiesOfTheFileAreTrusted) {
    qputenv("TARVEL_EXTRA_CA_FILE", FakeServer::caFile().toLocal8Bit());
    TestEnvironment env;
    env.secrets.set(QStringLiteral("groq_api_key"), QStringLiteral("gsk-test"));
    FakeServer server(FakeServer::Scheme::HttpsUntrusted);
    server.setReply("GET", "/models", FakeServer::Reply::json(200, R"({"data":[{"id":"a"}]})"));
    qputenv("TARVEL_GROQ_API_BASE", server.base().toUtf8());

    const Outcome<QStringList> result = outcomeOf(Transcriber::listModels(Provider::groq));
    qunsetenv("TARVEL_GROQ_API_BASE");
    EXPECT_EQ(result.value, QStringList{QStringLiteral("a")}) << result.error.toStdString();
}
