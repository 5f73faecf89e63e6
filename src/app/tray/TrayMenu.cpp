#include "app/tray/TrayMenu.h"

#include <QKeySequence>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// The icons live in a static library, whose resources the linker would otherwise drop.
static void initIconResources() {
    static const bool done = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    Q_UNUSED(done);
}

TrayMenu::TrayMenu(MenuView* view, Handler handler, QObject* parent)
    : QObject(parent),
      m_view(view),
      m_handler(std::move(handler)),
      m_icons{icon(TarvelState::idle), icon(TarvelState::recording),
              icon(TarvelState::processing)} {
    m_tray.setToolTip(QStringLiteral("Dovrane Tarvel"));
    m_tray.setContextMenu(&m_menu);
    setState(TarvelState::idle);
    connect(view, &MenuView::rowsChanged, this, &TrayMenu::rebuild);
    // A left click opens the same menu as the right click does.
    connect(&m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) {
                if (r == QSystemTrayIcon::Trigger) {
                    m_menu.popup(QCursor::pos());
                }
            });
    rebuild();
}

void TrayMenu::show() {
    m_tray.show();
}

QString TrayMenu::iconName(TarvelState state) {
    switch (state) {
        case TarvelState::recording:
            return QStringLiteral("record.circle.fill");
        case TarvelState::processing:
            return QStringLiteral("ellipsis.circle");
        case TarvelState::idle:
            break;
    }
    return QStringLiteral("waveform");
}

QIcon TrayMenu::icon(TarvelState state) {
    initIconResources();
    // Rendered here rather than through an icon-engine plugin, which may be missing.
    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(iconName(state)));
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void TrayMenu::setState(TarvelState state) {
    m_tray.setIcon(m_icons[static_cast<size_t>(state)]);
}

void TrayMenu::rebuild() {
    // clear() deletes the actions but not the submenus that addMenu() made children of the
    // menu; those go later, as one may be on screen or be emitting the signal that led here.
    const QList<QMenu*> submenus = m_menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    m_menu.clear();
    for (QMenu* submenu : submenus) {
        submenu->deleteLater();
    }
    addRows(&m_menu, m_view->rows());
}

void TrayMenu::addRows(QMenu* menu, const QList<MenuView::Row>& rows) {
    for (const MenuView::Row& row : rows) {
        switch (row.kind) {
            case MenuView::Kind::separator:
                menu->addSeparator();
                break;
            case MenuView::Kind::text: {
                QAction* action = menu->addAction(row.menuTitle());
                action->setEnabled(false);
                break;
            }
            case MenuView::Kind::button: {
                QAction* action = menu->addAction(row.menuTitle());
                action->setEnabled(row.enabled);
                if (!row.shortcut.isEmpty()) {
                    action->setShortcut(QKeySequence(row.shortcut, QKeySequence::PortableText));
                }
                const MenuView::Action what = row.action;
                const int index = row.index;
                connect(action, &QAction::triggered, this,
                        [this, what, index] { m_handler(what, index); });
                break;
            }
            case MenuView::Kind::submenu: {
                QMenu* sub = menu->addMenu(row.menuTitle());
                addRows(sub, row.children);
                break;
            }
        }
    }
}
