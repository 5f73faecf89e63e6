#pragma once

#include "engine/paste/AccessibilityTrust.h"

// Trusted when an X display is reachable and has the XTEST extension (on a Wayland session
// without X11 access the program cannot grab keys or paste).
class X11Trust : public AccessibilityTrust {
public:
    bool isTrusted() override;
};
