#pragma once

#include "engine/core/WindowActivation.h"

// Over the EWMH messages: _NET_WM_DESKTOP moves the window to _NET_CURRENT_DESKTOP, then
// _NET_ACTIVE_WINDOW asks for it to be activated; the window manager decides the rest. Without
// a window manager that keeps desktops it does nothing.
class X11WindowActivation : public WindowActivation {
public:
    void activateOnCurrentDesktop(quintptr window) override;
};
