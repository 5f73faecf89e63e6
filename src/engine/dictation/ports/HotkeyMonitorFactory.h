#pragma once

#include <functional>
#include <memory>

#include "engine/dictation/ports/HotkeyMonitorPort.h"

struct HotkeySpec;

// Builds a shortcut monitor for one spec; the monitor starts with interceptEscape and suspended
// false. The monitor posts its callbacks: each runs on the main thread from the event loop, once
// per press, never inside the monitor's own key handling, so a callback may act at once.
class HotkeyMonitorFactory {
public:
    virtual ~HotkeyMonitorFactory() = default;

    virtual std::unique_ptr<HotkeyMonitorPort> build(const HotkeySpec& spec,
                                                     std::function<void()> onTrigger,
                                                     std::function<void()> onCancel) = 0;
};
