#pragma once

// Whether the program may watch the keyboard and synthesise keystrokes in other applications.
class AccessibilityTrust {
public:
    virtual ~AccessibilityTrust() = default;

    virtual bool isTrusted() = 0;
    // The check that may show the platform's prompt; this platform has none to show.
    virtual bool isTrustedWithPrompt() { return isTrusted(); }
};
