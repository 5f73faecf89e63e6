#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "engine/hotkey/LocalKeyEvents.h"
#include "settings/ShortcutCapture.h"

class TarvelController;
struct HotkeySpec;

// Captures a new global shortcut from the keyboard. While a capture runs the live shortcut is
// suspended, so the user can press it (or anything else) without starting a dictation; the next
// key press is judged and either refused with a hint, taken as Escape (the capture ends) or
// handed to the controller as the new shortcut.
class HotkeyRecorder : public ShortcutCapture {
    Q_OBJECT
    Q_PROPERTY(QString pressed READ pressed NOTIFY pressedChanged)
public:
    // Fn, Command, Option, Control and Shift: the flags a shortcut may hold.
    static constexpr quint64 kModifierMask = 0x9E0000;

    HotkeyRecorder(TarvelController& controller, LocalKeyEvents& keys, QObject* parent = nullptr);
    ~HotkeyRecorder() override;

    // The process-wide recorder, installed by the composition root.
    static HotkeyRecorder& shared();
    static void setShared(HotkeyRecorder* recorder);

    bool capturing() const override { return m_capturing; }
    // The modifier keys held during the capture, as symbols.
    const QString& pressed() const { return m_pressed; }
    // Why the last key press was refused.
    const std::optional<QString>& hint() const { return m_hint; }
    // Whether a key monitor is installed.
    bool monitoring() const { return m_monitor != nullptr; }

    // Starts a capture; does nothing while one runs with its monitor installed.
    void begin() override;
    // Ends a capture without changing the shortcut; safe at any time.
    void cancel() override;

signals:
    void pressedChanged();
    void hintChanged();

private:
    bool handle(const LocalKeyEvent& event);
    void apply(const HotkeySpec& spec);
    void removeMonitor();
    void refuse(const QString& keyName);

    void setCapturing(bool capturing);
    void setPressed(const QString& pressed);
    void setHint(const std::optional<QString>& hint);

    TarvelController& m_controller;
    LocalKeyEvents& m_keys;
    bool m_capturing = false;
    QString m_pressed;
    std::optional<QString> m_hint;
    std::unique_ptr<LocalKeyEvents::Monitor> m_monitor;
};
