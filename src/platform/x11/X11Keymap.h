#pragma once

#include <QList>
#include <QtGlobal>
#include <array>
#include <optional>

struct xcb_connection_t;

// A snapshot of the X server's keyboard map: which key codes type which keysyms, and which
// modifier bits Alt, Super, Hyper and Num Lock sit on. Together with KeyCodeTable it maps the
// stored shortcut key codes to and from X key codes.
class X11Keymap {
public:
    // Modifier bits of the core protocol.
    static constexpr quint16 kShiftMask = 1 << 0;
    static constexpr quint16 kLockMask = 1 << 1;
    static constexpr quint16 kControlMask = 1 << 2;

    X11Keymap() = default;
    // The map as the server has it now; an invalid map without a connection.
    static X11Keymap fetch(xcb_connection_t* connection);
    static X11Keymap current();
    // From raw tables: the keysyms of each key code from minKeycode on, keysymsPerKeycode per key;
    // the key codes of each of the eight modifiers (Shift, Lock, Control, Mod1 ... Mod5).
    static X11Keymap fromTables(quint8 minKeycode, int keysymsPerKeycode, QList<quint32> keysyms,
                                const std::array<QList<quint8>, 8>& modifierKeycodes);

    bool isValid() const { return m_keysymsPerKeycode > 0; }

    // The key code that types the keysym, preferring the first level; none when no key does.
    std::optional<quint8> keycodeFor(quint32 keysym) const;
    // The keysyms of a key code, level by level (0 for an empty level).
    QList<quint32> keysymsOf(quint8 keycode) const;

    // The stored shortcut key code of an X key code (looked up on its first two levels).
    std::optional<qint64> storedKeyCode(quint8 keycode) const;
    // The X key code of a stored shortcut key code.
    std::optional<quint8> xKeycode(qint64 storedKeyCode) const;

    // Modifier bits; 0 when the map has no such modifier. Hyper counts only when it is on a bit
    // of its own, apart from Super.
    quint16 altMask() const { return m_altMask; }
    quint16 superMask() const { return m_superMask; }
    quint16 hyperMask() const { return m_hyperMask; }
    quint16 numLockMask() const { return m_numLockMask; }

    // The one table between core modifier bits and the shortcut's flags (the k*Flag bits of
    // HotkeySpec; Lock reads as KeyGrabs::kCapsLockFlag, Num Lock as nothing), shared by the key
    // grabs and the shortcut recorder.
    quint64 shortcutFlags(quint16 state) const;
    // The core modifier bits of the shortcut flags; none when the map lacks one of them.
    std::optional<quint16> modifierBits(quint64 flags) const;
    // The modifier bits that a key sets while it is down (its rows of the modifier map); 0 for a
    // key that is no modifier.
    quint16 modifierBitsOf(quint8 keycode) const;

private:
    void deriveModifiers(const std::array<QList<quint8>, 8>& modifierKeycodes);

    quint8 m_minKeycode = 0;
    int m_keysymsPerKeycode = 0;
    QList<quint32> m_keysyms;
    quint16 m_altMask = 0;
    quint16 m_superMask = 0;
    quint16 m_hyperMask = 0;
    quint16 m_numLockMask = 0;
    std::array<QList<quint8>, 8> m_modifierKeycodes;
};
