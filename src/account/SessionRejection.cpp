#include "account/SessionRejection.h"

#include "account/AccountStatus.h"
#include "engine/core/AccountSessionStore.h"
#include "engine/core/Keychain.h"
#include "engine/core/TarvelError.h"

namespace {
std::function<void()>& reporter() {
    static std::function<void()> instance;
    return instance;
}
}  // namespace

bool SessionRejection::isCurrent(const QString& tokenSent) {
    const std::optional<QString> stored = AccountSessionStore::token();
    return stored && *stored == tokenSent.trimmed();
}

bool SessionRejection::signOutIfCurrent(const QString& tokenSent) {
    if (!isCurrent(tokenSent)) {
        return false;
    }
    Keychain::save(QString(), Keychain::kSessionAccount,
                   Keychain::Accessibility::afterFirstUnlockThisDeviceOnly);
    AccountStatus::shared().signOut();
    if (reporter()) {
        reporter()();
    }
    return true;
}

void SessionRejection::setSignedOutReporter(std::function<void()> newReporter) {
    reporter() = std::move(newReporter);
}

QString SessionRejection::signedOutMessage() {
    return TarvelError::signedOutMessage();
}
