#pragma once

#include <QtGlobal>
#include <optional>

// The one mapping between the stored shortcut key codes (49 Space, 53 Escape, 0 A, ...) and X
// keysyms. Keys are matched by what they type, so "A" is the key that types "a" in the current
// layout. Shared by the shortcut monitor and the shortcut recorder.
class KeyCodeTable {
public:
    // The keysym of a stored key code; none for a code without a key here.
    static std::optional<quint32> keysymFor(qint64 keyCode);
    // The stored key code of a keysym (upper-case letters read as their lower case); none when the
    // keysym has no stored code.
    static std::optional<qint64> keyCodeFor(quint32 keysym);

    KeyCodeTable() = delete;
};
