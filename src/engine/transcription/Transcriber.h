#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

#include "engine/core/ModelPurpose.h"
#include "engine/core/Provider.h"
#include "engine/core/TarvelError.h"
#include "engine/transcription/AccountErrorBody.h"

// Turns a recording into text and text into cleaned-up text with the back end of the "provider"
// setting: Groq or OpenAI with the user's key, or the hosted service with the session token.
// Every call reads the settings and the Keychain afresh. Errors are TarvelError (messages start
// with the back end's display name) or PlatformError (file, transport, JSON) passed through.
class Transcriber {
public:
    // One request ready to send: URL, headers and time-out in `request` (from
    // TarvelNetwork::request), plus the method and the body.
    struct Request {
        QNetworkRequest request;
        QByteArray method = "GET";
        QByteArray body;
    };
    // Makes a request for a model id; may throw.
    using Builder = std::function<Request(const QString& model)>;

    static constexpr int kTranscriptionTimeoutMs = 60'000;
    static constexpr int kHostedTranscriptionTimeoutMs = 90'000;
    static constexpr int kChatTimeoutMs = 60'000;
    static constexpr int kModelListTimeoutMs = 30'000;
    static constexpr int kWarmUpTimeoutMs = 10'000;

    // --- Transcription, credentials, addresses, request core --------------------------------

    static QCoro::Task<QString> transcribe(QString filePath);
    // The bearer credential: the stored session token, or the trimmed Keychain key; else
    // TarvelError::noAPIKey.
    static QString apiKey(Provider provider);
    // Base address of the back end + path; TarvelError "<name>: invalid API address".
    static QUrl endpoint(const QString& path, Provider provider);
    // The Groq or OpenAI base: the built-in one, or TARVEL_GROQ_API_BASE / TARVEL_OPENAI_API_BASE
    // when that is https, or plain http to a loopback host. The hosted base is the setting.
    static QString baseAddress(Provider provider);

    // One request, with the hosted service's single delayed retry when mayRetry. Returns the
    // body of a 2xx reply; maps failure statuses to TarvelError; a missing reply (offline, TLS,
    // time-out) throws PlatformError.
    static QCoro::Task<QByteArray> send(Request request, Provider provider, bool mayRetry);
    // The request built for `model`; when its error says the model is unknown, one replacement
    // from the offered models is stored and tried once.
    static QCoro::Task<QByteArray> send(Provider provider, ModelPurpose purpose, QString model,
                                        Builder build);
    static QCoro::Task<QStringList> listModels(Provider provider);
    // Opens the connection to the back end at most once a minute; returns at once, never throws.
    static void warmUp();
    static bool mentionsUnknownModel(const QString& message);

    // The multipart request of a Groq or OpenAI transcription for a model, with a new boundary.
    static Request transcriptionRequest(const QUrl& url, const QString& key,
                                        const QByteArray& audio, const QString& model);

    // --- Cleanup pass ------------------------------------------------------------------------

    // Texts of fewer than four words come back untouched, without a request.
    static QCoro::Task<QString> cleanup(QString text);
    static QString cleanupPrompt();
    static bool isGPT5(const QString& model);
    static bool mentionsRejectedParameter(const QString& message);
    // Removes <think>...</think> blocks; an unclosed block cuts the text at its start.
    static QString strippingReasoning(const QString& content);

    // --- Hosted service ----------------------------------------------------------------------

    static QCoro::Task<QString> accountTranscribe(QString filePath);
    static QCoro::Task<QString> accountCleanup(QString text);
    // The delay before the one retry of a hosted request; none when it is not retried. The code
    // is already trimmed and lower-cased.
    static std::optional<std::chrono::milliseconds> accountRetryDelay(
        int status, const std::optional<QString>& code, const std::optional<QString>& retryAfter);
    // The user message of a failed hosted request. tokenSent is the session token the request
    // carried: a rejection signs out only while that token is still the stored one.
    static TarvelError accountFailure(int status, const std::optional<AccountErrorBody>& body,
                                      const QString& tokenSent);
    static TarvelError rejectedToken(const QString& otherwise, const QString& tokenSent);

    // --- Seams for tests ---------------------------------------------------------------------

    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Sleeper = std::function<QCoro::Task<>(std::chrono::milliseconds)>;
    static void setClock(Clock clock);        // empty: the steady clock
    static void setSleeper(Sleeper sleeper);  // empty: a precise timer
    // Forgets the last warm-up.
    static void resetWarmUp();

    Transcriber() = delete;

private:
    static QCoro::Task<QByteArray> hostedFailure(Request request, int status, QByteArray body,
                                                 std::optional<QString> retryAfter, bool mayRetry);
    static Request chatRequest(Provider provider, const QUrl& url, const QString& key,
                               const QString& prompt, const QString& text, const QString& model,
                               bool minimal);
};
