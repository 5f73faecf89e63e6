#pragma once

#include <QString>
#include <optional>

// Whether the program can reach an X11 display before the GUI is made (without one, Qt would
// abort). Keeps the X11 headers out of everyone else's way.
class DisplayCheck {
public:
    // The message to print when the X11 display cannot be used; none when it can, or when another
    // Qt platform was chosen explicitly (QT_QPA_PLATFORM).
    static std::optional<QString> problem();
    // On a Wayland session with XWayland, the shortcut grabs and the paste need X11: use it.
    static void preferX11();

    DisplayCheck() = delete;
};
