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

#include "engine/core/ErrorBody.h"
#include "engine/core/ModelPurpose.h"
#include "engine/core/Provider.h"
#include "engine/core/Request.h"
#include "engine/core/RetryPolicy.h"
#include "engine/core/TarvelError.h"

// Turns a recording into text and text into cleaned-up text with the back end of the "provider"
// setting: Groq or OpenAI with the user's key, or the hosted service with the session token.
// Every call reads the settings and the Keychain afresh. Errors are TarvelError (messages start
// with the back end's display name) or PlatformError (file, transport, JSON) passed through.
class Transcriber {
public:
    using Request = ::Request;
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
    // TarvelError::noAPIKey, or a PlatformError "Couldn't read the keyring: …" when the keyring
    // could not be read.
    static QString apiKey(Provider provider);
    // Base address of the back end + path; TarvelError "<name>: invalid API address".
    static QUrl endpoint(const QString& path, Provider provider);
    // The Groq or OpenAI base: the built-in one, or TARVEL_GROQ_API_BASE / TARVEL_OPENAI_API_BASE
    // when that is https, or plain http to a loopback host. The hosted base is the setting.
    static QString baseAddress(Provider provider);

    // One request, with the hosted service's retry (hostedRetry()) when mayRetry. Returns the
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
    // The one retry of a failed hosted request: 502 and 504, and 429 when rate-limited, after
    // Retry-After (at most 5 s) or 1.5 s.
    static RetryPolicy hostedRetry();
    // The delay before that retry; none when it is not retried. The code is already trimmed and
    // lower-cased.
    static std::optional<std::chrono::milliseconds> accountRetryDelay(
        int status, const std::optional<QString>& code, const std::optional<QString>& retryAfter);
    // The user message of a failed hosted request, from its body read with its quota. tokenSent
    // is the session token the request carried: a rejection signs out only while that token is
    // still the stored one.
    static TarvelError accountFailure(int status, const std::optional<ErrorBody>& body,
                                      const QString& tokenSent);
    static TarvelError rejectedToken(const QString& otherwise, const QString& tokenSent);

    // Forgets the last warm-up (tests).
    static void resetWarmUp();

    Transcriber() = delete;

private:
    static Request chatRequest(Provider provider, const QUrl& url, const QString& key,
                               const QString& prompt, const QString& text, const QString& model,
                               bool minimal);
};
