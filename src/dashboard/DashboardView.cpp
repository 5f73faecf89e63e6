#include "dashboard/DashboardView.h"

#include "dashboard/DashboardNavigation.h"
#include "engine/core/PrefsKey.h"
#include "engine/core/Settings.h"

namespace {
const QString kProviderKey = PrefsKey::provider;
const QString kAdvancedKey = PrefsKey::advancedExpanded;
}  // namespace

DashboardView::DashboardView(Settings& settings, CredentialCheck check, QObject* parent)
    : QObject(parent), m_settings(settings), m_check(std::move(check)) {
    m_credential = m_check(provider());
    m_ticker.setInterval(kTickMs);
    connect(&m_ticker, &QTimer::timeout, this, &DashboardView::refreshCredential);
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == kProviderKey) {
            emit bannerTextChanged();
        }
    });
}

QString DashboardView::providerRaw() const {
    const QVariant value = m_settings.value(kProviderKey);
    return value.isValid() ? value.toString() : QStringLiteral("dovraneTarvel");
}

Provider DashboardView::provider() const {
    return providerFromRaw(providerRaw()).value_or(Provider::dovraneTarvel);
}

QString DashboardView::bannerText() const {
    if (m_credential.readFailure) {
        return *m_credential.readFailure;
    }
    return provider() == Provider::dovraneTarvel
               ? QStringLiteral("Sign in under Settings to start dictating")
               : QStringLiteral("Add a transcription key under Settings, Advanced");
}

void DashboardView::openSettings() {
    if (provider() != Provider::dovraneTarvel) {
        m_settings.setValue(kAdvancedKey, true);
    }
    DashboardNavigation::shared().setSection(DashboardSection::settings);
    if (m_showDashboard) {
        m_showDashboard();
    }
}

void DashboardView::windowShown() {
    refreshCredential();
    m_ticker.start();
}

void DashboardView::windowHidden() {
    m_ticker.stop();
}

void DashboardView::refreshCredential() {
    const CredentialState now = m_check(provider());
    if (now == m_credential) {
        return;
    }
    const bool storedChanged = now.stored != m_credential.stored;
    const bool textChanged = now.readFailure != m_credential.readFailure;
    m_credential = now;
    if (storedChanged) {
        emit hasCredentialChanged(now.stored);
    }
    if (textChanged) {
        emit bannerTextChanged();
    }
}
