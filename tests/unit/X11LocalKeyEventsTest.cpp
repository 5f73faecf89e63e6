#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <memory>

#include "engine/core/HotkeySpec.h"
#include "engine/hotkey/KeyGrabs.h"
#include "platform/x11/X11LocalKeyEvents.h"

namespace {

constexpr quint64 kFn = HotkeySpec::kFunctionFlag;
constexpr quint64 kCommand = HotkeySpec::kCommandFlag;
constexpr quint64 kOption = HotkeySpec::kOptionFlag;
constexpr quint64 kControl = HotkeySpec::kControlFlag;
constexpr quint64 kShift = HotkeySpec::kShiftFlag;
constexpr quint64 kCapsLock = KeyGrabs::kCapsLockFlag;

// X key codes of the keyboard below.
enum : quint8 {
    kSpaceKey = 8,
    kAKey,
    kOneKey,
    kAltKey,
    kSuperKey,
    kHyperKey,
    kNumLockKey,
    kShiftKey,
    kControlKey,
    kCapsLockKey,
    kVolumeKey,
    kEscapeKey,
    kDKey,
};
// Core modifier bits.
constexpr quint16 kShiftBit = 1, kLockBit = 2, kControlBit = 4, kMod1 = 8, kMod2 = 16, kMod3 = 32,
                  kMod4 = 64;

X11Keymap keymap() {
    const QList<quint32> syms{
        0x20,       0x20,  // space
        0x61,       0x41,  // a A
        0x31,       0x21,  // 1 !
        0xffe9,     0,     // Alt_L
        0xffeb,     0,     // Super_L
        0xffed,     0,     // Hyper_L
        0xff7f,     0,     // Num_Lock
        0xffe1,     0,     // Shift_L
        0xffe3,     0,     // Control_L
        0xffe5,     0,     // Caps_Lock
        0x1008ff13, 0,     // XF86AudioRaiseVolume
        0xff1b,     0,     // Escape
        0x64,       0x44,  // d D
    };
    std::array<QList<quint8>, 8> mods;
    mods[0] = {kShiftKey};
    mods[1] = {kCapsLockKey};
    mods[2] = {kControlKey};
    mods[3] = {kAltKey};
    mods[4] = {kNumLockKey};
    mods[5] = {kHyperKey};
    mods[6] = {kSuperKey};
    return X11Keymap::fromTables(8, 2, syms, mods);
}

// A key event as Qt's X11 plugin makes it: the X key code and state ride along.
QKeyEvent xEvent(QEvent::Type type, int key, quint8 keycode, quint16 state,
                 const QString& text = {}) {
    return QKeyEvent(type, key, Qt::NoModifier, keycode, 0, state, text);
}

TEST(X11LocalKeyEvents, ReadsTheKeyAndTheModifiersFromTheXEvent) {
    const X11Keymap map = keymap();
    using Type = LocalKeyEvent::Type;
    const struct {
        const char* name;
        QEvent::Type type;
        int qtKey;
        quint8 keycode;
        quint16 state;
        std::optional<Type> kind;  // none: not an event of the recorder
        std::optional<qint64> keyCode;
        quint64 flags;
        QString keyName;
    } cases[] = {
        {"Shift+1 is the 1 key with Shift, not an exclamation mark", QEvent::KeyPress,
         Qt::Key_Exclam, kOneKey, kShiftBit, Type::keyDown, 18, kShift, ""},
        {"Ctrl+Alt+D with both locks on", QEvent::KeyPress, Qt::Key_D, kDKey,
         kControlBit | kMod1 | kLockBit | kMod2, Type::keyDown, 2, kControl | kOption | kCapsLock,
         ""},
        {"Super+Hyper+Escape", QEvent::KeyPress, Qt::Key_Escape, kEscapeKey, kMod4 | kMod3,
         Type::keyDown, 53, kFn | kCommand, ""},
        {"a media key has no code", QEvent::KeyPress, Qt::Key_VolumeUp, kVolumeKey, kControlBit,
         Type::keyDown, std::nullopt, kControl, "Volume Up"},
        {"Super down: held after it", QEvent::KeyPress, Qt::Key_Super_L, kSuperKey, 0,
         Type::flagsChanged, std::nullopt, kFn, ""},
        {"Hyper down while Super is held", QEvent::KeyPress, Qt::Key_Hyper_L, kHyperKey, kMod4,
         Type::flagsChanged, std::nullopt, kFn | kCommand, ""},
        {"Super up: nothing held after it", QEvent::KeyRelease, Qt::Key_Super_L, kSuperKey, kMod4,
         Type::flagsChanged, std::nullopt, 0, ""},
        {"Shift up while Control stays", QEvent::KeyRelease, Qt::Key_Shift, kShiftKey,
         kShiftBit | kControlBit, Type::flagsChanged, std::nullopt, kControl, ""},
        {"Caps Lock down", QEvent::KeyPress, Qt::Key_CapsLock, kCapsLockKey, 0, Type::flagsChanged,
         std::nullopt, kCapsLock, ""},
        {"Num Lock down counts for nothing", QEvent::KeyPress, Qt::Key_NumLock, kNumLockKey, 0,
         Type::flagsChanged, std::nullopt, 0, ""},
        {"a key going up", QEvent::KeyRelease, Qt::Key_A, kAKey, 0, std::nullopt, std::nullopt, 0,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QKeyEvent event = xEvent(c.type, c.qtKey, c.keycode, c.state);
        const auto translated = X11LocalKeyEvents::translate(event, map);
        ASSERT_EQ(translated.has_value(), c.kind.has_value());
        if (!translated) {
            continue;
        }
        EXPECT_EQ(translated->type, *c.kind);
        EXPECT_EQ(translated->keyCode, c.keyCode);
        EXPECT_EQ(translated->flags, c.flags);
        EXPECT_EQ(translated->keyName, c.keyName);
    }
}

// A window with a text field and a window shortcut, and the events under test.
struct Window {
    Window() : events([] { return keymap(); }) {
        auto* layout = new QVBoxLayout(&widget);
        layout->addWidget(&field);
        layout->addWidget(&button);
        QObject::connect(&shortcut, &QShortcut::activated, [this] { ++shortcuts; });
        widget.show();
        widget.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&widget));
        field.setFocus();
    }
    std::unique_ptr<LocalKeyEvents::Monitor> monitor(bool swallow) {
        return events.addMonitor([this, swallow](const LocalKeyEvent& event) {
            seen.append(event);
            if (removeOnEvent) {
                installed.reset();
            }
            return swallow;
        });
    }
    // As the platform delivers it: to the window, which passes it on to the focused widget.
    void deliver(QKeyEvent event) { QApplication::sendEvent(widget.windowHandle(), &event); }

