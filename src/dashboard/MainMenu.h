#pragma once

#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>

class QMenuBar;

// The application menu: "Dovrane Tarvel" (hide, quit) and "Edit" (the text-editing commands of
// the focused widget). It is built once per process, by whichever comes first of the dashboard
// showing and the settings opener; the dashboard window's menu bar shows it.
class MainMenu : public QObject {
    Q_OBJECT
public:
    explicit MainMenu(QObject* parent = nullptr);
    ~MainMenu() override;

    static MainMenu& shared();

    // The first call adds whichever of the two menus the main menu lacks (the application menu
    // only to an empty main menu, the Edit menu unless one is titled "Edit") and shows the result
    // in the attached menu bars; every later call does nothing.
    void installIfNeeded();
    bool installed() const { return m_installed; }

    // The main menu: its top-level menus in order. Replacing it does not install again.
    QList<QMenu*> menus() const;
    void setMenus(const QList<QMenu*>& menus);

    // A menu bar that shows the main menu from now on (never a parentless one: on X11 that would
    // be a window of its own).
    void attach(QMenuBar* bar);

    // The Edit commands: the named slot ("undo", "copy", ...) of the focused widget, when it has
    // one.
    static bool sendToFocusWidget(const char* slot);

private:
    QMenu* makeApplicationMenu();
    QMenu* makeEditMenu();
    void showInMenuBars();

    bool m_installed = false;
    QList<QPointer<QMenu>> m_menus;
    QList<QPointer<QMenu>> m_owned;
    QList<QPointer<QMenuBar>> m_bars;
};
