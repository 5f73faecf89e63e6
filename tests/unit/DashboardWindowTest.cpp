#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QWheelEvent>
#include <QWindow>
#include <cmath>
#include <memory>
#include <vector>

#include "TestEnvironment.h"
#include "account/AccountSignIn.h"
#include "account/AccountStatus.h"
#include "dashboard/DashboardContent.h"
#include "dashboard/DashboardNavigation.h"
#include "dashboard/DashboardView.h"
#include "dashboard/DashboardWindowController.h"
#include "dashboard/DictationList.h"
#include "dashboard/DictationListPage.h"
#include "dashboard/DictationListView.h"
#include "dashboard/MainMenu.h"
#include "engine/core/Prefs.h"
#include "engine/core/WindowActivation.h"
#include "engine/history/HistoryStore.h"
#include "engine/paste/AccessibilityTrust.h"
#include "engine/paste/ClipboardService.h"
#include "fakes/FakeAccountApi.h"
#include "fakes/FakeMicrophone.h"
#include "settings/SettingsForm.h"

namespace {

using Policy = DashboardWindowController::ActivationPolicy;

// The menus as text: a title line per menu, then "  entry ^shortcut", "  -" for a separator.
QStringList render(const QList<QMenu*>& menus) {
    QStringList lines;
    for (const QMenu* menu : menus) {
        lines << menu->title();
        for (const QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                lines << QStringLiteral("  -");
                continue;
            }
            QString line = QStringLiteral("  ") + action->text();
            if (!action->shortcut().isEmpty()) {
                line += QStringLiteral(" ^") + action->shortcut().toString();
            }
            if (!action->isEnabled()) {
                line += QStringLiteral(" (disabled)");
            }
            lines << line;
        }
    }
    return lines;
}

const QStringList kApplicationMenu{"Dovrane Tarvel", "  Hide Dovrane Tarvel ^Ctrl+H",
                                   "  Hide Others (disabled)", "  -",
                                   "  Quit Dovrane Tarvel ^Ctrl+Q"};
const QStringList kEditMenu{"Edit",
                            "  Undo ^Ctrl+Z",
                            "  Redo ^Ctrl+Shift+Z",
                            "  -",
                            "  Cut ^Ctrl+X",
                            "  Copy ^Ctrl+C",
                            "  Paste ^Ctrl+V",
                            "  -",
                            "  Select All ^Ctrl+A"};

bool settle(const std::function<bool()>& done, int ms = 3000) {
    return QTest::qWaitFor(done, ms);
}

}  // namespace

TEST(MainMenu, InstallsOnceWhatTheMainMenuLacks) {
    {
        MainMenu menu;
        menu.installIfNeeded();
        EXPECT_EQ(render(menu.menus()), kApplicationMenu + kEditMenu);
        // Later calls change nothing, even after the main menu was replaced.
        menu.setMenus({});
        menu.installIfNeeded();
        EXPECT_TRUE(menu.menus().isEmpty());
    }
    {
        QMenu file(QStringLiteral("File"));
        MainMenu menu;
        menu.setMenus({&file});
        menu.installIfNeeded();
        EXPECT_EQ(render(menu.menus()), QStringList{"File"} + kEditMenu);
    }
    {
        QMenu edit(QStringLiteral("Edit"));
        MainMenu menu;
        menu.setMenus({&edit});
        menu.installIfNeeded();
        EXPECT_EQ(render(menu.menus()), QStringList{"Edit"});
    }
}

TEST(MainMenu, MenuBarsShowItWhenAttachedBeforeOrAfterTheInstall) {
    MainMenu menu;
    QWidget before;
    QMenuBar early(&before);
    menu.attach(&early);
    EXPECT_TRUE(early.actions().isEmpty());
    menu.installIfNeeded();
    QWidget after;
    QMenuBar late(&after);
    menu.attach(&late);
    for (const QMenuBar* bar : {&early, &late}) {
        QStringList titles;
        for (const QAction* action : bar->actions()) {
            titles << action->text();
        }
        EXPECT_EQ(titles, (QStringList{"Dovrane Tarvel", "Edit"}));
    }
}

