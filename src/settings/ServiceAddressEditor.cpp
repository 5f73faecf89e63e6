#include "settings/ServiceAddressEditor.h"

#include "account/AccountSignIn.h"
#include "account/AccountStatus.h"
#include "engine/core/AccountSessionStore.h"
#include "engine/core/Prefs.h"
#include "engine/core/Settings.h"
#include "settings/SettingsView.h"

namespace {

const QString kAccountBaseURL = QStringLiteral("accountBaseURL");
const QString kSignOutFailed = QStringLiteral("Couldn't sign out, so the address stays as it was.");

}  // namespace

ServiceAddressEditor::ServiceAddressEditor(SettingsView& view) : m_view(view) {}

void ServiceAddressEditor::setDraft(const QString& text) {
    if (text == m_draft) {
        return;
    }
    m_draft = text;
    if (m_ignoreNextChange) {
        m_ignoreNextChange = false;
    } else {
        m_error.reset();
    }
    emit m_view.changed();
}

void ServiceAddressEditor::setError(const std::optional<QString>& error) {
    if (m_error != error) {
        m_error = error;
        emit m_view.changed();
    }
}

QString ServiceAddressEditor::effective() const {
    return Prefs::validAccountBaseURL(m_view.accountBaseURL())
        .value_or(Prefs::kBuiltInAccountBaseURL);
}

bool ServiceAddressEditor::canApply() const {
    return m_draft.trimmed() != effective();
}

bool ServiceAddressEditor::canReset() const {
    return !(effective() == Prefs::kBuiltInAccountBaseURL &&
             m_draft == Prefs::kBuiltInAccountBaseURL);
}

void ServiceAddressEditor::appear() {
    setDraft(effective());
    setError(std::nullopt);
}

void ServiceAddressEditor::apply() {
    const QString typed = m_draft.trimmed();
    if (typed.isEmpty()) {
        reset();
        return;
    }
    if (const std::optional<QString> valid = Prefs::validAccountBaseURL(typed)) {
        request(*valid);
        return;
    }
    refuse(QStringLiteral("That is not an https address. Use one like ") +
           Prefs::kBuiltInAccountBaseURL + QStringLiteral("."));
}

void ServiceAddressEditor::reset() {
    request(Prefs::kBuiltInAccountBaseURL);
}

void ServiceAddressEditor::request(const QString& address) {
    if (needsSignOut(address)) {
        // Nothing is sent, stored or cleared until the user agrees.
        m_pending = address;
        emit m_view.signOutConfirmationNeeded();
        return;
    }
    change(address);
}

void ServiceAddressEditor::confirm() {
    if (const std::optional<QString> address = std::exchange(m_pending, std::nullopt)) {
        change(*address);
    }
}

void ServiceAddressEditor::cancel() {
    m_pending.reset();
}

void ServiceAddressEditor::change(const QString& address) {
    if (!signOutBefore(address)) {
        refuse(kSignOutFailed);
        return;
    }
    setError(std::nullopt);
    m_view.services().settings->setValue(kAccountBaseURL, address);
    setDraft(address);
}

bool ServiceAddressEditor::needsSignOut(const QString& address) const {
    return address != effective() &&
           (m_view.services().account->signedIn() || AccountSessionStore::token());
}

bool ServiceAddressEditor::signOutBefore(const QString& address) {
    if (!needsSignOut(address)) {
        return true;
    }
    // As "Sign out" does it: the logout goes to the address that issued the token, then the
    // token is deleted and the status reset.
    m_view.services().signIn->signOutThisMac();
    return !AccountSessionStore::token();
}

void ServiceAddressEditor::refuse(const QString& message) {
    const QString address = effective();
    m_ignoreNextChange = m_draft != address;
    setDraft(address);
    setError(message);
}
