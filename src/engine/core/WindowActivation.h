#pragma once

#include <QtGlobal>

// Brings a shown top-level window to the desktop (workspace) the user is on and asks the window
// manager to activate it. Showing and raising alone leave a window that is open on another
// desktop where it is.
class WindowActivation {
public:
    virtual ~WindowActivation() = default;

    // `window` is the native id of a top-level window that is shown.
    virtual void activateOnCurrentDesktop(quintptr window) = 0;
};
