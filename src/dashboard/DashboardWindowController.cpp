#include "dashboard/DashboardWindowController.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include "dashboard/MainMenu.h"
#include "engine/core/WindowActivation.h"

Q_LOGGING_CATEGORY(lcDashboard, "tarvel.dashboard", QtInfoMsg)

namespace {

DashboardWindowController* g_installed = nullptr;

const char* policyName(DashboardWindowController::ActivationPolicy policy) {
    return policy == DashboardWindowController::ActivationPolicy::regular ? "regular" : "accessory";
}

}  // namespace

DashboardWindowController::DashboardWindowController(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)) {}

DashboardWindowController::~DashboardWindowController() {
    if (m_closeObserver) {
        qApp->removeEventFilter(this);
    }
    delete m_window.data();
}

DashboardWindowController* DashboardWindowController::shared() {
    return g_installed;
}

void DashboardWindowController::setShared(DashboardWindowController* controller) {
    g_installed = controller;
}

void DashboardWindowController::show() {
    const bool made = !m_window;
    DashboardWindow* window = made ? makeWindow() : m_window.data();
    setActivationPolicy(ActivationPolicy::regular);
    MainMenu* menu = m_deps.mainMenu ? m_deps.mainMenu : &MainMenu::shared();
    menu->installIfNeeded();
    if (made) {
        // Sized once its menu bar holds the menus: the sizes are the content's, below the bar.
        window->resizeContent(kSize);
        centre();
    }

    // A visible window stays where it is; a hidden one comes back where it was, unless that is
    // on no screen any more (a display was disconnected, or it was moved away).
    if (!window->isVisible()) {
        QList<QRect> areas;
        for (const QScreen* screen : QGuiApplication::screens()) {
            areas.append(screen->availableGeometry());
        }
        if (!onAnyScreen(window->frameGeometry(), areas)) {
            centre();
        }
    }
    if (window->isVisible() && m_deps.activation) {
        // Open on another desktop, it would stay there: showing and raising do not bring it.
        m_deps.activation->activateOnCurrentDesktop(window->winId());
    }
    if (window->windowState() & Qt::WindowMinimized) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

DashboardWindow* DashboardWindowController::makeWindow() {
    QWidget* content = m_deps.makeContent ? m_deps.makeContent() : new QWidget;
    auto* window = new DashboardWindow(content);
    window->setWindowTitle(QStringLiteral("Dovrane Tarvel"));
    window->setContentMinimumSize(kMinimumSize);
    MainMenu* menu = m_deps.mainMenu ? m_deps.mainMenu : &MainMenu::shared();
    menu->attach(window->menuBar());
    m_window = window;
    if (!m_closeObserver) {
        // Every top-level window's close passes through here, the dashboard's and others'.
        qApp->installEventFilter(this);
        m_closeObserver = true;
    }
    return window;
}

void DashboardWindowController::centre() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!m_window || !screen) {
        return;
    }
    const QRect area = screen->availableGeometry();
    QRect frame = m_window->frameGeometry();
    frame.moveCenter(area.center());
    m_window->move(frame.topLeft());
}

bool DashboardWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow()) {
            windowWillClose(widget);
        }
    }
    return false;
}

void DashboardWindowController::windowWillClose(QWidget* window) {
    if (window && window == m_window && m_deps.cancelShortcutCapture) {
        m_deps.cancelShortcutCapture();
    }
    // The closing window is still visible now: it does not count.
    if (!hasRegularWindow(window)) {
        setActivationPolicy(ActivationPolicy::accessory);
    }
}

void DashboardWindowController::setActivationPolicy(ActivationPolicy policy) {
    if (policy == m_policy) {
        return;
    }
    m_policy = policy;
    qCDebug(lcDashboard, "activation policy: %s", policyName(policy));
    emit activationPolicyChanged(policy);
}

bool DashboardWindowController::isRegularWindow(const QWidget* window) {
    if (!window || !window->isWindow() || !window->isVisible()) {
        return false;
    }
    // Panels (tool windows, the overlay), menus, alerts and dialogs never become main windows.
    if (window->windowType() != Qt::Window) {
        return false;
    }
    const Qt::WindowFlags flags = window->windowFlags();
    return !(flags & Qt::FramelessWindowHint) && !(flags & Qt::X11BypassWindowManagerHint);
}

bool DashboardWindowController::hasRegularWindow(const QWidget* besides) {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [besides](const QWidget* window) {
        return window != besides && isRegularWindow(window);
    });
}

bool DashboardWindowController::onAnyScreen(const QRect& frame, const QList<QRect>& screenAreas) {
    return std::any_of(screenAreas.cbegin(), screenAreas.cend(),
                       [&frame](const QRect& area) { return area.intersects(frame); });
}
