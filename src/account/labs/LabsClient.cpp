#include "account/labs/LabsClient.h"

#include <qcoro/qcorotimer.h>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBoundaryFinder>
#include <QTimer>

#include "engine/core/AccountSessionStore.h"
#include "engine/core/JsonFields.h"
#include "engine/core/PreciseSleep.h"
#include "engine/core/TarvelError.h"
#include "engine/core/TarvelNetwork.h"

namespace {

LabsClient::Sleeper& installedSleeper() {
    static LabsClient::Sleeper sleeper;
    return sleeper;
}

AccountError unreadable() {
    return AccountError(QStringLiteral("bad_response"),
                        QStringLiteral("Dovrane Tarvel sent something this app could not read."));
}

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
        throw unreadable();
    }
    const auto claude = requiredBool(*reply, QStringLiteral("claude"));
    const auto chatgpt = requiredBool(*reply, QStringLiteral("chatgpt"));
    if (!claude || !chatgpt) {
        throw unreadable();
    }
    return LabsProviders{*claude, *chatgpt};
}

LabsAnswer decodeAnswer(const QByteArray& body, LabsProvider requested) {
    const auto reply = object(body);
    if (!reply) {
        throw unreadable();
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
        throw unreadable();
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
    json.insert(QStringLiteral("prompt"), LabsClient::leading(prompt, LabsClient::kPromptLimit));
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
                        LabsClient::leading(trimmed, LabsClient::kContextLimit));
        }
    }

    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

AccountClient::Request jsonRequest(const QString& path, const QString& token) {
    AccountClient::Request request;
    request.request = TarvelNetwork::request(AccountClient::endpoint(path), LabsClient::kTimeoutMs);
    request.request.setRawHeader("Accept", "application/json");
    request.request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    return request;
}

}  // namespace

void LabsClient::setSleeper(Sleeper sleeper) {
    installedSleeper() = std::move(sleeper);
}

QCoro::Task<> LabsClient::sleep(std::chrono::milliseconds delay) {
    if (const Sleeper& sleeper = installedSleeper()) {
        co_await sleeper(delay);
    } else {
        co_await preciseSleep(delay);
    }
}

QString LabsClient::leading(const QString& text, int limit) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (count < limit) {
        if (finder.toNextBoundary() < 0) {
            return text;
        }
        ++count;
    }
    return text.left(finder.position());
}

QString LabsClient::sessionToken() {
    if (auto token = AccountSessionStore::token()) {
        return *token;
    }
    // The sign-in prompt of the hosted service, whichever back end dictation uses: Labs always
    // runs on the hosted service.
    throw TarvelError::api(QStringLiteral("Sign in under Settings to start dictating"));
}

QCoro::Task<LabsProviders> LabsClient::providers() {
    const QString token = sessionToken();
    AccountClient::Request request = jsonRequest(QStringLiteral("/v1/labs/providers"), token);
    request.method = "GET";
    const QByteArray body = co_await send(std::move(request), true, true);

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
    const QByteArray body = co_await send(std::move(request), true, true);

    co_return decodeAnswer(body, provider);
}

QCoro::Task<QByteArray> LabsClient::send(AccountClient::Request request, bool usingSession,
                                         bool mayRetry) {
    // Throws the "network" error when no reply came.
    const AccountClient::Reply reply = co_await AccountClient::perform(request);
    if (reply.status >= 200 && reply.status <= 299) {
        co_return reply.body;
    }

    const AccountClient::ErrorBody error = AccountClient::errorBody(reply.body);
    std::optional<QString> code;
    if (error.code) {
        code = error.code->trimmed().toLower();
    }
    const std::optional<int> retryAfter =
        reply.status > 0 ? AccountClient::seconds(reply.retryAfter) : std::nullopt;

    if (mayRetry) {
        if (const auto delay = retryDelay(reply.status, code, retryAfter)) {
            co_await sleep(*delay);
            co_return co_await send(std::move(request), usingSession, false);
        }
    }

    throw AccountClient::failure(
        reply.status, error.code, error.message, retryAfter,
        usingSession ? AccountClient::Credential::session : AccountClient::Credential::anonymous,
        AccountClient::bearerToken(request.request));
}

std::optional<std::chrono::milliseconds> LabsClient::retryDelay(int status,
                                                                const std::optional<QString>& code,
                                                                std::optional<int> retryAfter) {
    const bool due = (status == 504 && code == QStringLiteral("upstream_timeout")) ||
                     (status == 429 && (code == QStringLiteral("rate_limited") ||
                                        code == QStringLiteral("upstream_rate_limited")));
    if (!due) {
        return std::nullopt;
    }
    if (!retryAfter || *retryAfter < 1) {
        return std::chrono::milliseconds(1500);
    }
    return std::chrono::seconds(std::min(*retryAfter, 10));
}
