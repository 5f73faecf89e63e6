#pragma once

#include <QHash>
#include <QString>

#include "engine/core/SecretStore.h"

// An in-memory secret store whose statuses a test can script.
class FakeSecretStore final : public SecretStore {
public:
    // Contents and scripted failures are keyed by account (the service is recorded but one).
    QHash<QString, QByteArray> items;
    QHash<QString, int> lookupStatus;  // a non-zero status makes the lookup of that account fail
    QHash<QString, int> storeStatus;   // a non-zero status makes storing that account fail
    QHash<QString, int> removeStatus;  // a non-zero status makes removing that account fail
    QHash<int, QString> messages;      // texts for message()
    int lookups = 0;                   // reads that may prompt
    int quietLookups = 0;              // reads that never prompt
    int stores = 0;
    int removes = 0;

    void set(const QString& account, const QString& value) {
        items.insert(account, value.toUtf8());
    }
    bool has(const QString& account) const { return items.contains(account); }
    QString get(const QString& account) const { return QString::fromUtf8(items.value(account)); }

    Lookup lookup(const QString&, const QString& account) override {
        ++lookups;
        return find(account);
    }

    Lookup lookupWithoutPrompt(const QString&, const QString& account) override {
        ++quietLookups;
        return find(account);
    }

    Lookup find(const QString& account) const {
        Lookup result;
        if (const int status = lookupStatus.value(account, 0); status != 0) {
            result.status = status;
            return result;
        }
        if (!items.contains(account)) {
            result.status = kItemNotFound;
            return result;
        }
        result.status = kSuccess;
        result.data = items.value(account);
        return result;
    }

    int store(const QString&, const QString& account, const QByteArray& secret,
              const QString&) override {
        ++stores;
        if (const int status = storeStatus.value(account, 0); status != 0) {
            return status;
        }
        items.insert(account, secret);
        return kSuccess;
    }

    int remove(const QString&, const QString& account) override {
        ++removes;
        if (const int status = removeStatus.value(account, 0); status != 0) {
            return status;
        }
        return items.remove(account) ? kSuccess : kItemNotFound;
    }

    std::optional<QString> message(int status) const override {
        if (messages.contains(status)) {
            return messages.value(status);
        }
        return std::nullopt;
    }
};
