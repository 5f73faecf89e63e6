#include "engine/core/Keychain.h"

#include <QStringDecoder>
#include <QtGlobal>

#include "engine/core/SecretStore.h"

namespace {
SecretStore* g_store = nullptr;
}

void Keychain::setStore(SecretStore* store) {
    g_store = store;
}

SecretStore& Keychain::store() {
    if (!g_store) {
        qFatal("Keychain used before a secret store was set");
    }
    return *g_store;
}

namespace {

Keychain::ReadResult readResult(const SecretStore::Lookup& lookup) {
    Keychain::ReadResult result;
    result.status = lookup.status;
    if (lookup.status == Keychain::errSecSuccess && lookup.data) {
        const QByteArray& bytes = *lookup.data;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(bytes);
        if (!decoder.hasError()) {
            result.value = text;
        }
    }
    return result;
}

}  // namespace

Keychain::ReadResult Keychain::read(const QString& account) {
    return readResult(store().lookup(kService, account));
}

Keychain::ReadResult Keychain::readWithoutPrompt(const QString& account) {
    return readResult(store().lookupWithoutPrompt(kService, account));
}

int Keychain::save(const QString& value, const QString& account, Accessibility accessibility) {
    Q_UNUSED(accessibility);  // the Secret Service has no per-item unlock classes
    if (value.isEmpty()) {
        const int status = store().remove(kService, account);
        return status == errSecItemNotFound ? errSecSuccess : status;
    }
    return store().store(kService, account, value.toUtf8(),
                         QStringLiteral("Dovrane Tarvel: ") + account);
}

QString Keychain::message(int status) {
    if (const auto text = store().message(status); text && !text->isEmpty()) {
        return *text;
    }
    return QStringLiteral("Keyring error ") + QString::number(status);
}
