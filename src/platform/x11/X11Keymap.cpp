#include "platform/x11/X11Keymap.h"

#include "engine/core/HotkeySpec.h"
#include "engine/hotkey/KeyGrabs.h"
#include "platform/x11/KeyCodeTable.h"
#include "platform/x11/X11Connection.h"

#include <cstdlib>
#include <memory>

#define XK_MISCELLANY
#include <X11/keysymdef.h>
#include <xcb/xcb.h>

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* r) {
    return Reply<T>(r, &std::free);
}

}  // namespace

X11Keymap X11Keymap::fetch(xcb_connection_t* connection) {
    if (!connection) {
        return {};
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const quint8 minKeycode = setup->min_keycode;
    const quint8 maxKeycode = setup->max_keycode;
    auto keyboardCookie =
        xcb_get_keyboard_mapping(connection, minKeycode, quint8(maxKeycode - minKeycode + 1));
    auto modifierCookie = xcb_get_modifier_mapping(connection);
    auto keyboard = reply(xcb_get_keyboard_mapping_reply(connection, keyboardCookie, nullptr));
    auto modifiers = reply(xcb_get_modifier_mapping_reply(connection, modifierCookie, nullptr));
    if (!keyboard || !modifiers) {
        return {};
    }
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(keyboard.get());
    const int count = xcb_get_keyboard_mapping_keysyms_length(keyboard.get());
    QList<quint32> keysyms(syms, syms + count);

    std::array<QList<quint8>, 8> modifierKeycodes;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
    const int perModifier = modifiers->keycodes_per_modifier;
    for (int mod = 0; mod < 8; ++mod) {
        for (int i = 0; i < perModifier; ++i) {
            if (const quint8 code = codes[mod * perModifier + i]) {
                modifierKeycodes[mod].append(code);
            }
        }
    }
    return fromTables(minKeycode, keyboard->keysyms_per_keycode, std::move(keysyms),
                      modifierKeycodes);
}

X11Keymap X11Keymap::current() {
    return fetch(X11Connection::get());
}

X11Keymap X11Keymap::fromTables(quint8 minKeycode, int keysymsPerKeycode, QList<quint32> keysyms,
                                const std::array<QList<quint8>, 8>& modifierKeycodes) {
    X11Keymap map;
    map.m_minKeycode = minKeycode;
    map.m_keysymsPerKeycode = keysymsPerKeycode;
    map.m_keysyms = std::move(keysyms);
    map.deriveModifiers(modifierKeycodes);
    return map;
}

std::optional<quint8> X11Keymap::keycodeFor(quint32 keysym) const {
    if (!isValid() || keysym == 0) {
        return std::nullopt;
    }
    const int keys = int(m_keysyms.size()) / m_keysymsPerKeycode;
    for (int level = 0; level < m_keysymsPerKeycode; ++level) {
        for (int key = 0; key < keys; ++key) {
            if (m_keysyms[key * m_keysymsPerKeycode + level] == keysym) {
                return quint8(m_minKeycode + key);
            }
        }
    }
    return std::nullopt;
}

QList<quint32> X11Keymap::keysymsOf(quint8 keycode) const {
    if (!isValid() || keycode < m_minKeycode) {
        return {};
    }
    const int offset = (keycode - m_minKeycode) * m_keysymsPerKeycode;
    if (offset + m_keysymsPerKeycode > m_keysyms.size()) {
        return {};
    }
    return m_keysyms.mid(offset, m_keysymsPerKeycode);
}

std::optional<qint64> X11Keymap::storedKeyCode(quint8 keycode) const {
    const QList<quint32> syms = keysymsOf(keycode);
    for (int level = 0; level < std::min<qsizetype>(2, syms.size()); ++level) {
        if (auto code = KeyCodeTable::keyCodeFor(syms[level])) {
            return code;
        }
    }
    return std::nullopt;
}

std::optional<quint8> X11Keymap::xKeycode(qint64 storedKeyCode) const {
    const auto keysym = KeyCodeTable::keysymFor(storedKeyCode);
    return keysym ? keycodeFor(*keysym) : std::nullopt;
}

namespace {

struct FlagBits {
    quint64 flag;
    quint16 bits;
};

}  // namespace

quint64 X11Keymap::shortcutFlags(quint16 state) const {
    const FlagBits table[] = {
        {HotkeySpec::kShiftFlag, kShiftMask},    {HotkeySpec::kControlFlag, kControlMask},
        {HotkeySpec::kOptionFlag, m_altMask},    {HotkeySpec::kFunctionFlag, m_superMask},
        {HotkeySpec::kCommandFlag, m_hyperMask}, {KeyGrabs::kCapsLockFlag, kLockMask}};
    quint64 flags = 0;
    for (const FlagBits& entry : table) {
        if (entry.bits && (state & entry.bits)) {
            flags |= entry.flag;
        }
    }
    return flags;
}

std::optional<quint16> X11Keymap::modifierBits(quint64 flags) const {
    const FlagBits table[] = {{HotkeySpec::kShiftFlag, kShiftMask},
                              {HotkeySpec::kControlFlag, kControlMask},
                              {HotkeySpec::kOptionFlag, m_altMask},
                              {HotkeySpec::kFunctionFlag, m_superMask},
                              {HotkeySpec::kCommandFlag, m_hyperMask}};
    quint16 bits = 0;
    for (const FlagBits& entry : table) {
        if (flags & entry.flag) {
            if (!entry.bits) {
                return std::nullopt;
            }
            bits |= entry.bits;
        }
    }
    return bits;
}

quint16 X11Keymap::modifierBitsOf(quint8 keycode) const {
    quint16 bits = 0;
    for (int mod = 0; mod < 8; ++mod) {
        if (m_modifierKeycodes[mod].contains(keycode)) {
            bits |= quint16(1u << mod);
        }
    }
    return bits;
}

void X11Keymap::deriveModifiers(const std::array<QList<quint8>, 8>& modifierKeycodes) {
    m_modifierKeycodes = modifierKeycodes;
    // Mod1 to Mod5 are bits 3 to 7; what each means depends on the keysyms of its keys.
    for (int mod = 3; mod < 8; ++mod) {
        const quint16 bit = quint16(1u << mod);
        for (quint8 code : modifierKeycodes[mod]) {
            for (quint32 sym : keysymsOf(code)) {
                switch (sym) {
                    case XK_Alt_L:
                    case XK_Alt_R:
                        m_altMask |= bit;
                        break;
                    case XK_Super_L:
                    case XK_Super_R:
                        m_superMask |= bit;
                        break;
                    case XK_Hyper_L:
                    case XK_Hyper_R:
                        m_hyperMask |= bit;
                        break;
                    case XK_Num_Lock:
                        m_numLockMask |= bit;
                        break;
                    default:
                        break;
                }
            }
        }
    }
    m_hyperMask &= quint16(~m_superMask);
}
