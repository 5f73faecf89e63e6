#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The desktop's secret service, reduced to what the Keychain layer needs. Items are found by
// the two attributes service and account alone. Statuses follow the Keychain convention:
// 0 success, -25300 no such item, anything else a failure with a message from the library.
class SecretStore {
public:
    static constexpr int kSuccess = 0;
    static constexpr int kItemNotFound = -25300;
    // The item is behind a locked keyring that was not (or, without a prompt, may not be)
    // unlocked.
    static constexpr int kLocked = -25308;

    struct Lookup {
        int status = kItemNotFound;
        std::optional<QByteArray> data;  // present only with status 0
    };

    virtual ~SecretStore() = default;

    // May ask the user to unlock a locked keyring and wait for the answer.
    virtual Lookup lookup(const QString& service, const QString& account) = 0;
    // Never asks: a locked item is reported as there but unreadable.
    virtual Lookup lookupWithoutPrompt(const QString& service, const QString& account) = 0;
    // Creates the item or replaces the one with the same attributes in a single step; on failure
    // an existing item stays as it was.
    virtual int store(const QString& service, const QString& account, const QByteArray& secret,
                      const QString& label) = 0;
    // 0 when an item went, kItemNotFound when there was none.
    virtual int remove(const QString& service, const QString& account) = 0;
    // The library's text for a status this store returned, if it has one.
    virtual std::optional<QString> message(int status) const = 0;
};