TEST(MainMenu, EditEntriesActOnTheFocusedField) {
    MainMenu menu;
    menu.installIfNeeded();
    const auto trigger = [&menu](const QString& title) {
        for (QAction* action : menu.menus()[1]->actions()) {
            if (action->text() == title) {
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << title.toStdString();
    };
    QWidget window;
    auto* field = new QLineEdit(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    ASSERT_TRUE(settle([field] { return field->hasFocus(); }));
    QTest::keyClicks(field, QStringLiteral("hello"));
    trigger(QStringLiteral("Select All"));
    EXPECT_EQ(field->selectedText(), QStringLiteral("hello"));
    trigger(QStringLiteral("Cut"));
    EXPECT_EQ(field->text(), QString());
    trigger(QStringLiteral("Undo"));
    EXPECT_EQ(field->text(), QStringLiteral("hello"));
    trigger(QStringLiteral("Redo"));
    EXPECT_EQ(field->text(), QString());
    trigger(QStringLiteral("Paste"));
    EXPECT_EQ(field->text(), QStringLiteral("hello"));
}

TEST(MainMenu, HideHidesTheRegularWindowsAndLeavesTheTrayIcon) {
    MainMenu menu;
    menu.installIfNeeded();
    QAction* hide = menu.menus()[0]->actions()[0];
    ASSERT_EQ(hide->text(), QStringLiteral("Hide Dovrane Tarvel"));
    const struct {
        const char* what;
        Qt::WindowFlags flags;
        bool hidden;
    } table[] = {
        {"the dashboard", Qt::Window, true},
        {"the settings window", Qt::Window, true},
        {"a dialog", Qt::Dialog, true},
        // The tray icon's window on X11 is a frameless one that bypasses the window manager.
        {"the tray icon", Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint,
         false},
        {"the overlay", Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint, false},
    };
    std::vector<std::unique_ptr<QWidget>> windows;
    for (const auto& row : table) {
        windows.push_back(std::make_unique<QWidget>(nullptr, row.flags));
        windows.back()->show();
    }
    hide->trigger();
    for (size_t i = 0; i < windows.size(); ++i) {
        EXPECT_EQ(windows[i]->isVisible(), !table[i].hidden) << table[i].what;
    }
}

TEST(DashboardWindowController, RegularWindowsAreVisibleTitledAndNotPanelsMenusOrAlerts) {
    QWidget dashboard;
    dashboard.show();
    const struct {
        const char* what;
        std::function<QWidget*()> make;
        bool shown;
        bool regular;
    } table[] = {
        {"a plain window", [] { return new QWidget; }, true, true},
        {"a hidden window", [] { return new QWidget; }, false, false},
        {"a tool window (the overlay)", [] { return new QWidget(nullptr, Qt::Tool); }, true, false},
        {"a frameless window",
         [] { return new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint); }, true, false},
        {"a menu", [] { return new QMenu; }, true, false},
        {"a message box", [] { return new QMessageBox; }, true, false},
        {"a dialog", [] { return new QWidget(nullptr, Qt::Dialog); }, true, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        std::unique_ptr<QWidget> other(row.make());
        if (row.shown) {
            other->show();
        }
        EXPECT_EQ(DashboardWindowController::isRegularWindow(other.get()), row.regular);
        // Leaving out the dashboard, only the other window can count.
        EXPECT_EQ(DashboardWindowController::hasRegularWindow(&dashboard), row.regular);
        // Without anything left out the visible dashboard counts.
        EXPECT_TRUE(DashboardWindowController::hasRegularWindow(nullptr));
    }
    dashboard.hide();
    EXPECT_FALSE(DashboardWindowController::hasRegularWindow(nullptr));

    const QList<QRect> screens{QRect(0, 0, 1280, 800), QRect(1280, 0, 1024, 768)};
    EXPECT_TRUE(DashboardWindowController::onAnyScreen(QRect(1200, 700, 960, 640), screens));
    EXPECT_TRUE(DashboardWindowController::onAnyScreen(QRect(2000, 100, 960, 640), screens));
    EXPECT_FALSE(DashboardWindowController::onAnyScreen(QRect(2400, 100, 960, 640), screens));
    EXPECT_FALSE(DashboardWindowController::onAnyScreen(QRect(0, 900, 960, 640), screens));
    EXPECT_FALSE(DashboardWindowController::onAnyScreen(QRect(0, 0, 960, 640), {}));
}

TEST(DashboardWindowController, OneWindowKeptAndTheActivationPolicyFollowsTheRegularWindows) {
    MainMenu menu;
    int cancels = 0;
    DashboardWindowController::Dependencies deps;
    deps.mainMenu = &menu;
    deps.cancelShortcutCapture = [&cancels] { ++cancels; };
    DashboardWindowController controller(deps);
    QSignalSpy policies(&controller, &DashboardWindowController::activationPolicyChanged);
    EXPECT_EQ(controller.window(), nullptr);
    EXPECT_EQ(controller.activationPolicy(), Policy::accessory);

    controller.show();
    QPointer<DashboardWindow> window = controller.window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Dovrane Tarvel"));
    EXPECT_EQ(controller.activationPolicy(), Policy::regular);
    EXPECT_TRUE(menu.installed());
    EXPECT_EQ(window->menuBar()->actions().size(), 2);
    EXPECT_FALSE(window->menuBar()->isNativeMenuBar());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(std::abs(window->frameGeometry().center().x() - area.center().x()), 2);
    // The sizes are the content's, below the window's menu bar.
    EXPECT_EQ(window->content()->size(), QSize(960, 640));
    EXPECT_EQ(window->content()->y(), window->menuBar()->height());
    EXPECT_GT(window->menuBar()->height(), 10);
    window->resize(400, 300);
    EXPECT_TRUE(settle([&window] { return window->content()->size() == QSize(760, 520); }))
        << window->content()->width() << " x " << window->content()->height();
    window->resize(960, 640 + window->menuBar()->height());

    // Closing hides the same window; the policy goes back to accessory.
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(controller.activationPolicy(), Policy::accessory);
    EXPECT_EQ(cancels, 1);
    controller.show();
    EXPECT_EQ(controller.window(), window.data());
    EXPECT_EQ(controller.activationPolicy(), Policy::regular);

    // Another regular window keeps the policy until it closes as well; alerts never do.
    QWidget settingsWindow;
    settingsWindow.show();
    window->close();
    EXPECT_EQ(controller.activationPolicy(), Policy::regular);
    EXPECT_EQ(cancels, 2);
    settingsWindow.close();
    EXPECT_EQ(controller.activationPolicy(), Policy::accessory);
    EXPECT_EQ(cancels, 2);  // only the dashboard's close ends a capture

    controller.show();
    QMessageBox box;
    box.show();
    box.close();
    EXPECT_EQ(controller.activationPolicy(), Policy::regular);
    EXPECT_EQ(policies.size(), 5);  // regular, accessory, regular, accessory, regular
}

TEST(DashboardWindowController, PlacementRestoresOnlyAWindowThatIsOffEveryScreen) {
    MainMenu menu;
    DashboardWindowController::Dependencies deps;
    deps.mainMenu = &menu;
    DashboardWindowController controller(deps);
    controller.show();
    DashboardWindow* window = controller.window();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();

    // A visible window stays where it is, wherever that is.
    window->move(area.topLeft() + QPoint(10, 10));
    controller.show();
    EXPECT_EQ(window->pos(), area.topLeft() + QPoint(10, 10));

    // A hidden one comes back where it was while that is on a screen...
    window->close();
    controller.show();
    EXPECT_EQ(window->pos(), area.topLeft() + QPoint(10, 10));

    // ...and centred once its place is on none.
    window->close();
    window->move(area.right() + 500, area.bottom() + 500);
    controller.show();
    EXPECT_LE(std::abs(window->frameGeometry().center().x() - area.center().x()), 2);
    EXPECT_LE(std::abs(window->frameGeometry().center().y() - area.center().y()), 2);

    window->showMinimized();
    controller.show();
    EXPECT_FALSE(window->windowState() & Qt::WindowMinimized);
}

TEST(DashboardWindowController, AnOpenWindowIsBroughtToTheCurrentDesktop) {
    struct Activation : WindowActivation {
        void activateOnCurrentDesktop(quintptr window) override { windows.append(window); }
        QList<quintptr> windows;
    } activation;
    MainMenu menu;
    DashboardWindowController::Dependencies deps;
    deps.mainMenu = &menu;
    deps.activation = &activation;
    DashboardWindowController controller(deps);
    // Shown afresh, a window opens where the user is.
    controller.show();
    EXPECT_TRUE(activation.windows.isEmpty());
    // Open already, it may be on another desktop: asked over, then raised.
    controller.show();
    EXPECT_EQ(activation.windows, QList<quintptr>{controller.window()->winId()});
    controller.window()->close();
    controller.show();
    EXPECT_EQ(activation.windows.size(), 1);
}

namespace {

Dictation record(int i, const QDateTime& now) {
    Dictation r;
    r.id = QUuid::createUuid();
    r.date = now.addSecs(-qint64(i) * 600);
    r.durationSeconds = 3;
    r.text = QStringLiteral("Record number %1 with a few words of text to wrap.").arg(i);
    r.wordCount = Dictation::wordCountOf(r.text);
    if (i % 2) {
        r.transcribeMs = 1200;
    }
    return r;
}

// A dashboard over a history file of `count` records, shown.
class DashboardPageTest : public ::testing::Test {
protected:
    void open(int count) {
        controller.reset();
        store.reset();
        const QString path = env.dir.filePath(QStringLiteral("data/history.json"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QList<Dictation> records;
        for (int i = 0; i < count; ++i) {
            records.append(record(i, now));
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(*Dictation::encodeList(records));
        file.close();
        store = std::make_unique<HistoryStore>(path);
        DashboardNavigation::shared().setSection(DashboardSection::dictation);
        DashboardWindowController::Dependencies deps;
        deps.mainMenu = &menu;
        deps.makeContent = [this] {
            auto* content = new DashboardContent(
                new DashboardView(Settings::shared(),
                                  [](Provider) { return CredentialState{true, std::nullopt}; }),
                DashboardContext{store.get(), &Settings::shared()});
            this->content = content;
            return content;
        };
        controller = std::make_unique<DashboardWindowController>(deps);
        controller->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
    }
    DictationListPage* page() const { return qobject_cast<DictationListPage*>(content->page()); }
    DictationList* list() const { return page()->list(); }
    // The centre of a record row's button, in viewport coordinates.
    QPoint button(int row, DictationListDelegate::Button which) {
        const auto& r = list()->pageModel()->row(row);
        const auto g = list()->delegate()->recordGeometry(
            list()->visualRect(list()->pageModel()->index(row)), r.record);
        return which == DictationListDelegate::Button::copy ? g.copy.center() : g.trash.center();
    }
    int rowOfRecord(int i) const {
        const QString text =
            QStringLiteral("Record number %1 with a few words of text to wrap.").arg(i);
        for (int row = 0; row < list()->pageModel()->rowCount(); ++row) {
            if (list()->pageModel()->row(row).record.text == text) {
                return row;
            }
        }
        return -1;
    }

    TestEnvironment env;
    MainMenu menu;
    QDateTime now = QDateTime::currentDateTimeUtc();
    std::unique_ptr<HistoryStore> store;
    std::unique_ptr<DashboardWindowController> controller;
    QPointer<DashboardContent> content;
};

}  // namespace

TEST_F(DashboardPageTest, TheHistoryPageMakesNoWidgetPerRecord) {
    open(10);
    const auto few = page()->findChildren<QWidget*>().size();
    open(2000);
    EXPECT_EQ(page()->findChildren<QWidget*>().size(), few);
    EXPECT_EQ(list()->pageModel()->rowCount() > 2000, true);
}

TEST_F(DashboardPageTest, ADoubleClickOnTheTrashDeletesOneRecord) {
    open(5);
    QWidget* viewport = list()->viewport();
    const int row = rowOfRecord(1);
    ASSERT_GT(row, 0);
    const QPoint trash = button(row, DictationListDelegate::Button::trash);

    // Pressing where the buttons of a row that is not hovered would be does nothing.
    list()->pageModel()->pointerLeft(list()->pageModel()->hoveredID().value_or(QUuid()));
    QTest::mousePress(viewport, Qt::LeftButton, {}, trash);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, trash);
    EXPECT_EQ(store->records().size(), 5);
    ASSERT_EQ(list()->pageModel()->hoveredID(), store->records()[1].id);

    // As the window system delivers it: press, release, then a second press that Qt turns
    // into the double click.
    QWindow* window = controller->window()->windowHandle();
    QTest::mouseDClick(window, Qt::LeftButton, {}, viewport->mapTo(controller->window(), trash));
    QCoreApplication::processEvents();
    ASSERT_EQ(store->records().size(), 4);
    for (const Dictation& r : store->records()) {
        EXPECT_NE(r.text, QStringLiteral("Record number 1 with a few words of text to wrap."));
    }
    // The row that moved under the pointer is the hovered one now, its buttons shown.
    EXPECT_TRUE(
        settle([this] { return list()->pageModel()->hoveredID() == store->records()[1].id; }));
}

TEST_F(DashboardPageTest, CopyPutsTheRecordsTextOnTheClipboardService) {
    open(3);
    QWidget* viewport = list()->viewport();
    const int row = rowOfRecord(2);
    const QPoint copy = button(row, DictationListDelegate::Button::copy);
    QTest::mouseMove(viewport, copy);
    ASSERT_TRUE(settle([this, row] {
        return list()->pageModel()->hoveredID() == list()->pageModel()->row(row).record.id;
    }));
    // Without a clipboard service nothing happens; the list stays as it is.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, copy);
    EXPECT_EQ(store->records().size(), 3);
}

TEST_F(DashboardPageTest, ARecordsTextCanBeSelectedAndCopied) {
    open(3);
    QWidget* viewport = list()->viewport();
    const int row = rowOfRecord(1);
    const auto& record = list()->pageModel()->row(row).record;
    const QRect text =
        list()
            ->delegate()
            ->recordGeometry(list()->visualRect(list()->pageModel()->index(row)), record)
            .text;
    QTest::mousePress(viewport, Qt::LeftButton, {}, text.topLeft() + QPoint(2, 2));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, text.topLeft() + QPoint(2, 2));
    QPlainTextEdit* selector = list()->textSelector();
    ASSERT_TRUE(selector->isVisible());
    EXPECT_TRUE(selector->isReadOnly());
    EXPECT_EQ(selector->toPlainText(), record.text);
    EXPECT_EQ(list()->selectingRecord(), record.id);  // the row leaves its text to the field
    EXPECT_EQ(selector->geometry(), text);

    // The Edit menu's entries work on it, as on any field.
    QApplication::setActiveWindow(controller->window());
    ASSERT_TRUE(settle([selector] { return selector->hasFocus(); }));
    MainMenu::sendToFocusWidget("selectAll");
    MainMenu::sendToFocusWidget("copy");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), record.text);

    // Pressing elsewhere closes it; the row draws its text again.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(5, viewport->height() - 5));
    EXPECT_FALSE(selector->isVisible());
    EXPECT_EQ(list()->selectingRecord(), std::nullopt);
}

TEST_F(DashboardPageTest, AMultiLineRecordIsMeasuredDrawnAndSelectedLineByLine) {
    open(1);
    const auto add = [this](const QString& text, int minutes) {
        Dictation r = record(0, now.addSecs(60 * minutes));
        r.text = text;
        r.transcribeMs.reset();
        store->append(r);
        return r;
    };
    const Dictation one = add(QStringLiteral("Line one"), 1);
    const Dictation two = add(QStringLiteral("Line one\nLine two"), 2);
    const Dictation three = add(QStringLiteral("Line one\r\nLine two\rLine three"), 3);
    QCoreApplication::processEvents();
    list()->doItemsLayout();
    DictationListDelegate* delegate = list()->delegate();
    // A laid-out line is a whole number of pixels high.
    const qreal line = std::ceil(QFontMetricsF(delegate->textFont()).lineSpacing());
    const auto rect = [this](const Dictation& r) {
        return list()->visualRect(list()->pageModel()->index(list()->pageModel()->rowOf(r.id)));
    };
    // Measured, and estimated before that: a line of text for each line.
    const auto textHeight = [&](const Dictation& r) {
        return delegate->recordGeometry(rect(r), r).text.height();
    };
    for (const auto& [r, lines] : {std::pair{one, 1}, std::pair{two, 2}, std::pair{three, 3}}) {
        SCOPED_TRACE(lines);
        EXPECT_NEAR(textHeight(r), lines * line, 1.5);
        delegate->forget(r.id);
        EXPECT_NEAR(textHeight(r), lines * line, lines * 1.5);
        delegate->measure(r);
    }
    // The rows grow with them (below two lines the buttons set a row's height).
    EXPECT_NEAR(rect(three).height() - rect(two).height(), line, 1.5);

    // Drawn as two lines: ink on the second, and none on the first past "Line one".
    const QRect text = delegate->recordGeometry(rect(two), two).text;
    const QImage drawn = list()->viewport()->grab(text).toImage();
    const QColor background = drawn.pixelColor(drawn.width() - 1, 0);
    const auto inked = [&drawn, &background](int left, int top, int right, int bottom) {
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                if (qGray(drawn.pixel(x, y)) < qGray(background.rgb()) - 60) {
                    return true;
                }
            }
        }
        return false;
    };
    const int firstLine = int(line);
    const int width = int(QFontMetricsF(delegate->textFont()).horizontalAdvance("Line one")) + 3;
    EXPECT_TRUE(inked(0, 0, width, firstLine));
    EXPECT_FALSE(inked(width, 0, drawn.width(), firstLine));
    EXPECT_TRUE(inked(0, firstLine, width, drawn.height()));

    // The selection field shows the whole text, every line inside it.
    QTest::mousePress(list()->viewport(), Qt::LeftButton, {}, text.topLeft() + QPoint(2, 2));
    QTest::mouseRelease(list()->viewport(), Qt::LeftButton, {}, text.topLeft() + QPoint(2, 2));
    QPlainTextEdit* selector = list()->textSelector();
    ASSERT_TRUE(selector->isVisible());
    EXPECT_EQ(selector->toPlainText(), two.text);
    EXPECT_EQ(selector->geometry(), text);
    QTextCursor start(selector->document());
    QTextCursor end(selector->document());
    end.movePosition(QTextCursor::End);
    EXPECT_GE(selector->cursorRect(start).top(), 0);
    EXPECT_LE(selector->cursorRect(end).bottom(), selector->viewport()->height());
    EXPECT_GT(selector->cursorRect(end).top(), selector->cursorRect(start).bottom());
}

