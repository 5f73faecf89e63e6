#pragma once

#include "engine/paste/KeySynthesizer.h"

// XTest keystrokes: Ctrl and the key that types "v" in the current layout.
class X11KeySynthesizer : public KeySynthesizer {
public:
    bool pasteModifiersHeld() override;
    bool pressPaste() override;
};
