#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "engine/core/CredentialState.h"

// The back end of transcription and cleanup, in this order.
enum class Provider { dovraneTarvel, groq, openai };

QString rawValue(Provider provider);
// Exact, case-sensitive match of a raw value.
std::optional<Provider> providerFromRaw(const QString& raw);
// "Dovrane Tarvel", "Groq", "OpenAI": label and message prefix.
QString displayName(Provider provider);
// "groq_api_key", "openai_api_key"; none for the hosted service.
std::optional<QString> keychainAccount(Provider provider);
// Whether a session token (hosted) or a non-empty API key is stored; reads the Keychain each time.
bool hasCredential(Provider provider);
// The same test for checks on a timer: a locked keyring is never asked to unlock, and what it
// holds counts as absent; a keyring that cannot be read at all says why.
CredentialState credentialWithoutPrompt(Provider provider);

const QList<Provider>& allProviders();
// The back ends that take the user's own key: Groq, OpenAI.
const QList<Provider>& apiKeyProviders();
