#include <qcoro/qcorotask.h>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "account/AccountStatus.h"
#include "account/SessionRejection.h"
#include "engine/core/JsonFields.h"
#include "engine/core/TarvelNetwork.h"
#include "engine/transcription/MultipartBody.h"
#include "engine/transcription/Transcriber.h"
#include "engine/transcription/TranscriberSupport.h"

using namespace TranscriberSupport;
using namespace std::chrono_literals;

namespace {

const QString kPrefix = QStringLiteral("Dovrane Tarvel: ");

void applyRemainingSeconds(const std::optional<int>& seconds) {
    if (seconds) {
        AccountStatus::shared().setRemainingSeconds(std::max(0, *seconds));
    }
}

// A reply member that must be absent or of its type; a wrong type makes the reply unreadable.
void checkOptionalText(const QJsonObject& object, const QString& key) {
    std::optional<QString> ignored;
    if (!JsonFields::readText(object, key, ignored)) {
        throw unreadableReply(QStringLiteral("\"") + key + QStringLiteral("\" is not text"));
    }
}

std::optional<int> optionalInt(const QJsonObject& object, const QString& key) {
    std::optional<int> value;
    if (!JsonFields::readInt(object, key, value)) {
        throw unreadableReply(QStringLiteral("\"") + key +
                              QStringLiteral("\" is not a whole number"));
    }
    return value;
}

Transcriber::Request hostedRequest(const QString& path, const QString& token, int timeoutMs,
                                   const QByteArray& contentType, const QByteArray& body) {
    Transcriber::Request request;
    request.request = TarvelNetwork::request(Transcriber::endpoint(path, Provider::dovraneTarvel),
                                             TarvelNetwork::kRequestTimeoutMs);
    request.request.setTransferTimeout(timeoutMs);
    // A transcript or a cleaned-up text.
    request.replyLimit = Request::kLongReplyLimit;
    request.method = "POST";
    request.setBearer(token);
    request.request.setRawHeader("Content-Type", contentType);
    request.body = body;
    return request;
}

}  // namespace

QCoro::Task<QString> Transcriber::accountTranscribe(QString filePath) {
    const QString token = apiKey(Provider::dovraneTarvel);
    const QByteArray audio = readRecording(filePath);
    MultipartBody multipart;
    if (const QString language = languageSetting(); !language.isEmpty()) {
        multipart.addField(QStringLiteral("language"), language);
    }
    if (const QString vocabulary = vocabularySetting(); !vocabulary.isEmpty()) {
        multipart.addField(QStringLiteral("prompt"), vocabulary);
    }
    const Request request =
        hostedRequest(QStringLiteral("/v1/transcribe"), token, kHostedTranscriptionTimeoutMs,
                      multipart.contentType(), multipart.build(audio));
    const QByteArray body = co_await send(request, Provider::dovraneTarvel, true);

    const QJsonObject reply = replyObject(body);
    const QString text = requiredText(reply, QStringLiteral("text"));
    checkOptionalText(reply, QStringLiteral("model"));
    optionalInt(reply, QStringLiteral("seconds"));
    applyRemainingSeconds(optionalInt(reply, QStringLiteral("remainingSeconds")));
    co_return text;
}

QCoro::Task<QString> Transcriber::accountCleanup(QString text) {
    const QString token = apiKey(Provider::dovraneTarvel);
    QJsonObject json{{QStringLiteral("text"), text}};
    if (const QString vocabulary = vocabularySetting(); !vocabulary.isEmpty()) {
        json.insert(QStringLiteral("vocabulary"), vocabulary);
    }
    if (const QString language = languageSetting(); !language.isEmpty()) {
        json.insert(QStringLiteral("language"), language);
    }
    const Request request =
        hostedRequest(QStringLiteral("/v1/cleanup"), token, kChatTimeoutMs, "application/json",
                      QJsonDocument(json).toJson(QJsonDocument::Compact));
    const QByteArray body = co_await send(request, Provider::dovraneTarvel, true);

    const QJsonObject reply = replyObject(body);
    std::optional<QString> cleaned;
    if (!JsonFields::readText(reply, QStringLiteral("text"), cleaned)) {
        throw unreadableReply(QStringLiteral("\"text\" is not text"));
    }
    checkOptionalText(reply, QStringLiteral("model"));
    const QJsonValue skipped = reply.value(QStringLiteral("skipped"));
    if (!skipped.isUndefined() && !skipped.isNull() && !skipped.isBool()) {
        throw unreadableReply(QStringLiteral("\"skipped\" is not true or false"));
    }
    const QString result = cleaned.value_or(QString()).trimmed();
    co_return result.isEmpty() ? text : result;
}

RetryPolicy Transcriber::hostedRetry() {
    RetryPolicy policy;
    const QStringList rateLimited{QStringLiteral("rate_limited"),
                                  QStringLiteral("upstream_rate_limited")};
    policy.triggers = {{502, {}}, {504, {}}, {429, rateLimited}};
    policy.quota = ErrorBody::Quota::read;
    policy.wait = 1500ms;
    policy.retryAfter = RetryPolicy::RetryAfter::milliseconds;
    policy.cap = 5s;
    return policy;
}

std::optional<std::chrono::milliseconds> Transcriber::accountRetryDelay(
    int status, const std::optional<QString>& code, const std::optional<QString>& retryAfter) {
    return hostedRetry().delay("POST", status, code, retryAfter);
}

TarvelError Transcriber::accountFailure(int status, const std::optional<ErrorBody>& body,
                                        const QString& tokenSent) {
    static const QString minutesUsedUp =
        kPrefix + QStringLiteral("daily minutes used up. Resets at midnight UTC.");
    static const QString sessionGone =
        kPrefix + QStringLiteral("the session of this request has ended. Try again.");

    if (body) {
        applyRemainingSeconds(body->remainingSeconds);
    }
    std::optional<QString> unmatchedCode;
    if (body && body->code) {
        const QString code = body->code->trimmed().toLower();
        if (code == QLatin1String("quota_exceeded")) {
            return TarvelError::api(minutesUsedUp);
        }
        if (code == QLatin1String("rate_limited") ||
            code == QLatin1String("upstream_rate_limited")) {
            return TarvelError::api(kPrefix + QStringLiteral("busy, try again in a moment."));
        }
        if (code == QLatin1String("unauthorized") || code == QLatin1String("invalid_token")) {
            return rejectedToken(sessionGone, tokenSent);
        }
        unmatchedCode = code;
    }
    if (status == 429 && body && body->remainingSeconds == 0) {
        return TarvelError::api(minutesUsedUp);
    }
    if (status == 403) {
        return TarvelError::api(kPrefix + QStringLiteral("this account may not use dictation."));
    }
    if (status == 401) {
        return rejectedToken(sessionGone, tokenSent);
    }
    QString detail = QStringLiteral("HTTP ") + QString::number(status);
    if (body && body->message) {
        detail = *body->message;
    } else if (unmatchedCode) {
        detail = *unmatchedCode;
    }
    return TarvelError::api(kPrefix + detail);
}

TarvelError Transcriber::rejectedToken(const QString& otherwise, const QString& tokenSent) {
    // Only the session that the request carried is signed out; a newer one stays.
    if (SessionRejection::signOutIfCurrent(tokenSent)) {
        return TarvelError::api(SessionRejection::signedOutMessage());
    }
    return TarvelError::api(otherwise);
}
