#include "engine/core/Provider.h"

#include "engine/core/AccountSessionStore.h"
#include "engine/core/Keychain.h"

QString rawValue(Provider provider) {
    switch (provider) {
        case Provider::dovraneTarvel:
            return QStringLiteral("dovraneTarvel");
        case Provider::groq:
            return QStringLiteral("groq");
        case Provider::openai:
            return QStringLiteral("openai");
    }
    return {};
}

std::optional<Provider> providerFromRaw(const QString& raw) {
    for (Provider p : allProviders()) {
        if (rawValue(p) == raw) {
            return p;
        }
    }
    return std::nullopt;
}

QString displayName(Provider provider) {
    switch (provider) {
        case Provider::dovraneTarvel:
            return QStringLiteral("Dovrane Tarvel");
        case Provider::groq:
            return QStringLiteral("Groq");
        case Provider::openai:
            return QStringLiteral("OpenAI");
    }
    return {};
}

std::optional<QString> keychainAccount(Provider provider) {
    switch (provider) {
        case Provider::dovraneTarvel:
            return std::nullopt;
        case Provider::groq:
            return QStringLiteral("groq_api_key");
        case Provider::openai:
            return QStringLiteral("openai_api_key");
    }
    return std::nullopt;
}

bool hasCredential(Provider provider) {
    if (const auto account = keychainAccount(provider)) {
        // The raw stored text, untrimmed.
        return !Keychain::read(*account).value.value_or(QString()).isEmpty();
    }
    return AccountSessionStore::token().has_value();
}

bool hasCredentialWithoutPrompt(Provider provider) {
    if (const auto account = keychainAccount(provider)) {
        return !Keychain::readWithoutPrompt(*account).value.value_or(QString()).isEmpty();
    }
    // As the stored session token is read: trimmed, and nothing when empty.
    return !Keychain::readWithoutPrompt(Keychain::kSessionAccount)
                .value.value_or(QString())
                .trimmed()
                .isEmpty();
}

const QList<Provider>& allProviders() {
    static const QList<Provider> all{Provider::dovraneTarvel, Provider::groq, Provider::openai};
    return all;
}

const QList<Provider>& apiKeyProviders() {
    static const QList<Provider> own{Provider::groq, Provider::openai};
    return own;
}
