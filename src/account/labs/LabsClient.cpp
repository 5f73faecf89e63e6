#include "account/labs/LabsClient.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "engine/core/AccountSessionStore.h"
#include "engine/core/JsonFields.h"
#include "engine/core/TarvelError.h"
#include "engine/core/TarvelNetwork.h"
#include "engine/core/Text.h"

namespace {

std::optional<QJsonObject> object(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

std::optional<bool> requiredBool(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isBool()) {
        return std::nullopt;
    }
    return value.toBool();
}

// Reading the replies stays out of the coroutines: plain functions, plain lifetimes.
LabsProviders decodeProviders(const QByteArray& body) {
    const auto reply = object(body);
    if (!reply) {
        throw AccountClient::unreadableReply();
    }
    const auto claude = requiredBool(*reply, QStringLiteral("claude"));
    const auto chatgpt = requiredBool(*reply, QStringLiteral("chatgpt"));
    if (!claude || !chatgpt) {
        throw AccountClient::unreadableReply();
    }
    return LabsProviders{*claude, *chatgpt};
}

LabsAnswer decodeAnswer(const QByteArray& body, LabsProvider requested) {
    const auto reply = object(body);
    if (!reply) {
        throw AccountClient::unreadableReply();
    }
    std::optional<QString> text;
    std::optional<QString> provider;
    std::optional<QString> model;
    std::optional<int> inputTokens;
    std::optional<int> outputTokens;
    if (!JsonFields::readText(*reply, QStringLiteral("text"), text) ||
        !JsonFields::readText(*reply, QStringLiteral("provider"), provider) ||
        !JsonFields::readText(*reply, QStringLiteral("model"), model) ||
        !JsonFields::readInt(*reply, QStringLiteral("inputTokens"), inputTokens) ||
        !JsonFields::readInt(*reply, QStringLiteral("outputTokens"), outputTokens)) {
        throw AccountClient::unreadableReply();
    }
    LabsAnswer answer;
    answer.text = text.value_or(QString()).trimmed();
    if (answer.text.isEmpty()) {
        throw AccountError(QStringLiteral("bad_response"),
                           QStringLiteral("Dovrane Tarvel sent an empty answer back."));
    }
    answer.provider = provider.value_or(rawValue(requested));
    answer.model = model.value_or(QString());
    answer.inputTokens = inputTokens;
    answer.outputTokens = outputTokens;
    return answer;
}

QByteArray answerBody(const QString& prompt, LabsProvider provider, LabsMode mode,
                      const std::optional<QString>& language,
                      const std::optional<QString>& context) {
    QJsonObject json;
    json.insert(QStringLiteral("prompt"), Text::leadingGraphemes(prompt, LabsClient::kPromptLimit));
    json.insert(QStringLiteral("provider"), rawValue(provider));
    json.insert(QStringLiteral("mode"), rawValue(mode));
    if (language) {
        const QString trimmed = language->trimmed();
        if (!trimmed.isEmpty()) {
            json.insert(QStringLiteral("language"), trimmed);
        }
    }
    if (context) {
        const QString trimmed = context->trimmed();
        if (!trimmed.isEmpty()) {
            json.insert(QStringLiteral("context"),
                        Text::leadingGraphemes(trimmed, LabsClient::kContextLimit));
        }
    }

    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

AccountClient::Request jsonRequest(const QString& path, const QString& token) {
    AccountClient::Request request;
    request.request = TarvelNetwork::request(AccountClient::endpoint(path), LabsClient::kTimeoutMs);
    request.request.setRawHeader("Accept", "application/json");
    request.setBearer(token);
    return request;
}

}  // namespace

RetryPolicy LabsClient::labsRetry() {
    RetryPolicy policy;
    const QStringList rateLimited{QStringLiteral("rate_limited"),
                                  QStringLiteral("upstream_rate_limited")};
    policy.triggers = {{504, {QStringLiteral("upstream_timeout")}}, {429, rateLimited}};
    policy.wait = std::chrono::milliseconds(1500);
    policy.retryAfter = RetryPolicy::RetryAfter::wholeSeconds;
    policy.cap = std::chrono::seconds(10);
    return policy;
}

QString LabsClient::sessionToken() {
    if (auto token = AccountSessionStore::token()) {
        return *token;
    }
    // The sign-in prompt of the hosted service, whichever back end dictation uses: Labs always
    // runs on the hosted service.
    throw TarvelError::api(TarvelError::signInPrompt());
}

QCoro::Task<LabsProviders> LabsClient::providers() {
    const QString token = sessionToken();
    AccountClient::Request request = jsonRequest(QStringLiteral("/v1/labs/providers"), token);
    request.method = "GET";
    auto task = AccountClient::send(request, AccountClient::Credential::session, true, labsRetry());
    const QByteArray body = co_await task;

    co_return decodeProviders(body);
}

QCoro::Task<LabsAnswer> LabsClient::answer(QString prompt, LabsProvider provider, LabsMode mode,
                                           std::optional<QString> language,
                                           std::optional<QString> context) {
    const QString token = sessionToken();

    AccountClient::Request request = jsonRequest(QStringLiteral("/v1/labs/answer"), token);
    request.request.setRawHeader("Content-Type", "application/json");
    request.method = "POST";
    request.body = answerBody(prompt, provider, mode, language, context);
    auto task = AccountClient::send(request, AccountClient::Credential::session, true, labsRetry());
    const QByteArray body = co_await task;

    co_return decodeAnswer(body, provider);
}
