#include <gtest/gtest.h>

#include "TranscriberTestSupport.h"
#include "engine/core/Provider.h"

// Its own process: no test CA has been trusted here.
TEST(UntrustedCertificateTest, UnknownAuthorityIsRefused) {
    TestEnvironment env;
    env.secrets.set(QStringLiteral("groq_api_key"), QStringLiteral("gsk-test"));
    FakeServer server(FakeServer::Scheme::HttpsUntrusted);
    server.setReply("GET", "/models", FakeServer::Reply::json(200, R"({"data":[]})"));
    qputenv("TARVEL_GROQ_API_BASE", server.base().toUtf8());

    const Outcome<QStringList> result = outcomeOf(Transcriber::listModels(Provider::groq));
    qunsetenv("TARVEL_GROQ_API_BASE");
    EXPECT_TRUE(result.platformError);
    EXPECT_EQ(server.requestCount(), 0);
}
