#include "engine/core/AccountSessionStore.h"

#include "engine/core/Keychain.h"

std::optional<QString> AccountSessionStore::token() {
    const Keychain::ReadResult result = Keychain::read(Keychain::kSessionAccount);
    const QString trimmed = result.value.value_or(QString()).trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed;
}
