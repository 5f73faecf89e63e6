#include "platform/secrets/LibsecretStore.h"

// GLib after Qt: its headers use the word "signals".
#undef signals
#include <libsecret/secret.h>

namespace {

// The generic schema name that secret-tool uses, so seeded items and ours are the same items.
const SecretSchema* schema() {
    static const SecretSchema s = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

struct Attributes {
    Attributes(const QString& service, const QString& account)
        : serviceUtf8(service.toUtf8()), accountUtf8(account.toUtf8()) {
        table = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(table, const_cast<char*>("service"), serviceUtf8.data());
        g_hash_table_insert(table, const_cast<char*>("account"), accountUtf8.data());
    }
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;

    QByteArray serviceUtf8;
    QByteArray accountUtf8;
    GHashTable* table = nullptr;
};

int statusFor(const GError* error) {
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) {
        return LibsecretStore::kLocked;
    }
    return LibsecretStore::kFailure;
}

}  // namespace

int LibsecretStore::failure(int status, const QString& text) {
    m_messages.insert(status, text);
    return status;
}

SecretStore::Lookup LibsecretStore::lookup(const QString& service, const QString& account) {
    Attributes attributes(service, account);
    GError* error = nullptr;
    SecretValue* value =
        secret_password_lookupv_binary_sync(schema(), attributes.table, nullptr, &error);
    Lookup result;
    if (error) {
        result.status = failure(statusFor(error), QString::fromUtf8(error->message));
        g_error_free(error);
        return result;
    }
    if (!value) {
        result.status = kItemNotFound;
        return result;
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    result.status = kSuccess;
    result.data = QByteArray(bytes, static_cast<qsizetype>(length));
    secret_value_unref(value);
    return result;
}

int LibsecretStore::store(const QString& service, const QString& account, const QByteArray& secret,
                          const QString& label) {
    Attributes attributes(service, account);
    SecretValue* value = secret_value_new(secret.constData(), secret.size(), "text/plain");
    GError* error = nullptr;
    const gboolean ok = secret_password_storev_binary_sync(
        schema(), attributes.table, SECRET_COLLECTION_DEFAULT, label.toUtf8().constData(), value,
        nullptr, &error);
    secret_value_unref(value);
    if (error) {
        const int status = failure(statusFor(error), QString::fromUtf8(error->message));
        g_error_free(error);
        return status;
    }
    return ok ? kSuccess : failure(kFailure, QString());
}

int LibsecretStore::remove(const QString& service, const QString& account) {
    Attributes attributes(service, account);
    GError* error = nullptr;
    // Clearing removes every matching item; false without an error means there was none.
    const gboolean removed = secret_password_clearv_sync(schema(), attributes.table, nullptr, &error);
    if (error) {
        const int status = failure(statusFor(error), QString::fromUtf8(error->message));
        g_error_free(error);
        return status;
    }
    return removed ? kSuccess : kItemNotFound;
}

std::optional<QString> LibsecretStore::message(int status) const {
    const auto it = m_messages.constFind(status);
    if (it == m_messages.cend() || it->isEmpty()) {
        return std::nullopt;
    }
    return *it;
}
