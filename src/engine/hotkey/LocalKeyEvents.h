#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

// One key event that reached the application, in the shortcut's own terms.
struct LocalKeyEvent {
    enum class Type {
        keyDown,       // a key other than a modifier went down
        flagsChanged,  // a modifier key (Shift, Ctrl, Alt, Super, Hyper, Caps Lock, Num Lock) went
                       // down or up
    };

    Type type = Type::keyDown;
    // The key in the shortcut's key-code space; none for a key that has no code there (media
    // keys and the like), which can never be grabbed.
    std::optional<qint64> keyCode;
    // The HotkeySpec::k*Flag bits held (Caps Lock as KeyGrabs::kCapsLockFlag): for a key-down
    // those held at the press, for flags-changed those held after the event.
    quint64 flags = 0;
    // What to call a key that has no code ("Volume Up").
    QString keyName;
};

// The application's own key events, before any window, menu or shortcut acts on them. This is
// what the shortcut recorder listens to; it sees only keys pressed while a window of the program
// has the keyboard focus.
class LocalKeyEvents {
public:
    // Returns true to swallow the event.
    using Handler = std::function<bool(const LocalKeyEvent&)>;

    // An installed monitor; destroying it removes it.
    class Monitor {
    public:
        virtual ~Monitor() = default;
    };

    virtual ~LocalKeyEvents() = default;

    // Calls the handler once for each key-down and flags-changed event until the monitor is
    // destroyed. Null when no monitor can be installed.
    virtual std::unique_ptr<Monitor> addMonitor(Handler handler) = 0;
    // Moves the keyboard focus off a text field, so that an input method does not take the keys
    // before the monitor sees them.
    virtual void releaseTextFocus() = 0;
};
