#pragma once

#include <QHash>
#include <QSet>
#include <QtGlobal>

// Tells a held key's automatic repeats from real presses. Without detectable auto-repeat the X
// server reports a repeat as a release and a press with the same time stamp; with it, as a
// second press without a release. Both read as repeats here.
class KeyRepeatFilter {
public:
    // Feeds one key event; for a press, returns whether it is an automatic repeat.
    bool feed(quint32 keycode, bool press, quint32 time);
    // Forgets every key (after grabs change, a release may have gone elsewhere).
    void reset();
    // A key found down when the grabs changed: its next press without a release between is a
    // repeat of that earlier press.
    void markHeld(quint32 keycode);

private:
    QSet<quint32> m_down;
    QHash<quint32, quint32> m_lastRelease;
};