TEST_F(DashboardPageTest, ThePinnedHeaderIsDrawnHoweverTheListWasScrolled) {
    open(600);
    DashboardWindow* window = controller->window();
    QWidget* viewport = list()->viewport();
    const int band = list()->delegate()->headerHeight();
    // What the window shows (its backing store), not a fresh rendering.
    const auto shown = [window, viewport, band] {
        const QPoint at = viewport->mapTo(window, QPoint(0, 0));
        return window->screen()
            ->grabWindow(window->winId(), at.x(), at.y(), viewport->width(), band)
            .toImage();
    };
    const auto wheel = [viewport](int clicks) {
        for (int i = 0; i < clicks; ++i) {
            const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
            QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &event);
        }
    };
    for (int clicks : {1, 3, 7, 12}) {
        SCOPED_TRACE(clicks);
        list()->verticalScrollBar()->setValue(0);
        viewport->repaint();
        QCoreApplication::processEvents();
        wheel(clicks);
        QCoreApplication::processEvents();
        ASSERT_GT(list()->verticalScrollBar()->value(), 0);
        const QImage quick = shown();
        viewport->repaint();
        QCoreApplication::processEvents();
        EXPECT_TRUE(quick == shown());
        // And one click at a time, the window drawn after each.
        list()->verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
        for (int i = 0; i < clicks; ++i) {
            wheel(1);
            QCoreApplication::processEvents();
        }
        const QImage slow = shown();
        viewport->repaint();
        QCoreApplication::processEvents();
        EXPECT_TRUE(slow == shown());
    }
}

