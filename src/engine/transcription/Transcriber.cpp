#include "engine/transcription/Transcriber.h"

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkReply>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "account/AccountClient.h"
#include "engine/core/Clock.h"
#include "engine/core/Keychain.h"
#include "engine/core/Prefs.h"
#include "engine/core/Settings.h"
#include "engine/core/TarvelNetwork.h"
#include "engine/core/Text.h"
#include "engine/transcription/ModelResolver.h"
#include "engine/transcription/MultipartBody.h"
#include "engine/transcription/TranscriberSupport.h"

using namespace std::chrono_literals;

namespace {

const QString kGroqBase = QStringLiteral("https://api.groq.com/openai/v1");
const QString kOpenAIBase = QStringLiteral("https://api.openai.com/v1");

std::optional<std::chrono::nanoseconds>& lastWarmUp() {
    static std::optional<std::chrono::nanoseconds> instant;
    return instant;
}

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The address without the user name and password before its host, so that a rejected value can
// be shown. Cut by hand: a value that QUrl cannot parse may hold them too.
QString withoutUserInfo(const QString& address) {
    const qsizetype scheme = address.indexOf(QLatin1String("://"));
    const qsizetype authority = scheme < 0 ? 0 : scheme + 3;
    qsizetype end = address.size();
    for (const QChar delimiter : {u'/', u'?', u'#'}) {
        const qsizetype at = address.indexOf(delimiter, authority);
        if (at >= 0) {
            end = std::min(end, at);
        }
    }
    const qsizetype at = end > authority ? address.lastIndexOf(u'@', end - 1) : -1;
    if (at < authority) {
        return address;
    }
    return address.left(authority) + address.mid(at + 1);
}

// An override of a built-in base: https anywhere, plain http only to this computer.
QString overriddenBase(const char* variable, const QString& builtIn) {
    const QString value = qEnvironmentVariable(variable);
    if (value.isEmpty()) {
        return builtIn;
    }
    const QUrl url(value, QUrl::StrictMode);
    const bool usable = url.isValid() && !url.host().isEmpty() && !url.hasQuery() &&
                        !url.hasFragment() &&
                        (url.scheme() == QLatin1String("https") ||
                         (url.scheme() == QLatin1String("http") && isLoopbackHost(url.host())));
    if (usable) {
        return value;
    }
    // One line per rejected value, however often the base is read.
    static QSet<QString> reported;
    const QString key = QString::fromLatin1(variable) + u'=' + value;
    if (!reported.contains(key)) {
        reported.insert(key);
        std::fprintf(stderr,
                     "%s ignored: use an https address, or http only for this computer (%s)\n",
                     variable, qPrintable(withoutUserInfo(value)));
    }
    return builtIn;
}

QCoro::Task<> hostedWarmUp() {
    try {
        const QString token = Transcriber::apiKey(Provider::dovraneTarvel);
        co_await AccountClient::me(token);
    } catch (...) {
        // Only the connection matters; the account lookup keeps its own effects.
    }
}

}  // namespace

namespace TranscriberSupport {

QString languageSetting() {
    return Text::trimmedOf(Settings::shared().string(PrefsKey::language),
                           Text::Blank::spacesAndTabs);
}

QString vocabularySetting() {
    return Settings::shared().string(PrefsKey::vocabulary).trimmed();
}

QByteArray readRecording(const QString& filePath) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        throw PlatformError(QStringLiteral("The recording could not be read: ") +
                            file.errorString());
    }
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw PlatformError(QStringLiteral("The recording could not be read: ") +
                            file.errorString());
    }
    return data;
}

QJsonObject replyObject(const QByteArray& body) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw unreadableReply(parseError.errorString());
    }
    if (!document.isObject()) {
        throw unreadableReply(QStringLiteral("not an object"));
    }
    return document.object();
}

PlatformError unreadableReply(const QString& why) {
    return PlatformError(QStringLiteral("The reply could not be read (") + why +
                         QStringLiteral(")."));
}

QString requiredText(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isString()) {
        throw unreadableReply(QStringLiteral("no text under \"") + key + u'"');
    }
    return value.toString();
}

}  // namespace TranscriberSupport