    X11LocalKeyEvents events;
    QWidget widget;
    QLineEdit field;
    QPushButton button{QStringLiteral("Change")};
    QShortcut shortcut{QKeySequence(Qt::CTRL | Qt::Key_Q), &widget};
    int shortcuts = 0;
    QList<LocalKeyEvent> seen;
    bool removeOnEvent = false;
    std::unique_ptr<LocalKeyEvents::Monitor> installed;
};

TEST(X11LocalKeyEvents, SeesEachKeyEventOnceAndSwallowsWhatTheHandlerTakes) {
    Window w;
    w.installed = w.monitor(false);
    ASSERT_TRUE(w.installed);
    w.deliver(xEvent(QEvent::KeyPress, Qt::Key_A, kAKey, 0, QStringLiteral("a")));
    ASSERT_EQ(w.seen.size(), 1) << "once for the window, not again for the field";
    EXPECT_EQ(w.seen[0].keyCode, 0);
    EXPECT_EQ(w.field.text(), "a") << "a key the handler leaves goes on";

    w.installed = w.monitor(true);
    w.deliver(xEvent(QEvent::KeyPress, Qt::Key_A, kAKey, 0, QStringLiteral("a")));
    EXPECT_EQ(w.seen.size(), 2);
    EXPECT_EQ(w.field.text(), "a") << "a swallowed key never reaches the field";

    w.installed.reset();
    w.deliver(xEvent(QEvent::KeyPress, Qt::Key_A, kAKey, 0, QStringLiteral("a")));
    EXPECT_EQ(w.seen.size(), 2) << "a removed monitor sees nothing";
    EXPECT_EQ(w.field.text(), "aa");
}

TEST(X11LocalKeyEvents, WindowShortcutsDoNotFireWhileMonitoring) {
    Window w;
    QTest::keyClick(&w.field, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(w.shortcuts, 1);
    w.installed = w.monitor(true);
    QTest::keyClick(&w.field, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(w.shortcuts, 1);
    EXPECT_EQ(w.seen.size(), 1) << "the press went to the handler instead";
    w.installed.reset();
    QTest::keyClick(&w.field, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(w.shortcuts, 2);
}

TEST(X11LocalKeyEvents, AHandlerMayRemoveItsOwnMonitor) {
    Window w;
    w.removeOnEvent = true;
    w.installed = w.monitor(true);
    w.deliver(xEvent(QEvent::KeyPress, Qt::Key_Escape, kEscapeKey, 0));
    EXPECT_FALSE(w.installed);
    w.deliver(xEvent(QEvent::KeyPress, Qt::Key_A, kAKey, 0, QStringLiteral("a")));
    EXPECT_EQ(w.seen.size(), 1);
    EXPECT_EQ(w.field.text(), "a");
}

TEST(X11LocalKeyEvents, TheFocusLeavesTextFieldsOnly) {
    Window w;
    ASSERT_TRUE(w.field.hasFocus());
    w.events.releaseTextFocus();
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    w.button.setFocus();
    w.events.releaseTextFocus();
    EXPECT_TRUE(w.button.hasFocus());
}

TEST(X11LocalKeyEvents, NoMonitorWithoutAKeyboardMap) {
    X11LocalKeyEvents events([] { return X11Keymap(); });
    EXPECT_EQ(events.addMonitor([](const LocalKeyEvent&) { return true; }), nullptr);
}

}  // namespace
