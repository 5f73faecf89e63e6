#pragma once

#include <QHash>
#include <QString>

#include "engine/core/SecretStore.h"

// The desktop's Secret Service (GNOME Keyring, KWallet) through libsecret's synchronous calls.
// Items carry the attributes service and account and are matched by those alone, so an item
// made with `secret-tool store --label=L service S account A` is found and replaced.
class LibsecretStore final : public SecretStore {
public:
    // Failure statuses besides kLocked; the library's message for each is kept for message().
    static constexpr int kFailure = -25293;  // any other failure of the service or the bus

    Lookup lookup(const QString& service, const QString& account) override;
    Lookup lookupWithoutPrompt(const QString& service, const QString& account) override;
    int store(const QString& service, const QString& account, const QByteArray& secret,
              const QString& label) override;
    int remove(const QString& service, const QString& account) override;
    std::optional<QString> message(int status) const override;

private:
    int failure(int status, const QString& text);
    QHash<int, QString> m_messages;
};