using namespace TranscriberSupport;

// --- Credentials and addresses ----------------------------------------------------------------

QString Transcriber::apiKey(Provider provider) {
    // The session token is read as AccountSessionStore::token() reads it: trimmed, none when
    // empty. A keyring that cannot be read is no missing key: asking for one would mislead.
    const Keychain::ReadResult stored =
        Keychain::read(keychainAccount(provider).value_or(Keychain::kSessionAccount));
    if (const std::optional<QString> failure = Keychain::readFailure(stored)) {
        throw PlatformError(*failure);
    }
    const QString key = stored.value.value_or(QString()).trimmed();
    if (key.isEmpty()) {
        throw TarvelError::noAPIKey();
    }
    return key;
}

QString Transcriber::baseAddress(Provider provider) {
    switch (provider) {
        case Provider::dovraneTarvel:
            return Prefs::accountBaseURL();
        case Provider::groq:
            return overriddenBase("TARVEL_GROQ_API_BASE", kGroqBase);
        case Provider::openai:
            return overriddenBase("TARVEL_OPENAI_API_BASE", kOpenAIBase);
    }
    return {};
}

QUrl Transcriber::endpoint(const QString& path, Provider provider) {
    const QUrl url(baseAddress(provider) + path, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        throw TarvelError::api(displayName(provider) + QStringLiteral(": invalid API address"));
    }
    return url;
}

// --- Request core -----------------------------------------------------------------------------

QCoro::Task<QByteArray> Transcriber::send(Request request, Provider provider, bool mayRetry) {
    const bool hosted = provider == Provider::dovraneTarvel;
    auto task = TarvelNetwork::send(request, hosted && mayRetry ? hostedRetry() : RetryPolicy());
    const TarvelNetwork::Exchange reply = co_await task;
    if (reply.transportError) {
        throw PlatformError(*reply.transportError);
    }
    if (reply.status >= 200 && reply.status <= 299) {
        co_return reply.body;
    }
    if (hosted) {
        throw accountFailure(reply.status, ErrorBody::decode(reply.body, ErrorBody::Quota::read),
                             request.bearerToken());
    }
    const QString name = displayName(provider);
    if (reply.status == 401) {
        throw TarvelError::api(name + QStringLiteral(": API key rejected. Check it in Settings."));
    }
    QString detail = QStringLiteral("HTTP ") + QString::number(reply.status);
    if (const std::optional<ErrorBody> error = ErrorBody::decode(reply.body)) {
        if (error->message) {
            detail = *error->message;
        } else if (error->code) {
            detail = *error->code;
        }
    }
    throw TarvelError::api(name + QStringLiteral(": ") + detail);
}

QCoro::Task<QByteArray> Transcriber::send(Provider provider, ModelPurpose purpose, QString model,
                                          Builder build) {
    std::optional<TarvelError> first;
    std::optional<QByteArray> body;
    try {
        Request request = build(model);
        body = co_await send(std::move(request), provider, true);
    } catch (const TarvelError& error) {
        if (error.kind() != TarvelError::Kind::api || !mentionsUnknownModel(error.message())) {
            throw;
        }
        first = error;
    }
    if (body) {
        co_return *body;
    }

    QStringList offered;
    try {
        offered = co_await listModels(provider);
    } catch (const std::exception&) {
        throw *first;
    }
    const std::optional<QString> replacement =
        ModelResolver::resolve(purpose, provider, offered, model);
    if (!replacement || *replacement == model) {
        throw *first;
    }
    // Stored before the retry so that the next dictation uses it even if this one fails.
    Prefs::setModel(*replacement, purpose);
    Request retry = build(*replacement);
    co_return co_await send(std::move(retry), provider, true);
}

bool Transcriber::mentionsUnknownModel(const QString& message) {
    const QString lower = message.toLower();
    if (!lower.contains(QLatin1String("model"))) {
        return false;
    }
    static const char* const phrases[] = {"not found",     "not_found",      "does not exist",
                                          "doesn't exist", "decommissioned", "deprecated",
                                          "not supported", "no longer"};
    for (const char* phrase : phrases) {
        if (lower.contains(QLatin1String(phrase))) {
            return true;
        }
    }
    return false;
}

