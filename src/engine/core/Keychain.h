#pragma once

#include <QString>
#include <optional>

class SecretStore;

// Secrets of the service "com.dovrane.tarvel": the hosted session token and the own API keys.
class Keychain {
public:
    static constexpr int errSecSuccess = 0;
    static constexpr int errSecItemNotFound = -25300;
    // A locked keyring that was not unlocked: what readWithoutPrompt() gives for a locked item.
    static constexpr int errSecInteractionNotAllowed = -25308;
    static inline const QString kService = QStringLiteral("com.dovrane.tarvel");
    static inline const QString kSessionAccount = QStringLiteral("dovranetarvel_session");

    enum class Accessibility { afterFirstUnlock, afterFirstUnlockThisDeviceOnly };

    struct ReadResult {
        std::optional<QString> value;
        int status = errSecItemNotFound;
    };

    // May show the desktop's unlock prompt for a locked keyring and wait for the user.
    static ReadResult read(const QString& account);
    // For reads nobody asked for (the windows' 2 s refresh): never prompts; a locked item reads
    // as there but unreadable.
    static ReadResult readWithoutPrompt(const QString& account);
    // A non-empty value replaces the item in one step; the empty value deletes it.
    static int save(const QString& value, const QString& account, Accessibility accessibility);
    static QString message(int status);
    // For a read that failed for another reason than "no such item" (the keyring cannot be
    // reached, or the item cannot be read): "Couldn't read the keyring: " and why. None when
    // the item was read or is not there.
    static std::optional<QString> readFailure(const ReadResult& result);

    // The store behind every call: the desktop's, set by the composition root, or a test's.
    static void setStore(SecretStore* store);
    static SecretStore& store();

    Keychain() = delete;
};
