#include "app/AppDelegate.h"

#include <QPointer>

AppDelegate::AppDelegate(Dependencies dependencies, int timerIntervalMs, int dashboardDelayMs,
                         QObject* parent)
    : QObject(parent),
      m_deps(std::move(dependencies)),
      m_intervalMs(timerIntervalMs),
      m_dashboardDelayMs(dashboardDelayMs) {}

void AppDelegate::applicationDidFinishLaunching() {
    m_deps.requestMicrophoneAccess();
    m_deps.startController();
    const bool trusted = m_deps.isTrusted(true);
    if (trusted && m_deps.hotkeyActive()) {
        startTrustWatch();
    } else {
        startPermissionPolling();
    }
    openDashboardIfWanted();
}

void AppDelegate::applicationDidResignActive() {
    if (m_deps.cancelShortcutCapture) {
        m_deps.cancelShortcutCapture();
    }
}

namespace {

// A repeating timer owned by the delegate: it dies with it, so a tick never reaches a dead one.
QTimer* repeatingTimer(QObject* owner, int intervalMs) {
    auto* timer = new QTimer(owner);
    timer->setInterval(intervalMs);
    timer->setTimerType(Qt::PreciseTimer);
    return timer;
}

void invalidate(QTimer*& timer) {
    if (timer) {
        timer->stop();
        timer->deleteLater();
        timer = nullptr;
    }
}

}  // namespace

void AppDelegate::startPermissionPolling() {
    invalidate(m_trustTimer);
    invalidate(m_permissionTimer);
    m_permissionTimer = repeatingTimer(this, m_intervalMs);
    connect(m_permissionTimer, &QTimer::timeout, this, &AppDelegate::permissionTick);
    m_permissionTimer->start();
}

void AppDelegate::permissionTick() {
    bool live = false;
    if (m_deps.isTrusted(false)) {
        m_deps.startController();
        live = m_deps.hotkeyActive();
    }
    if (live) {
        invalidate(m_permissionTimer);
        startTrustWatch();
    }
}

void AppDelegate::startTrustWatch() {
    invalidate(m_trustTimer);
    m_trustTimer = repeatingTimer(this, m_intervalMs);
    connect(m_trustTimer, &QTimer::timeout, this, &AppDelegate::trustTick);
    m_trustTimer->start();
}

void AppDelegate::trustTick() {
    if (m_deps.isTrusted(false)) {
        if (!m_deps.hotkeyActive()) {
            m_deps.startController();
        }
        return;
    }
    if (m_deps.hotkeyActive()) {
        m_deps.hotkeyPermissionLost();
    }
    invalidate(m_trustTimer);
    startPermissionPolling();
}

void AppDelegate::openDashboardIfWanted() {
    if (m_deps.showDashboardOnLaunch()) {
        m_deps.showDashboard();
        return;
    }
    if (!m_deps.providerHasCredential()) {
        // The credential is judged once, now; after the wait the dashboard opens regardless.
        QTimer::singleShot(m_dashboardDelayMs, Qt::PreciseTimer, this,
                           [this] { m_deps.showDashboard(); });
    }
}