// --- Transcription ----------------------------------------------------------------------------

Transcriber::Request Transcriber::transcriptionRequest(const QUrl& url, const QString& key,
                                                       const QByteArray& audio,
                                                       const QString& model) {
    MultipartBody multipart;
    multipart.addField(QStringLiteral("model"), model);
    multipart.addField(QStringLiteral("response_format"), QStringLiteral("json"));
    if (const QString language = languageSetting(); !language.isEmpty()) {
        multipart.addField(QStringLiteral("language"), language);
    }
    if (const QString vocabulary = vocabularySetting(); !vocabulary.isEmpty()) {
        multipart.addField(QStringLiteral("prompt"),
                           QStringLiteral("Vocabulary that may appear: ") + vocabulary);
    }
    Request request;
    request.request = TarvelNetwork::request(url, TarvelNetwork::kRequestTimeoutMs);
    request.request.setTransferTimeout(kTranscriptionTimeoutMs);
    request.replyLimit = Request::kLongReplyLimit;
    request.method = "POST";
    request.setBearer(key);
    request.request.setRawHeader("Content-Type", multipart.contentType());
    request.body = multipart.build(audio);
    return request;
}

QCoro::Task<QString> Transcriber::transcribe(QString filePath) {
    const Provider provider = Prefs::provider();
    if (provider == Provider::dovraneTarvel) {
        co_return co_await accountTranscribe(filePath);
    }
    const QString key = apiKey(provider);
    const QByteArray audio = readRecording(filePath);
    const QUrl url = endpoint(QStringLiteral("/audio/transcriptions"), provider);
    const QString model = Prefs::transcriptionModel();
    Builder build = [url, key, audio](const QString& id) {
        return transcriptionRequest(url, key, audio, id);
    };
    const QByteArray body =
        co_await send(provider, ModelPurpose::transcription, model, std::move(build));
    co_return requiredText(replyObject(body), QStringLiteral("text"));
}

// --- Model list and warm-up -------------------------------------------------------------------

QCoro::Task<QStringList> Transcriber::listModels(Provider provider) {
    const QString key = apiKey(provider);
    if (provider == Provider::dovraneTarvel) {
        co_await AccountClient::me(key);
        co_return QStringList{QStringLiteral("account")};
    }
    Request request;
    request.request = TarvelNetwork::request(endpoint(QStringLiteral("/models"), provider),
                                             TarvelNetwork::kRequestTimeoutMs);
    request.request.setTransferTimeout(kModelListTimeoutMs);
    request.setBearer(key);
    const QByteArray body = co_await send(request, provider, true);

    const QJsonValue data = replyObject(body).value(QStringLiteral("data"));
    if (!data.isArray()) {
        throw unreadableReply(QStringLiteral("no model list"));
    }
    QStringList ids;
    for (const QJsonValue& entry : data.toArray()) {
        if (!entry.isObject()) {
            throw unreadableReply(QStringLiteral("a model that is not an object"));
        }
        ids.append(requiredText(entry.toObject(), QStringLiteral("id")));
    }
    co_return ids;
}

void Transcriber::warmUp() {
    const std::chrono::nanoseconds instant = Clock::shared().monotonicNow();
    if (lastWarmUp() && instant - *lastWarmUp() < 60s) {
        return;
    }
    const Provider provider = Prefs::provider();
    QString key;
    try {
        key = apiKey(provider);
    } catch (const std::exception&) {
        return;
    }
    lastWarmUp() = instant;

    if (provider == Provider::dovraneTarvel) {
        hostedWarmUp();
        return;
    }
    QUrl url;
    try {
        url = endpoint(QStringLiteral("/models"), provider);
    } catch (const std::exception&) {
        return;
    }
    Request request;
    request.request = TarvelNetwork::request(url, TarvelNetwork::kRequestTimeoutMs);
    request.request.setTransferTimeout(kWarmUpTimeoutMs);
    request.setBearer(key);
    QNetworkReply* reply = TarvelNetwork::session().get(request.request);
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

// --- Seams ------------------------------------------------------------------------------------

void Transcriber::resetWarmUp() {
    lastWarmUp().reset();
}
