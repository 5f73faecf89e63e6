#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

// The launch sequence and the watch over the Accessibility permission. Everything it touches is
// handed in as functions, so a test drives it with fakes.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimerIntervalMs = 2000;
    static constexpr int kDashboardDelayMs = 2000;

    struct Dependencies {
        std::function<void()> requestMicrophoneAccess;
        // Whether the process may grab keys and synthesise the paste; prompt asks the user first
        // where the platform can.
        std::function<bool(bool prompt)> isTrusted;
        std::function<void()> startController;  // TarvelController::start()
        std::function<bool()> hotkeyActive;
        std::function<void()> hotkeyPermissionLost;
        std::function<bool()> showDashboardOnLaunch;  // the "showDashboardOnLaunch" setting
        std::function<bool()> providerHasCredential;
        std::function<void()> showDashboard;
        std::function<void()> cancelShortcutCapture;  // may be empty
    };

    explicit AppDelegate(Dependencies dependencies, int timerIntervalMs = kTimerIntervalMs,
                         int dashboardDelayMs = kDashboardDelayMs, QObject* parent = nullptr);

    void applicationDidFinishLaunching();
    void applicationDidResignActive();

    void startPermissionPolling();
    void startTrustWatch();
    void openDashboardIfWanted();

    bool permissionPolling() const { return m_permissionTimer && m_permissionTimer->isActive(); }
    bool trustWatching() const { return m_trustTimer && m_trustTimer->isActive(); }

private:
    void permissionTick();
    void trustTick();

    Dependencies m_deps;
    int m_intervalMs;
    int m_dashboardDelayMs;
    QTimer* m_permissionTimer = nullptr;
    QTimer* m_trustTimer = nullptr;
};
