#include "account/AccountClient.h"

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <algorithm>

#include "account/AccountStatus.h"
#include "account/SessionRejection.h"
#include "engine/core/AccountSessionStore.h"
#include "engine/core/JsonFields.h"
#include "engine/core/Logging.h"
#include "engine/core/Prefs.h"
#include "engine/core/TarvelNetwork.h"
#include "engine/core/Text.h"

using namespace std::chrono_literals;

namespace {

QString normalisedEmail(const QString& email) {
    return email.trimmed().toLower();
}

AccountClient::Request makeRequest(const QString& path, const QByteArray& method,
                                   const std::optional<QString>& token,
                                   const std::optional<QJsonObject>& body) {
    AccountClient::Request request;
    request.request =
        TarvelNetwork::request(AccountClient::endpoint(path), AccountClient::kTimeoutMs);
    request.method = method;
    request.request.setRawHeader("Accept", "application/json");
    if (token) {
        request.setBearer(*token);
    }
    if (body) {
        request.request.setRawHeader("Content-Type", "application/json");
        request.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    return request;
}

std::optional<QJsonDocument> parse(const QByteArray& body) {
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        return std::nullopt;
    }
    return document;
}

// Every entry must be readable; one bad entry fails the list.
bool readDeviceList(const QJsonValue& value, QList<DeviceSession>& out) {
    if (!value.isArray()) {
        return false;
    }
    out.clear();
    for (const QJsonValue& entry : value.toArray()) {
        const std::optional<DeviceSession> session = DeviceSession::fromJson(entry);
        if (!session) {
            return false;
        }
        out.append(*session);
    }
    return true;
}

bool readOptionalDeviceList(const QJsonObject& object, const QString& key,
                            std::optional<QList<DeviceSession>>& out) {
    const QJsonValue value = object.value(key);
    out.reset();
    if (value.isUndefined() || value.isNull()) {
        return true;
    }
    QList<DeviceSession> list;
    if (!readDeviceList(value, list)) {
        return false;
    }
    out = list;
    return true;
}

}  // namespace

// --- Request core --------------------------------------------------------------------------

AccountError AccountClient::networkError() {
    return AccountError(
        QStringLiteral("network"),
        QStringLiteral("Could not reach Dovrane Tarvel. Check the network and try again."));
}

AccountError AccountClient::unreadableReply() {
    return AccountError(QStringLiteral("bad_response"),
                        QStringLiteral("Dovrane Tarvel sent something this app could not read."));
}

QUrl AccountClient::endpoint(const QString& path) {
    const QUrl url(Prefs::accountBaseURL() + path, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        throw AccountError(std::nullopt, QStringLiteral("Dovrane Tarvel: invalid API address"));
    }
    return url;
}

RetryPolicy AccountClient::accountRetry() {
    RetryPolicy policy;
    policy.triggers = {{502, {}}, {503, {}}, {504, {}}};
    policy.methods = {"GET"};
    policy.wait = 1s;
    // Only the Labs calls give up on a cancelled wait.
    policy.retryAfterCutShortWait = true;
    return policy;
}

QCoro::Task<QByteArray> AccountClient::send(Request request, Credential credential, bool mayRetry,
                                            RetryPolicy policy) {
    // Method, address and status only: never a header or a body (they carry the token).
    const auto log = [](const Request& sent, const TarvelNetwork::Exchange& exchange) {
        qCDebug(lcAccount) << sent.method << sent.request.url().toString(QUrl::RemoveQuery)
                           << exchange.status << exchange.transportError.has_value();
    };
    auto task = TarvelNetwork::send(request, mayRetry ? std::move(policy) : RetryPolicy(), log);
    const TarvelNetwork::Exchange reply = co_await task;
    if (reply.tooLarge) {
        throw AccountError(QStringLiteral("bad_response"), TarvelNetwork::kReplyTooLarge);
    }
    if (reply.transportError) {
        throw networkError();
    }
    if (reply.status >= 200 && reply.status <= 299) {
        co_return reply.body;
    }
    const ErrorBody body = ErrorBody::decode(reply.body).value_or(ErrorBody());
    throw failure(reply.status, body.code, body.message, seconds(reply.retryAfter), credential,
                  request.bearerToken());
}

