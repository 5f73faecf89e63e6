#pragma once

// Synthesised keystrokes for the paste.
class KeySynthesizer {
public:
    virtual ~KeySynthesizer() = default;

    // Whether the user holds Shift, Alt or Super now: with them down the paste keystroke would
    // arrive as another shortcut.
    virtual bool pasteModifiersHeld() = 0;
    // Posts Ctrl+V; false when the key events cannot be made.
    virtual bool pressPaste() = 0;
};
