#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QSet>

#include "app/tray/TrayMenu.h"
#include "engine/core/HotkeySpec.h"

namespace {

TEST(TrayMenu, MenuFollowsTheRowsAndRunsTheirActions) {
    MenuView::Inputs inputs;
    inputs.providerRaw = QStringLiteral("groq");
    inputs.hotkeyJSON = HotkeySpec::defaultSpec().jsonString();
    inputs.state = TarvelState::recording;
    inputs.history = {QStringLiteral("Tom & Jerry"), QStringLiteral("second")};
    MenuView view([&] { return inputs; });
    QList<QPair<MenuView::Action, int>> performed;
    TrayMenu tray(&view, [&](MenuView::Action a, int i) { performed.append({a, i}); });

    auto action = [&](const QString& text) -> QAction* {
        for (QAction* a : tray.menu()->actions()) {
            if (a->text() == text) {
                return a;
            }
        }
        return nullptr;
    };
    QAction* toggle = action("Stop && Transcribe");
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isEnabled());
    QAction* status = action("● Listening…");
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->isEnabled());
    QAction* quit = action("Quit Dovrane Tarvel");
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(action("Settings…")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));

    QAction* history = action("History");
    ASSERT_NE(history, nullptr);
    ASSERT_NE(history->menu(), nullptr);
    const QList<QAction*> entries = history->menu()->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), "Tom && Jerry");
    entries[1]->trigger();
    quit->trigger();
    ASSERT_EQ(performed.size(), 2);
    EXPECT_EQ(performed[0], qMakePair(MenuView::Action::copyHistoryEntry, 1));
    EXPECT_EQ(performed[1].first, MenuView::Action::quit);

    // A change of an input rebuilds the menu, once the change's turn of the event loop is over.
    inputs.state = TarvelState::processing;
    view.invalidate();
    QCoreApplication::processEvents();
    EXPECT_EQ(action("Stop && Transcribe"), nullptr);
    ASSERT_NE(action("Start Dictation"), nullptr);
    EXPECT_FALSE(action("Start Dictation")->isEnabled());
}

TEST(TrayMenu, RebuildsLeaveNoOldMenusBehind) {
    // The menu is rebuilt on every state change of every dictation, for the life of the process.
    MenuView::Inputs inputs;
    inputs.hotkeyJSON = HotkeySpec::defaultSpec().jsonString();
    inputs.history = {QStringLiteral("first"), QStringLiteral("second")};
    MenuView view([&] { return inputs; });
    TrayMenu tray(&view, [](MenuView::Action, int) {});
    const qsizetype actionsAtFirst = tray.menu()->findChildren<QAction*>().size();
    for (int i = 0; i < 10; ++i) {
        view.invalidate();
        QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<QMenu*> menus = tray.menu()->findChildren<QMenu*>();
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0]->actions().size(), 2);
    EXPECT_EQ(tray.menu()->findChildren<QAction*>().size(), actionsAtFirst);
}

TEST(TrayMenu, IconFollowsTheState) {
    EXPECT_EQ(TrayMenu::iconName(TarvelState::idle), "waveform");
    EXPECT_EQ(TrayMenu::iconName(TarvelState::recording), "record.circle.fill");
    EXPECT_EQ(TrayMenu::iconName(TarvelState::processing), "ellipsis.circle");
    for (TarvelState state : {TarvelState::idle, TarvelState::recording, TarvelState::processing}) {
        const QImage image = TrayMenu::icon(state).pixmap(22, 22).toImage();
        ASSERT_FALSE(image.isNull());
        // Drawn, not blank: some pixel is opaque.
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y) {
            for (int x = 0; x < image.width() && !drawn; ++x) {
                drawn = qAlpha(image.pixel(x, y)) > 200;
            }
        }
        EXPECT_TRUE(drawn) << TrayMenu::iconName(state).toStdString();
    }
    EXPECT_NE(TrayMenu::icon(TarvelState::idle).pixmap(22, 22).toImage(),
              TrayMenu::icon(TarvelState::recording).pixmap(22, 22).toImage());
}

TEST(TrayMenu, StateChangesReuseTheThreeIcons) {
    // Every new icon shown stays in Qt's pixmap cache; a state changes three times a take.
    MenuView::Inputs inputs;
    inputs.hotkeyJSON = HotkeySpec::defaultSpec().jsonString();
    MenuView view([&] { return inputs; });
    TrayMenu tray(&view, [](MenuView::Action, int) {});
    QSet<qint64> shown;
    for (int take = 0; take < 5; ++take) {
        for (TarvelState state :
             {TarvelState::recording, TarvelState::processing, TarvelState::idle}) {
            tray.setState(state);
            shown.insert(tray.trayIcon()->icon().cacheKey());
        }
    }
    EXPECT_EQ(shown.size(), 3);
}

}  // namespace
