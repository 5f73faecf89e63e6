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

CredentialState credentialWithoutPrompt(Provider provider) {
    const std::optional<QString> account = keychainAccount(provider);
    const Keychain::ReadResult read =
        Keychain::readWithoutPrompt(account.value_or(Keychain::kSessionAccount));
    CredentialState state;
    // The raw key as hasCredential() tests it; the session token as it is read: trimmed.
    const QString value = read.value.value_or(QString());
    state.stored = !(account ? value : value.trimmed()).isEmpty();
    if (read.status != Keychain::errSecInteractionNotAllowed) {
        state.readFailure = Keychain::readFailure(read);
    }
    return state;
}

const QList<Provider>& allProviders() {
    static const QList<Provider> all{Provider::dovraneTarvel, Provider::groq, Provider::openai};
    return all;
}

const QList<Provider>& apiKeyProviders() {
    static const QList<Provider> own{Provider::groq, Provider::openai};
    return own;
}
