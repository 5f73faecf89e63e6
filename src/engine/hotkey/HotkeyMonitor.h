#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <set>

#include "engine/core/HotkeySpec.h"
#include "engine/dictation/ports/HotkeyMonitorFactory.h"
#include "engine/dictation/ports/HotkeyMonitorPort.h"
#include "engine/hotkey/KeyGrabs.h"

// Watches the global shortcut and, while interceptEscape is on, a bare Escape. The combinations
// are grabbed exclusively, so the focused application never sees them; everything is released
// while suspended. The actions are posted to the event loop, never run inside event handling.
class HotkeyMonitor : public QObject, public HotkeyMonitorPort {
    Q_OBJECT
public:
    // Fn, Command, Option, Control and Shift: the flags a match compares.
    static constexpr quint64 kModifierMask = 0x9E0000;
    static constexpr qint64 kEscapeKeyCode = 53;
    // Shift, Control, Option, Command: any of them held keeps Escape from cancelling.
    static constexpr quint64 kEscapeDisqualifiers = 0x1E0000;

    HotkeyMonitor(const HotkeySpec& spec, std::function<void()> onTrigger,
                  std::function<void()> onCancel, std::unique_ptr<KeyGrabs> grabs);
    ~HotkeyMonitor() override;

    bool start() override;
    void stop() override;
    bool isRunning() const { return m_running; }

    bool interceptEscape() const override { return m_interceptEscape; }
    void setInterceptEscape(bool on) override;
    bool suspended() const override { return m_suspended; }
    void setSuspended(bool on) override;
    bool holdsShortcut() const override;

    const HotkeySpec& spec() const { return m_spec; }
    quint64 requiredFlags() const { return m_requiredFlags; }
    static quint64 requiredFlags(const HotkeySpec& spec);

    // Builds monitors over the grabs that makeGrabs makes (the desktop's, or a test's).
    class Factory : public HotkeyMonitorFactory {
    public:
        using MakeGrabs = std::function<std::unique_ptr<KeyGrabs>()>;
        explicit Factory(MakeGrabs makeGrabs);
        std::unique_ptr<HotkeyMonitorPort> build(const HotkeySpec& spec,
                                                 std::function<void()> onTrigger,
                                                 std::function<void()> onCancel) override;

    private:
        MakeGrabs m_makeGrabs;
    };

private:
    // True when the event is swallowed.
    bool handle(const KeyEvent& event);
    void post(const std::function<void()>& action);
    KeyCombo shortcut() const;
    std::set<KeyCombo> wantedGrabs() const;
    void applyGrabs();

    HotkeySpec m_spec;
    quint64 m_requiredFlags;
    std::function<void()> m_onTrigger;
    std::function<void()> m_onCancel;
    std::unique_ptr<KeyGrabs> m_grabs;
    std::set<KeyCombo> m_held;
    bool m_running = false;
    bool m_interceptEscape = false;
    bool m_suspended = false;
};
