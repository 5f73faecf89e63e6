#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

#include "engine/hotkey/LocalKeyEvents.h"
#include "platform/x11/X11Keymap.h"

class QKeyEvent;

// The application's key events read with an application-wide event filter, installed only while
// a monitor exists. The key and the modifiers come from the X event Qt carries along (its key
// code and state) through the keyboard map, never from Qt's key and modifiers: those do not say
// which key it was (Shift+1 is an exclamation mark, Super and Hyper are both Meta).
class X11LocalKeyEvents : public QObject, public LocalKeyEvents {
    Q_OBJECT
public:
    using KeymapSource = std::function<X11Keymap()>;

    // keymap: read at each new monitor; the X server's own map when empty.
    explicit X11LocalKeyEvents(KeymapSource keymap = {}, QObject* parent = nullptr);
    ~X11LocalKeyEvents() override;

    std::unique_ptr<Monitor> addMonitor(Handler handler) override;
    void releaseTextFocus() override;

    // The event in the shortcut's terms; none for a key release that is no modifier's.
    static std::optional<LocalKeyEvent> translate(const QKeyEvent& event, const X11Keymap& keymap);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Installed;
    void remove(quint64 generation);
    bool seenBefore(const QKeyEvent& event);

    KeymapSource m_keymapSource;
    X11Keymap m_keymap;
    Handler m_handler;
    quint64 m_generation = 0;
    bool m_filtering = false;

    // The key event seen last: the filter meets one event once for its window and again for
    // each widget it is passed on to.
    struct Seen {
        const QKeyEvent* event = nullptr;
        int type = 0;
        quint64 timestamp = 0;
        quint32 scanCode = 0;
        quint32 modifiers = 0;
        bool operator==(const Seen&) const = default;
    };
    Seen m_lastSeen;
};
