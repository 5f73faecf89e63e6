#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <array>
#include <functional>

#include "app/tray/MenuView.h"
#include "engine/dictation/ports/TarvelState.h"

// The tray icon and its menu, rebuilt from the menu rows whenever they change.
class TrayMenu : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(MenuView::Action action, int index)>;

    TrayMenu(MenuView* view, Handler handler, QObject* parent = nullptr);

    void show();
    // The icon of a state: "waveform" idle, "record.circle.fill" recording, "ellipsis.circle"
    // processing.
    void setState(TarvelState state);
    static QString iconName(TarvelState state);
    static QIcon icon(TarvelState state);

    QMenu* menu() { return &m_menu; }
    // The icon shown now is read from here.
    const QSystemTrayIcon* trayIcon() const { return &m_tray; }

public slots:
    void rebuild();

private:
    void addRows(QMenu* menu, const QList<MenuView::Row>& rows);

    MenuView* m_view;
    Handler m_handler;
    // One per state, drawn once: every new QIcon shown leaves its drawn sizes in Qt's pixmap
    // cache, so one made at each state change would grow the process for as long as it runs.
    const std::array<QIcon, 3> m_icons;
    QSystemTrayIcon m_tray;
    QMenu m_menu;
};
