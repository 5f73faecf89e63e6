#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <cstdlib>

#include "engine/hotkey/HotkeyMonitor.h"
#include "platform/x11/X11KeyGrabs.h"
#include "platform/x11/X11Keymap.h"

#include <xcb/xcb.h>

namespace {

void xdotool(const QStringList& args) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0)
        << args.join(' ').toStdString();
}

// Another X client, for holding a grab the monitor then cannot have.
struct OtherClient {
    OtherClient() : connection(xcb_connect(nullptr, nullptr)) {
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    }
    ~OtherClient() { xcb_disconnect(connection); }
    bool grab(quint8 keycode, quint16 modifiers) {
        xcb_generic_error_t* error = xcb_request_check(
            connection, xcb_grab_key_checked(connection, 0, root, modifiers, keycode,
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return !error;
    }
    // Checked, so the server has processed the release before another client asks for the key.
    void ungrab(quint8 keycode, quint16 modifiers) {
        std::free(xcb_request_check(connection,
                                    xcb_ungrab_key_checked(connection, keycode, root, modifiers)));
    }
    xcb_connection_t* connection;
    xcb_window_t root = 0;
};

// The real grabs, with a count of the key-downs the platform reported as repeats.
class CountingGrabs : public KeyGrabs {
public:
    explicit CountingGrabs(int* repeats) : m_repeats(repeats) {}
    void setHandler(Handler handler) override {
        m_grabs.setHandler([this, handler](const KeyEvent& event) {
            *m_repeats += event.down && event.autorepeat;
            return handler ? handler(event) : false;
        });
    }
    bool grab(const KeyCombo& combo) override { return m_grabs.grab(combo); }
    void ungrab(const KeyCombo& combo) override { m_grabs.ungrab(combo); }

private:
    int* m_repeats;
    X11KeyGrabs m_grabs;
};

struct Fixture {
    Fixture()
        : monitor(
              HotkeySpec::defaultSpec(),
              [this] {
                  ++triggers;
                  if (afterTrigger) {
                      afterTrigger();
                  }
              },
              [this] { ++cancels; }, std::make_unique<CountingGrabs>(&repeats)) {
        // A focused window of our own stands for the front application.
        target.resize(300, 40);
        target.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&target));
        xdotool({"windowfocus", "--sync", QString::number(target.winId())});
        QTest::qWait(50);
    }
    // Presses keys and gives their events time to arrive.
    void keys(const QStringList& args, int settleMs = 150) {
        xdotool(args);
        QTest::qWait(settleMs);
    }

    X11Keymap keymap = X11Keymap::current();
    quint8 space = keymap.xKeycode(49).value_or(0);
    QLineEdit target;
    int triggers = 0;
    int cancels = 0;
    int repeats = 0;
    std::function<void()> afterTrigger;
    HotkeyMonitor monitor;
};

TEST(HotkeyGrab, SuperSpaceTriggersAndNeverReachesTheFocusedWindow) {
    Fixture f;
    ASSERT_TRUE(f.monitor.start());
    f.keys({"key", "super+space"});
    EXPECT_EQ(f.triggers, 1);
    EXPECT_EQ(f.target.text(), "") << "the shortcut reached the focused window";

    // Caps Lock and Num Lock on: the lock variants of the grab still match.
    f.keys({"key", "Caps_Lock", "Num_Lock"});
    f.keys({"key", "super+space"});
    f.keys({"key", "Caps_Lock", "Num_Lock"});
    EXPECT_EQ(f.triggers, 2);

    f.keys({"key", "super+shift+space", "space"});
    EXPECT_EQ(f.triggers, 2) << "extra modifiers or none do not match";
    EXPECT_EQ(f.target.text(), "  ") << "both went on to the focused window";
}

TEST(HotkeyGrab, HoldingTheShortcutTogglesOnce) {
    // Second row: the press starts a recording, which grabs Escape while the key is still held.
    for (const bool startsRecording : {false, true}) {
        SCOPED_TRACE(startsRecording ? "Escape grabbed on the press" : "grabs unchanged");
        Fixture f;
        if (startsRecording) {
            f.afterTrigger = [&f] { f.monitor.setInterceptEscape(true); };
        }
        ASSERT_TRUE(f.monitor.start());
        f.keys({"keydown", "super+space"}, 1200);
        f.keys({"keyup", "space"});
        f.keys({"keyup", "super"});
        EXPECT_GT(f.repeats, 5) << "the server did not repeat the held key";
        EXPECT_EQ(f.triggers, 1);
        EXPECT_EQ(f.monitor.interceptEscape(), startsRecording);
    }
}

