#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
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

public slots:
    void rebuild();

private:
    void addRows(QMenu* menu, const QList<MenuView::Row>& rows);

    MenuView* m_view;
    Handler m_handler;
    QSystemTrayIcon m_tray;
    QMenu m_menu;
};
