#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

#include "engine/core/Provider.h"

// The dashboard's root: which page shows (through DashboardNavigation) and the credential banner
// above it, shown while the chosen back end has no credential, or while the keyring cannot be
// read (then it says so). The credential is checked again every 2 s while the window is on
// screen, so the banner follows a key stored or removed anywhere.
class Settings;

class DashboardView : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 2000;

    // What the keyring holds for the back end; must never prompt for a keyring unlock.
    using CredentialCheck = std::function<CredentialState(Provider)>;

    explicit DashboardView(Settings& settings, CredentialCheck check = credentialWithoutPrompt,
                           QObject* parent = nullptr);

    // The "provider" setting as it reads: "groq" and "openai" name those back ends, any other
    // text (the empty one too) the hosted service.
    QString providerRaw() const;
    Provider provider() const;
    bool hasCredential() const { return m_credential.stored; }
    QString bannerText() const;

    // "Open Settings": Advanced open for an own-key back end, the settings page chosen, the
    // dashboard shown (through the function given by the window's owner).
    void openSettings();
    void setShowDashboard(std::function<void()> show) { m_showDashboard = std::move(show); }

    // The ticker runs only while the window is on screen; showing checks at once.
    void windowShown();
    void windowHidden();
    bool ticking() const { return m_ticker.isActive(); }

    // One tick: the credential of the chosen back end, read again.
    void refreshCredential();

signals:
    void hasCredentialChanged(bool hasCredential);
    void bannerTextChanged();

private:
    Settings& m_settings;
    CredentialCheck m_check;
    std::function<void()> m_showDashboard;
    CredentialState m_credential;
    QTimer m_ticker;
};