TEST(HotkeyGrab, EscapeIsCaughtOnlyWhileIntercepting) {
    Fixture f;
    ASSERT_TRUE(f.monitor.start());
    f.keys({"key", "Escape"});
    EXPECT_EQ(f.cancels, 0);
    f.monitor.setInterceptEscape(true);
    f.keys({"key", "Escape"});
    EXPECT_EQ(f.cancels, 1);
    f.keys({"key", "super+Escape"});
    EXPECT_EQ(f.cancels, 2) << "Escape with Fn alone still cancels";
    f.keys({"key", "shift+Escape", "ctrl+Escape", "alt+Escape"});
    EXPECT_EQ(f.cancels, 2);
    f.monitor.setInterceptEscape(false);
    f.keys({"key", "Escape"});
    EXPECT_EQ(f.cancels, 2);
}

TEST(HotkeyGrab, SuspendedMonitorHoldsNothing) {
    Fixture f;
    OtherClient other;
    const quint16 super = f.keymap.superMask();
    ASSERT_NE(f.space, 0);
    ASSERT_NE(super, 0);
    ASSERT_TRUE(f.monitor.start());
    EXPECT_FALSE(other.grab(f.space, super)) << "the monitor holds Super+Space";
    f.monitor.setSuspended(true);
    f.keys({"key", "super+space"});
    EXPECT_EQ(f.triggers, 0);
    EXPECT_TRUE(other.grab(f.space, super)) << "a suspended monitor still holds its grab";
    other.ungrab(f.space, super);
    f.monitor.setSuspended(false);
    f.keys({"key", "super+space"});
    EXPECT_EQ(f.triggers, 1);
}

TEST(HotkeyGrab, ShortcutHeldByAnotherClientFailsStart) {
    Fixture f;
    OtherClient other;
    const quint16 super = f.keymap.superMask();
    ASSERT_TRUE(other.grab(f.space, super));

    testing::internal::CaptureStderr();
    EXPECT_FALSE(f.monitor.start());
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "DovraneTarvel: could not grab the shortcut. Is another program holding it?\n"),
              std::string::npos);
    // Nothing half-grabbed is left: once the other client lets go the grab succeeds.
    other.ungrab(f.space, super);
    EXPECT_TRUE(f.monitor.start());
    f.keys({"key", "super+space"});
    EXPECT_EQ(f.triggers, 1);

    // A grab taken only with Caps Lock still blocks the whole shortcut.
    f.monitor.stop();
    ASSERT_TRUE(other.grab(f.space, super | X11Keymap::kLockMask));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(f.monitor.start());
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(other.grab(f.space, super)) << "a failed start released its other variants";
}

TEST(HotkeyGrab, KeyTableMapsStoredCodesToThisKeyboard) {
    const X11Keymap keymap = X11Keymap::current();
    ASSERT_TRUE(keymap.isValid());
    const struct {
        qint64 stored;
        const char* keysymName;  // as xdotool names it
    } keys[] = {{49, "space"},  {53, "Escape"},    {0, "a"},    {9, "v"},      {18, "1"},
                {36, "Return"}, {51, "BackSpace"}, {122, "F1"}, {123, "Left"}, {82, "KP_0"}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.keysymName);
        const auto x = keymap.xKeycode(k.stored);
        ASSERT_TRUE(x.has_value());
        EXPECT_EQ(keymap.storedKeyCode(*x), k.stored) << "the round trip";
    }
    EXPECT_FALSE(keymap.xKeycode(10).has_value()) << "code 10 has no key";
    EXPECT_NE(keymap.altMask(), 0);
    EXPECT_NE(keymap.numLockMask(), 0);
}

}  // namespace

namespace {

TEST(HotkeyGrab, AShortcutGrabbedWhileItsKeysAreHeldWaitsForTheirRelease) {
    // As after recording a new shortcut: its grab is made while the keys that chose it are down.
    for (const bool heldUntilRepeats : {true, false}) {
        SCOPED_TRACE(heldUntilRepeats ? "held until it repeats" : "released at once");
        QLineEdit target;
        target.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
        xdotool({"windowfocus", "--sync", QString::number(target.winId())});
        int repeats = 0;
        int triggers = 0;
        const HotkeySpec ctrlAltD{2, false, false, true, true, false};
        xdotool({"keydown", "ctrl+alt+d"});
        HotkeyMonitor monitor(
            ctrlAltD, [&] { ++triggers; }, {}, std::make_unique<CountingGrabs>(&repeats));
        ASSERT_TRUE(monitor.start());
        if (heldUntilRepeats) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return repeats >= 3; }, 5000))
                << "the server did not repeat the held key through the grab";
        }
        // The release reaches the focused window (the grab is not active yet when released at
        // once): either way the next press counts.
        xdotool({"keyup", "d"});
        xdotool({"keyup", "ctrl+alt"});
        // A key typed after them marks when everything before has been handled.
        xdotool({"key", "z"});
        ASSERT_TRUE(QTest::qWaitFor([&] { return target.text().endsWith('z'); }, 5000));
        QCoreApplication::processEvents();
        EXPECT_EQ(triggers, 0) << "a held key started a dictation";
        xdotool({"key", "ctrl+alt+d"});
        EXPECT_TRUE(QTest::qWaitFor([&] { return triggers == 1; }, 5000))
            << "a new press after the release counts";
    }
}

}  // namespace
