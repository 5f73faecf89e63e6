#pragma once

// The live global shortcut: reports the shortcut and, while interceptEscape is on, a bare Escape.
class HotkeyMonitorPort {
public:
    virtual ~HotkeyMonitorPort() = default;

    // Installs the key grabs; false when they cannot be had (another client holds them, no X11).
    virtual bool start() = 0;
    virtual void stop() = 0;

    // Escape is swallowed and reported through onCancel only while this is true.
    virtual bool interceptEscape() const = 0;
    virtual void setInterceptEscape(bool on) = 0;
    // While true every key passes untouched (the shortcut recorder is capturing).
    virtual bool suspended() const = 0;
    virtual void setSuspended(bool on) = 0;
    // Whether the shortcut is grabbed right now. False while suspended, and after a return from
    // suspension found another client holding it.
    virtual bool holdsShortcut() const = 0;
};