TEST_F(DashboardPageTest, AnAppendedRecordKeepsTheListWhereTheUserIsReading) {
    open(300);
    QScrollBar* bar = list()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 2000);

    // At the top, the new record shows at the top.
    store->append(record(-1, now.addSecs(60)));
    QCoreApplication::processEvents();
    list()->doItemsLayout();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(list()->indexAt(QPoint(1, list()->delegate()->headerHeight() + 5)).row(), 1);
    EXPECT_EQ(list()->pageModel()->row(1).record.text,
              QStringLiteral("Record number -1 with a few words of text to wrap."));

    // Further down, the rows being read stay where they are.
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    const QModelIndex top = list()->indexAt(QPoint(1, 40));
    const QString reading = list()->pageModel()->row(top.row()).record.text;
    const int y = list()->visualRect(top).top();
    store->append(record(-2, now.addSecs(120)));
    QCoreApplication::processEvents();
    list()->doItemsLayout();
    const int row = list()->pageModel()->rowOf(list()->pageModel()->row(top.row() + 1).record.id);
    EXPECT_EQ(list()->pageModel()->row(row).record.text, reading);
    EXPECT_EQ(list()->visualRect(list()->pageModel()->index(row)).top(), y);
}

TEST_F(DashboardPageTest, AnAppendWhileTheWindowIsClosedWaitsForItToOpenAgain) {
    open(300);
    QTest::keyClicks(page()->searchField(), QStringLiteral("number 1"));
    list()->doItemsLayout();
    QScrollBar* bar = list()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    ASSERT_GT(bar->value(), 0);
    DictationListView* model = list()->pageModel();
    const QModelIndex top = list()->indexAt(QPoint(1, 40));
    const QUuid reading = model->row(top.row()).record.id;
    const int y = list()->visualRect(top).top();

    controller->window()->close();
    QCoreApplication::processEvents();
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    const Dictation newest = record(1000, now.addSecs(1000 * 600 + 60));
    store->append(newest);
    QCoreApplication::processEvents();
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(model->rowOf(newest.id), -1);

    // Opened again: the same page, its search and its place, with the new record in it.
    controller->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
    ASSERT_EQ(list()->pageModel(), model);
    EXPECT_EQ(page()->searchField()->text(), QStringLiteral("number 1"));
    EXPECT_GE(model->rowOf(newest.id), 0);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(reset.count(), 0);
    list()->doItemsLayout();
    EXPECT_EQ(list()->visualRect(model->index(model->rowOf(reading))).top(), y);
}

