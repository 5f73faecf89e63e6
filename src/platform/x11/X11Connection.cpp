#include "platform/x11/X11Connection.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace {

struct OwnConnection {
    xcb_connection_t* connection = nullptr;
    int screen = 0;
};

OwnConnection& own() {
    static OwnConnection c;
    return c;
}

QNativeInterface::QX11Application* qtX11() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

xcb_screen_t* screenOf(xcb_connection_t* connection, int number) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; it.rem > 0; xcb_screen_next(&it), ++i) {
        if (i == number) {
            return it.data;
        }
    }
    return nullptr;
}

}  // namespace

xcb_connection_t* X11Connection::get() {
    if (auto* x11 = qtX11(); x11 && x11->connection()) {
        return x11->connection();
    }
    OwnConnection& c = own();
    if (c.connection && xcb_connection_has_error(c.connection)) {
        xcb_disconnect(c.connection);
        c.connection = nullptr;
    }
    if (!c.connection) {
        xcb_connection_t* connection = xcb_connect(nullptr, &c.screen);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return nullptr;
        }
        c.connection = connection;
    }
    return c.connection;
}

bool X11Connection::isQtConnection() {
    auto* x11 = qtX11();
    return x11 && x11->connection();
}

quint32 X11Connection::rootWindow() {
    if (auto* x11 = qtX11(); x11 && x11->connection()) {
        if (Display* display = x11->display()) {
            return static_cast<quint32>(DefaultRootWindow(display));
        }
        xcb_screen_t* screen = screenOf(x11->connection(), 0);
        return screen ? screen->root : 0;
    }
    xcb_connection_t* connection = get();
    if (!connection) {
        return 0;
    }
    xcb_screen_t* screen = screenOf(connection, own().screen);
    return screen ? screen->root : 0;
}
