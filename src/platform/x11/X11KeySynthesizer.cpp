#include "platform/x11/X11KeySynthesizer.h"

#include <QLoggingCategory>
#include <cstdlib>

#include "engine/core/Logging.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Keymap.h"
#include "platform/x11/X11TestDisplay.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <xcb/xcb.h>
#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

bool X11KeySynthesizer::pasteModifiersHeld() {
    xcb_connection_t* connection = X11Connection::get();
    const quint32 root = X11Connection::rootWindow();
    if (!connection || !root) {
        return false;
    }
    const X11Keymap keymap = X11Keymap::fetch(connection);
    xcb_query_pointer_reply_t* pointer =
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr);
    if (!pointer) {
        return false;
    }
    const quint16 mask = pointer->mask;
    std::free(pointer);
    return mask & (X11Keymap::kShiftMask | keymap.altMask() | keymap.superMask());
}

bool X11KeySynthesizer::pressPaste() {
    Display* display = X11TestDisplay::get();
    if (!display || !X11TestDisplay::hasXTest()) {
        return false;
    }
    const X11Keymap keymap = X11Keymap::fetch(X11Connection::get());
    const auto control = keymap.keycodeFor(XK_Control_L);
    const auto v = keymap.keycodeFor(XK_v);
    if (!control || !v) {
        qCDebug(lcPaste) << "the keyboard map has no Ctrl or V";
        return false;
    }
    XTestFakeKeyEvent(display, *control, True, CurrentTime);
    XTestFakeKeyEvent(display, *v, True, CurrentTime);
    XTestFakeKeyEvent(display, *v, False, CurrentTime);
    XTestFakeKeyEvent(display, *control, False, CurrentTime);
    XFlush(display);
    qCDebug(lcPaste) << "paste keystroke posted";
    return true;
}
