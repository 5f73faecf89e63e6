#pragma once

#include <QtGlobal>

struct xcb_connection_t;

// The X connection the desktop layer talks over: Qt's own when the program runs on X11 (key
// grabs must sit on the connection whose events Qt reads), else one of its own to $DISPLAY.
class X11Connection {
public:
    // Null when no X server is reachable.
    static xcb_connection_t* get();
    // Whether get() is Qt's connection, whose events reach native event filters.
    static bool isQtConnection();
    // The root window of the default screen of get(); 0 without a connection.
    static quint32 rootWindow();

    X11Connection() = delete;
};
