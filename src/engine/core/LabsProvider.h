#pragma once

#include <QList>
#include <QString>
#include <optional>

// The chat service a Labs request goes to.
enum class LabsProvider { claude, chatgpt };

// "claude", "chatgpt": what the service receives and "labsProvider" stores.
QString rawValue(LabsProvider provider);
// Exact match of a raw value; anything else gives none.
std::optional<LabsProvider> labsProviderFromRaw(const QString& raw);
// "Claude", "ChatGPT".
QString displayName(LabsProvider provider);
const QList<LabsProvider>& allLabsProviders();
