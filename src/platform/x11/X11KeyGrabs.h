#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>
#include <map>

#include "engine/hotkey/KeyGrabs.h"
#include "platform/x11/KeyRepeatFilter.h"
#include "platform/x11/X11Keymap.h"

// Passive key grabs on the root window over Qt's own X connection; the key events arrive in a
// native event filter. Each combination is grabbed four times (plain, with Lock, with Num Lock,
// with both) so that the lock keys never matter.
class X11KeyGrabs : public KeyGrabs, public QAbstractNativeEventFilter {
public:
    X11KeyGrabs();
    ~X11KeyGrabs() override;
    X11KeyGrabs(const X11KeyGrabs&) = delete;
    X11KeyGrabs& operator=(const X11KeyGrabs&) = delete;

    void setHandler(Handler handler) override;
    bool grab(const KeyCombo& combo) override;
    void ungrab(const KeyCombo& combo) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Held {
        quint8 keycode = 0;
        QList<quint16> modifiers;
    };

    void release(const Held& held);
    void restartRepeats();

    Handler m_handler;
    std::map<KeyCombo, Held> m_held;
    X11Keymap m_keymap;
    KeyRepeatFilter m_repeats;
    quint32 m_root = 0;
};
