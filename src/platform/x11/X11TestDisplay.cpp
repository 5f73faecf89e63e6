#include "platform/x11/X11TestDisplay.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

Display* g_display = nullptr;

}  // namespace

_XDisplay* X11TestDisplay::get() {
    if (!g_display) {
        g_display = XOpenDisplay(nullptr);
    }
    return g_display;
}

bool X11TestDisplay::hasXTest() {
    Display* display = get();
    if (!display) {
        return false;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    return XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor);
}
