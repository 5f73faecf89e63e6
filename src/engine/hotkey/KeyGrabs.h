#pragma once

#include <QtGlobal>
#include <compare>
#include <functional>

// Key combinations and key events in the shortcut's own terms: a stored key code (49 Space,
// 53 Escape, ...) and modifier flags with the bits of HotkeySpec (Fn 0x800000, Command 0x100000,
// Option 0x80000, Control 0x40000, Shift 0x20000; Caps Lock shows as 0x10000).
struct KeyCombo {
    qint64 keyCode = 0;
    quint64 flags = 0;

    auto operator<=>(const KeyCombo&) const = default;
};

struct KeyEvent {
    // The stored key code, or -1 for a key that has none.
    qint64 keyCode = -1;
    quint64 flags = 0;
    bool down = false;
    // A key-down produced by holding the key.
    bool autorepeat = false;
};

// Exclusive global key combinations: while a combination is grabbed its key events go to the
// handler and never reach the focused application.
class KeyGrabs {
public:
    static constexpr quint64 kCapsLockFlag = 0x10000;

    // Returns true when the event was swallowed, false when it should pass on.
    using Handler = std::function<bool(const KeyEvent&)>;

    virtual ~KeyGrabs() = default;

    virtual void setHandler(Handler handler) = 0;
    // Grabs the combination whatever the state of Caps Lock and Num Lock. False when another
    // client holds it or the keyboard has no such key or modifier; nothing is then held.
    virtual bool grab(const KeyCombo& combo) = 0;
    virtual void ungrab(const KeyCombo& combo) = 0;
};