AccountError AccountClient::failure(int status, const std::optional<QString>& rawCode,
                                    const std::optional<QString>& rawMessage,
                                    std::optional<int> retryAfter, Credential credential,
                                    const QString& tokenSent) {
    std::optional<QString> code;
    if (rawCode) {
        code = rawCode->trimmed().toLower();
    }
    std::optional<QString> message;
    if (rawMessage && !rawMessage->trimmed().isEmpty()) {
        message = rawMessage->trimmed();
    }
    const auto fixed = [&](const char* text) {
        return AccountError(code, QString::fromUtf8(text));
    };
    const auto server = [&](const char* otherwise, std::optional<int> retry = std::nullopt) {
        return AccountError(code, message.value_or(QString::fromUtf8(otherwise)), retry);
    };
    const auto is = [&](std::initializer_list<const char*> names) {
        return code && std::any_of(names.begin(), names.end(),
                                   [&](const char* name) { return *code == QLatin1String(name); });
    };
    static constexpr const char* kTooMany = "Too many requests just now. Try again in a moment.";

    if (is({"unauthorized", "unauthorised", "invalid_token"})) {
        return unauthorized(code, credential, tokenSent);
    }
    if (is({"signups_closed"})) {
        return fixed("Testing is full for now, ask Dovrane for an invite.");
    }
    if (is({"invalid_code"})) {
        return fixed("That code is not right. Check it and try again.");
    }
    if (is({"code_expired"})) {
        return fixed("That code has expired. Ask for a new one.");
    }
    if (is({"invalid_email"})) {
        return fixed("That does not look like an email address.");
    }
    if (is({"rate_limited", "upstream_rate_limited"})) {
        return server(kTooMany, retryAfter);
    }
    if (is({"quota_exceeded"})) {
        return server("Today's dictation allowance is used up. It resets at midnight UTC.");
    }
    if (is({"refused"})) {
        return server("That request was declined.");
    }
    if (is({"labs_unavailable"})) {
        return server("Labs is not available right now. Try again shortly.");
    }
    if (is({"upstream_auth"})) {
        return server("Dovrane Tarvel's connection to that provider was rejected.");
    }
    if (is({"upstream_error", "upstream_unreachable"})) {
        return server("Could not reach that provider. Try again.");
    }
    if (is({"upstream_timeout"})) {
        return server("That provider took too long to answer. Try again.");
    }
    if (is({"bad_request"})) {
        return server("That request could not be understood.");
    }
    switch (status) {
        case 429:
            return server(kTooMany, retryAfter);
        case 403:
            return server("This account cannot be used. Please get in touch.");
        case 401:
            return unauthorized(code, credential, tokenSent);
        default:
            return AccountError(code, message.value_or(QStringLiteral("Dovrane Tarvel: HTTP ") +
                                                       QString::number(status) + QLatin1Char('.')));
    }
}

AccountError AccountClient::unauthorized(const std::optional<QString>& code, Credential credential,
                                         const QString& tokenSent) {
    const QString resultCode = code.value_or(QStringLiteral("unauthorized"));
    switch (credential) {
        case Credential::session:
            SessionRejection::signOutIfCurrent(tokenSent);
            return AccountError(resultCode, SessionRejection::signedOutMessage());
        case Credential::logout:
            return AccountError(resultCode, SessionRejection::signedOutMessage());
        case Credential::anonymous:
            break;
    }
    return AccountError(resultCode,
                        QStringLiteral("Dovrane Tarvel did not accept that request. Ask for a new "
                                       "code and try again."));
}

std::optional<int> AccountClient::seconds(const std::optional<QString>& text) {
    return retryAfterWholeSeconds(text);
}

// --- Endpoints -----------------------------------------------------------------------------

QCoro::Task<int> AccountClient::requestCode(QString email, QString device) {
    QJsonObject body;
    body.insert(QStringLiteral("email"), normalisedEmail(email));
    body.insert(QStringLiteral("device"), trim(device));
    auto task =
        send(makeRequest(QStringLiteral("/v1/auth/request-code"), "POST", std::nullopt, body),
             Credential::anonymous, true);
    const QByteArray reply = co_await task;
    // The lifetime is informative only: anything unreadable falls back to the usual ten minutes.
    const std::optional<QJsonDocument> document = parse(reply);
    if (document && document->isObject()) {
        std::optional<int> expires;
        if (JsonFields::readInt(document->object(), QStringLiteral("expiresInSeconds"), expires) &&
            expires) {
            co_return *expires;
        }
    }
    co_return 600;
}

QCoro::Task<AccountSession> AccountClient::verify(QString email, QString code, QString device) {
    const QString sentEmail = normalisedEmail(email);
    QJsonObject body;
    body.insert(QStringLiteral("email"), sentEmail);
    body.insert(QStringLiteral("code"), code.trimmed());
    body.insert(QStringLiteral("device"), trim(device));
    auto task = send(makeRequest(QStringLiteral("/v1/auth/verify"), "POST", std::nullopt, body),
                     Credential::anonymous, true);
    const QByteArray reply = co_await task;

    using namespace JsonFields;
    const std::optional<QJsonDocument> document = parse(reply);
    if (!document || !document->isObject()) {
        throw unreadableReply();
    }
    const QJsonObject object = document->object();
    std::optional<QString> token, expiresAt, userEmail, plan;
    std::optional<int> dailyMinutes;
    if (!readText(object, QStringLiteral("token"), token) ||
        !readText(object, QStringLiteral("expiresAt"), expiresAt)) {
        throw unreadableReply();
    }
    const QJsonValue user = object.value(QStringLiteral("user"));
    if (!user.isUndefined() && !user.isNull()) {
        if (!user.isObject() || !readText(user.toObject(), QStringLiteral("email"), userEmail) ||
            !readText(user.toObject(), QStringLiteral("plan"), plan) ||
            !readInt(user.toObject(), QStringLiteral("dailyMinutes"), dailyMinutes)) {
            throw unreadableReply();
        }
    }
    const QString trimmedToken = token.value_or(QString()).trimmed();
    if (trimmedToken.isEmpty()) {
        throw AccountError(
            QStringLiteral("bad_response"),
            QStringLiteral("Dovrane Tarvel did not send a session back. Try signing in again."));
    }
    AccountSession session;
    session.token = trimmedToken;
    session.email = userEmail.value_or(sentEmail);
    session.plan = plan.value_or(QStringLiteral("trial"));
    session.dailyMinutes = dailyMinutes.value_or(0);
    session.expiresAt = date(expiresAt);
    co_return session;
}

