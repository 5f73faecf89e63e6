#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <functional>

#include "dashboard/DashboardWindow.h"

Q_DECLARE_LOGGING_CATEGORY(lcDashboard)

class MainMenu;
class WindowActivation;

// Owns the dashboard window: makes it on the first show() and keeps it, shows or raises it, and
// keeps the application's activation policy: regular while the dashboard is open, accessory again
// when the last regular window of the process closes (whichever window that is).
class DashboardWindowController : public QObject {
    Q_OBJECT
public:
    enum class ActivationPolicy { regular, accessory };

    // The content's sizes; the window adds its menu bar.
    static constexpr QSize kSize{960, 640};
    static constexpr QSize kMinimumSize{760, 520};

    struct Dependencies {
        // The window's content, made once with the window.
        std::function<QWidget*()> makeContent;
        // Ends a running shortcut capture; called when the dashboard closes. May be empty.
        std::function<void()> cancelShortcutCapture;
        MainMenu* mainMenu = nullptr;  // MainMenu::shared() when none
        // Brings the open window over from another desktop. May be null.
        WindowActivation* activation = nullptr;
    };

    explicit DashboardWindowController(Dependencies dependencies, QObject* parent = nullptr);
    ~DashboardWindowController() override;

    // The process-wide controller (composition root); null before one is installed.
    static DashboardWindowController* shared();
    static void setShared(DashboardWindowController* controller);

    // The only way to open or raise the dashboard.
    void show();

    // Null until the first show().
    DashboardWindow* window() const { return m_window; }
    // The policy at launch is the platform's: this program starts as an accessory (tray) one.
    ActivationPolicy activationPolicy() const { return m_policy; }

    // Whether a window other than `besides` is visible, titled, not a panel, menu or alert, and
    // can be a main window: one of the application's top-level widgets of type Qt::Window without
    // the frameless or window-manager-bypass hints.
    static bool hasRegularWindow(const QWidget* besides);
    static bool isRegularWindow(const QWidget* window);
    // Whether the frame lies at least partly on one of the screens' available areas.
    static bool onAnyScreen(const QRect& frame, const QList<QRect>& screenAreas);

signals:
    void activationPolicyChanged(ActivationPolicy policy);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DashboardWindow* makeWindow();
    void centre();
    void windowWillClose(QWidget* window);
    void setActivationPolicy(ActivationPolicy policy);

    Dependencies m_deps;
    QPointer<DashboardWindow> m_window;
    bool m_closeObserver = false;
    ActivationPolicy m_policy = ActivationPolicy::accessory;
};