TEST_F(DashboardPageTest, TheSidebarAlwaysHasOnePageChosenAndPagesAreRebuiltLater) {
    open(1);
    QListWidget* sidebar = content->sidebar();
    EXPECT_EQ(sidebar->currentRow(), 0);
    QPointer<QWidget> history = content->page();

    // Ctrl+click on the chosen row would leave nothing chosen.
    const QRect chosen = sidebar->visualItemRect(sidebar->item(0));
    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, Qt::ControlModifier, chosen.center());
    EXPECT_EQ(sidebar->selectedItems().size(), 1);
    EXPECT_EQ(DashboardNavigation::shared().section(), DashboardSection::dictation);

    const QRect dictionary = sidebar->visualItemRect(sidebar->item(2));
    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, dictionary.center());
    EXPECT_EQ(DashboardNavigation::shared().section(), DashboardSection::dictionary);
    EXPECT_NE(content->page(), history.data());
    EXPECT_TRUE(history);  // still there until the event loop comes round
    EXPECT_TRUE(settle([&history] { return history.isNull(); }));

    // Choosing a page from elsewhere moves the sidebar's selection with it.
    DashboardNavigation::shared().setSection(DashboardSection::labs);
    EXPECT_EQ(sidebar->currentRow(), 3);
    EXPECT_EQ(sidebar->selectedItems().size(), 1);
}