QCoro::Task<AccountInfo> AccountClient::me(QString token) {
    auto task = send(makeRequest(QStringLiteral("/v1/me"), "GET", token, std::nullopt),
                     Credential::session, true);
    const QByteArray reply = co_await task;
    const std::optional<AccountInfo> info = AccountInfo::fromJson(reply);
    if (!info) {
        throw unreadableReply();
    }
    AccountStatus& status = AccountStatus::shared();
    status.setInfo(info);
    if (info->remainingSeconds) {
        status.setRemainingSeconds(std::max(0, *info->remainingSeconds));
    }
    // Only the account whose session asked may name the signed-in address: a reply to a session
    // that has since been replaced must not overwrite the new one's.
    if (status.signedIn() && info->email && !info->email->isEmpty() &&
        SessionRejection::isCurrent(token)) {
        status.setEmail(*info->email);
        Prefs::setAccountEmail(*info->email);
    }
    co_return *info;
}

QCoro::Task<void> AccountClient::logout(QString token) {
    auto task = send(makeRequest(QStringLiteral("/v1/auth/logout"), "POST", token, QJsonObject()),
                     Credential::logout, true);
    co_await task;
}

QCoro::Task<QList<DeviceSession>> AccountClient::sessions(QString token) {
    auto task = send(makeRequest(QStringLiteral("/v1/auth/sessions"), "GET", token, std::nullopt),
                     Credential::session, true);
    const QByteArray reply = co_await task;
    const std::optional<QJsonDocument> document = parse(reply);
    if (document) {
        QList<DeviceSession> list;
        if (document->isArray() && readDeviceList(document->array(), list)) {
            co_return list;
        }
        if (document->isObject()) {
            std::optional<QList<DeviceSession>> sessions, data;
            if (readOptionalDeviceList(document->object(), QStringLiteral("sessions"), sessions) &&
                readOptionalDeviceList(document->object(), QStringLiteral("data"), data)) {
                co_return sessions ? *sessions : data.value_or(QList<DeviceSession>());
            }
        }
    }
    throw unreadableReply();
}

QCoro::Task<void> AccountClient::revokeSession(QString token, QString id) {
    QJsonObject body;
    body.insert(QStringLiteral("id"), id);
    auto task = send(makeRequest(QStringLiteral("/v1/auth/sessions/revoke"), "POST", token, body),
                     Credential::session, true);
    co_await task;
}

// --- Text helpers --------------------------------------------------------------------------

std::optional<QDateTime> AccountClient::date(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    const QString trimmed = text->trimmed();
    // Qt's ISO reader also takes a date alone or a time without a zone; the service's dates are
    // always a full date and time with a zone.
    static const QRegularExpression form(QStringLiteral(
        R"(^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]+)?(Z|[+-][0-9]{2}:[0-9]{2})$)"));
    if (trimmed.isEmpty() || !form.match(trimmed).hasMatch()) {
        return std::nullopt;
    }
    const QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    return parsed;
}

QString AccountClient::trim(const QString& device) {
    const QString trimmed = device.trimmed();
    if (trimmed.isEmpty()) {
        return QStringLiteral("Computer");
    }
    return Text::leadingGraphemes(trimmed, 64);
}

bool AccountClient::looksLikeEmail(const QString& text) {
    const QString address = text.trimmed().toLower();
    if (address.isEmpty() || Text::graphemeCount(address) > 254) {
        return false;
    }
    if (std::any_of(address.begin(), address.end(), [](QChar c) { return c.isSpace(); })) {
        return false;
    }
    const QStringList pieces = address.split(QLatin1Char('@'));
    if (pieces.size() != 2 || pieces[0].isEmpty()) {
        return false;
    }
    const QString& domain = pieces[1];
    return domain.contains(QLatin1Char('.')) && !domain.startsWith(QLatin1Char('.')) &&
           !domain.endsWith(QLatin1Char('.'));
}
