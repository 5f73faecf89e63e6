#pragma once

struct _XDisplay;

// The Xlib connection that XTest keystrokes go over, opened on first use and kept; null when no
// display is reachable (tried again on the next call).
class X11TestDisplay {
public:
    static _XDisplay* get();
    static bool hasXTest();

    X11TestDisplay() = delete;
};
