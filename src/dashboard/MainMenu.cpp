#include "dashboard/MainMenu.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenuBar>
#include <QMetaObject>
#include <QWidget>

MainMenu::MainMenu(QObject* parent) : QObject(parent) {}

MainMenu::~MainMenu() {
    for (const QPointer<QMenu>& menu : m_owned) {
        delete menu.data();
    }
}

MainMenu& MainMenu::shared() {
    static MainMenu* menu = new MainMenu;
    return *menu;
}

QList<QMenu*> MainMenu::menus() const {
    QList<QMenu*> result;
    for (const QPointer<QMenu>& menu : m_menus) {
        if (menu) {
            result.append(menu.data());
        }
    }
    return result;
}

void MainMenu::setMenus(const QList<QMenu*>& menus) {
    m_menus.clear();
    for (QMenu* menu : menus) {
        m_menus.append(menu);
    }
    showInMenuBars();
}

void MainMenu::installIfNeeded() {
    if (m_installed) {
        return;
    }
    m_installed = true;
    QList<QMenu*> main = menus();
    if (main.isEmpty()) {
        main.append(makeApplicationMenu());
    }
    const bool hasEdit = std::any_of(main.cbegin(), main.cend(), [](const QMenu* menu) {
        return menu->title() == QLatin1String("Edit");
    });
    if (!hasEdit) {
        main.append(makeEditMenu());
    }
    setMenus(main);
}

void MainMenu::attach(QMenuBar* bar) {
    if (!bar || m_bars.contains(bar)) {
        return;
    }
    m_bars.append(bar);
    showInMenuBars();
}

void MainMenu::showInMenuBars() {
    m_bars.removeAll(nullptr);
    const QList<QMenu*> main = menus();
    for (const QPointer<QMenuBar>& bar : m_bars) {
        bar->clear();
        for (QMenu* menu : main) {
            bar->addMenu(menu);
        }
    }
}

QMenu* MainMenu::makeApplicationMenu() {
    auto* menu = new QMenu(QStringLiteral("Dovrane Tarvel"));
    m_owned.append(menu);
    QAction* hide = menu->addAction(QStringLiteral("Hide Dovrane Tarvel"));
    hide->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(hide, &QAction::triggered, this, [] {
        // Out of sight, not closed: the windows come back as they were when opened again. Only
        // the program's own windows: the tray icon's (frameless, past the window manager) stays,
        // or nothing would be left to open them from.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            const Qt::WindowType type = window->windowType();
            const Qt::WindowFlags flags = window->windowFlags();
            if (window->isVisible() && (type == Qt::Window || type == Qt::Dialog) &&
                !(flags & (Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint))) {
                window->hide();
            }
        }
    });
    // There are no other applications' windows for this program to hide.
    QAction* others = menu->addAction(QStringLiteral("Hide Others"));
    others->setEnabled(false);
    menu->addSeparator();
    QAction* quit = menu->addAction(QStringLiteral("Quit Dovrane Tarvel"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // exit(), not quit(): quit() first asks every window to close and gives up when one keeps
    // itself open, as the dashboard does.
    connect(quit, &QAction::triggered, this, [] { QCoreApplication::exit(0); });
    return menu;
}

QMenu* MainMenu::makeEditMenu() {
    auto* menu = new QMenu(QStringLiteral("Edit"));
    m_owned.append(menu);
    const auto add = [this, menu](const QString& title, const QKeySequence& keys,
                                  const char* slot) {
        QAction* action = menu->addAction(title);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, [slot] { sendToFocusWidget(slot); });
    };
    add(QStringLiteral("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), "undo");
    add(QStringLiteral("Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "redo");
    menu->addSeparator();
    add(QStringLiteral("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X), "cut");
    add(QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), "copy");
    add(QStringLiteral("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), "paste");
    menu->addSeparator();
    add(QStringLiteral("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A), "selectAll");
    return menu;
}

bool MainMenu::sendToFocusWidget(const char* slot) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) {
        return false;
    }
    const QMetaObject* meta = focus->metaObject();
    const QByteArray signature = QByteArray(slot) + "()";
    if (meta->indexOfMethod(signature.constData()) < 0) {
        return false;
    }
    return QMetaObject::invokeMethod(focus, slot);
}
