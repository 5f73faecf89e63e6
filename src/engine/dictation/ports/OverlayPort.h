#pragma once

#include <QString>
#include <optional>

#include "engine/dictation/ports/OverlayTone.h"
#include "engine/dictation/ports/TarvelState.h"

// The floating listening overlay as the dictation controller drives it.
class OverlayPort {
public:
    virtual ~OverlayPort() = default;

    virtual void show(TarvelState state, const std::optional<QString>& message,
                      OverlayTone tone) = 0;
    // Hides after the given number of seconds; 0 hides at once. A later show() wins.
    virtual void hide(double afterSeconds) = 0;
    // Appends one input level, 0 (silence) to 1 (full scale).
    virtual void push(double level) = 0;
    // Sets the level history back to 24 zeros.
    virtual void resetLevels() = 0;
};
