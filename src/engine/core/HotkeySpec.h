#pragma once

#include <QSet>
#include <QString>
#include <QtGlobal>
#include <optional>

// The global shortcut: a key code in the shortcut's own key-code space (49 Space, 53 Escape,
// 0 A, ...) and five modifiers. Here `fn` is pressed as Super and `command` as Hyper.
struct HotkeySpec {
    qint64 keyCode = 0;
    bool fn = false;
    bool command = false;
    bool option = false;
    bool control = false;
    bool shift = false;

    // Modifier bits as the shortcut recorder reports held modifiers to modifierDisplay().
    static constexpr quint64 kFunctionFlag = 0x800000;
    static constexpr quint64 kCommandFlag = 0x100000;
    static constexpr quint64 kOptionFlag = 0x80000;
    static constexpr quint64 kControlFlag = 0x40000;
    static constexpr quint64 kShiftFlag = 0x20000;

    static constexpr qint64 kSpaceKeyCode = 49;
    static constexpr qint64 kEscapeKeyCode = 53;

    // Super+Space.
    static HotkeySpec defaultSpec() {
        return HotkeySpec{kSpaceKeyCode, true, false, false, false, false};
    }

    // The stored text decoded; Super+Space when it is absent, not JSON, lacks one of the six
    // members or has one of the wrong type.
    static HotkeySpec decode(const std::optional<QString>& text);
    // Compact JSON with the members in the order keyCode, fn, command, option, control, shift.
    QString jsonString() const;
    // The held modifiers' names (Super, Ctrl, Alt, Shift, Hyper), then the key name, joined by
    // "+": "Super+Space", "Ctrl+Alt+D".
    QString displayString() const;
    bool isFunctionKey() const;

    // The key's display name, else "Key " and the code.
    static QString keyName(qint64 keyCode);
    // The held modifiers (the k*Flag bits) as the recorder shows them live: "Ctrl+Alt", "Super",
    // empty for none.
    static QString modifierDisplay(quint64 flags);
    // Key codes of F1 to F20.
    static const QSet<qint64>& functionKeyCodes();

    bool operator==(const HotkeySpec&) const = default;
};