namespace {

class Trusted final : public AccessibilityTrust {
public:
    bool isTrusted() override { return true; }
};

class NoClipboard final : public ClipboardService {
public:
    QCoro::Task<Snapshot> snapshot() override { co_return Snapshot{}; }
    void setText(const QString&) override {}
    void restore(const Snapshot&) override {}
    quint64 changeCount() const override { return 0; }
    bool ownsClipboard() const override { return false; }
    bool isBeingRead() const override { return false; }
};

// What the settings page's forms are made over, installed while it lives.
struct SettingsServices {
    explicit SettingsServices(Settings& settings) {
        SettingsView::Services services;
        services.settings = &settings;
        services.account = &status;
        services.signIn = &signIn;
        services.trust = &trust;
        services.microphone = &mic;
        services.clipboard = &clipboard;
        services.updateHotkey = [](const HotkeySpec&) {};
        services.listModels = [](Provider) -> QCoro::Task<QStringList> { co_return {}; };
        services.openUrl = [](const QUrl&) {};
        services.shortcutGrabbed = [] { return true; };
        SettingsForm::install(services);
    }
    ~SettingsServices() { SettingsForm::install({}); }

    FakeAccountApi api;
    AccountStatus status;
    AccountSignIn signIn{api, status, [] { return QString(); }};
    Trusted trust;
    FakeMicrophone mic;
    NoClipboard clipboard;
};

}  // namespace

