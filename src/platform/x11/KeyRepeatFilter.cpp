#include "platform/x11/KeyRepeatFilter.h"

bool KeyRepeatFilter::feed(quint32 keycode, bool press, quint32 time) {
    if (!press) {
        m_down.remove(keycode);
        m_lastRelease.insert(keycode, time);
        return false;
    }
    const auto released = m_lastRelease.constFind(keycode);
    const bool repeat =
        m_down.contains(keycode) || (released != m_lastRelease.cend() && *released == time);
    m_down.insert(keycode);
    return repeat;
}

void KeyRepeatFilter::reset() {
    m_down.clear();
    m_lastRelease.clear();
}

void KeyRepeatFilter::markHeld(quint32 keycode) {
    m_down.insert(keycode);
}
