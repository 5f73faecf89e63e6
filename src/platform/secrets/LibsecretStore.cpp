#include "platform/secrets/LibsecretStore.h"

// GLib after Qt: its headers use the word "signals".
#undef signals
#include <libsecret/secret.h>

namespace {

// The library gives no message when it reports a locked item as no item at all.
const QString kLockedMessage = QStringLiteral("The keyring is locked.");

// Lookups and deletes match on service and account alone (the schema's name is not matched), so
// items seeded by secret-tool and ours are the same items.
const SecretSchema* schema() {
    // clang-format off
    static const SecretSchema s = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    // clang-format on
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

bool hasLockedItem(GHashTable* attributes) {
    GError* error = nullptr;
    GList* items = secret_service_search_sync(nullptr, schema(), attributes, SECRET_SEARCH_ALL,
                                              nullptr, &error);
    if (error) {
        g_error_free(error);
        return false;
    }
    bool locked = false;
    for (GList* it = items; it; it = it->next) {
        locked = locked || secret_item_get_locked(SECRET_ITEM(it->data));
    }
    g_list_free_full(items, g_object_unref);
    return locked;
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
        // A locked item whose unlock prompt was dismissed (or could not be shown) comes back as
        // no item at all; it is there but cannot be read.
        result.status =
            hasLockedItem(attributes.table) ? failure(kLocked, kLockedMessage) : kItemNotFound;
        return result;
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    result.status = kSuccess;
    result.data = QByteArray(bytes, static_cast<qsizetype>(length));
    secret_value_unref(value);
    return result;
}

SecretStore::Lookup LibsecretStore::lookupWithoutPrompt(const QString& service,
                                                        const QString& account) {
    Attributes attributes(service, account);
    GError* error = nullptr;
    // Without SECRET_SEARCH_UNLOCK a locked item is listed as it is instead of being unlocked,
    // which is what would show the prompt; only unlocked items have their secrets loaded.
    GList* items = secret_service_search_sync(
        nullptr, schema(), attributes.table,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        &error);
    Lookup result;
    if (error) {
        result.status = failure(statusFor(error), QString::fromUtf8(error->message));
        g_error_free(error);
        return result;
    }
    result.status = kItemNotFound;
    for (GList* it = items; it; it = it->next) {
        SecretItem* item = SECRET_ITEM(it->data);
        if (secret_item_get_locked(item)) {
            result.status = failure(kLocked, kLockedMessage);
            continue;
        }
        if (SecretValue* value = secret_item_get_secret(item)) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            result.status = kSuccess;
            result.data = QByteArray(bytes, static_cast<qsizetype>(length));
            secret_value_unref(value);
            break;
        }
    }
    g_list_free_full(items, g_object_unref);
    return result;
}

int LibsecretStore::store(const QString& service, const QString& account, const QByteArray& secret,
                          const QString& label) {
    Attributes attributes(service, account);
    SecretValue* value = secret_value_new(secret.constData(), secret.size(), "text/plain");
    GError* error = nullptr;
    // Without a schema the item gets no "xdg:schema" attribute: its attributes are exactly service
    // and account, so the store replaces an item seeded by secret-tool instead of adding a second
    // one beside it that a later lookup might not return.
    const gboolean ok =
        secret_service_store_sync(nullptr, nullptr, attributes.table, SECRET_COLLECTION_DEFAULT,
                                  label.toUtf8().constData(), value, nullptr, &error);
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
    const gboolean removed =
        secret_password_clearv_sync(schema(), attributes.table, nullptr, &error);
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
