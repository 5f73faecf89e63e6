#pragma once

#include <QString>
#include <optional>

class SettingsView;

// The service-address row of a settings form: the draft in its field, its error line, the
// address buttons, and the question asked before a change that signs this computer out. Owned by
// its SettingsView, which it reaches through the view's public interface only.
class ServiceAddressEditor {
public:
    explicit ServiceAddressEditor(SettingsView& view);

    const QString& draft() const { return m_draft; }
    // The field's edit: clears the error line unless the one-shot guard is set.
    void setDraft(const QString& text);
    const std::optional<QString>& error() const { return m_error; }
    // The address that waits for the user's consent to sign out.
    const std::optional<QString>& pending() const { return m_pending; }

    // The address in force: the stored one when valid, else the built-in one.
    QString effective() const;
    bool canApply() const;
    bool canReset() const;

    // The form came on screen: the field shows the address in force.
    void appear();
    void apply();
    void reset();
    void confirm();
    void cancel();

private:
    // Asks first when the change signs this computer out; otherwise changes at once.
    void request(const QString& address);
    void change(const QString& address);
    bool needsSignOut(const QString& address) const;
    // Signs this computer out before the address changes, so the session token never goes to a
    // host that did not issue it; false when a session is still stored afterwards.
    bool signOutBefore(const QString& address);
    // The draft goes back to the address in force, with the message.
    void refuse(const QString& message);
    void setError(const std::optional<QString>& error);

    SettingsView& m_view;
    QString m_draft;
    std::optional<QString> m_error;
    bool m_ignoreNextChange = false;
    std::optional<QString> m_pending;
};