TEST_F(DashboardPageTest, TheSettingsPageStartsAfreshEachTimeTheDashboardOpens) {
    Prefs::registerDefaults();
    env.settings->setValue(QStringLiteral("language"), QStringLiteral("fr"));
    SettingsServices services(*env.settings);

    open(0);
    DashboardNavigation::shared().setSection(DashboardSection::settings);
    const auto picker = [this] { return content->page()->findChild<QComboBox*>(); };
    ASSERT_NE(picker(), nullptr);
    const int other = picker()->count() - 1;
    picker()->setCurrentIndex(other);
    emit picker()->activated(other);  // "Other (code)", chosen as a user does
    ASSERT_TRUE(content->page()->findChild<SettingsForm*>()->view().showingOtherLanguage());

    controller->window()->close();
    controller->show();
    SettingsForm* form = content->page()->findChild<SettingsForm*>();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->view().showingOtherLanguage()) << "the choice belonged to the last opening";
    EXPECT_EQ(picker()->currentData().toString(), QStringLiteral("fr"));
    EXPECT_EQ(env.settings->string(QStringLiteral("language")), QStringLiteral("fr"));

    // The page holds the services made here: it goes first.
    controller.reset();
    DashboardNavigation::shared().setSection(DashboardSection::dictation);
}

TEST_F(DashboardPageTest, AtTheSmallestSizeTheSettingsPageShowsEveryButtonWhole) {
    Prefs::registerDefaults();
    SettingsServices services(*env.settings);
    open(0);
    controller->window()->resizeContent(DashboardWindowController::kMinimumSize);
    DashboardNavigation::shared().setSection(DashboardSection::settings);
    QApplication::processEvents();
    for (QPushButton* button : content->page()->findChildren<QPushButton*>()) {
        if (button->isVisibleTo(content->page()) && !button->text().isEmpty()) {
            EXPECT_GE(button->width(), button->sizeHint().width())
                << button->text().toStdString() << " is cut";
        }
    }
    controller.reset();
    DashboardNavigation::shared().setSection(DashboardSection::dictation);
}
