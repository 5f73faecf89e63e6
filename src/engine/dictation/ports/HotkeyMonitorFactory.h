#pragma once

#include <functional>
#include <memory>

#include "engine/dictation/ports/HotkeyMonitorPort.h"

struct HotkeySpec;

// Builds a shortcut monitor for one spec. The callbacks run on the main thread from the event
// handling of the monitor; the monitor starts with interceptEscape and suspended false.
class HotkeyMonitorFactory {
public:
    virtual ~HotkeyMonitorFactory() = default;

    virtual std::unique_ptr<HotkeyMonitorPort> build(const HotkeySpec& spec,
                                                     std::function<void()> onTrigger,
                                                     std::function<void()> onCancel) = 0;
};
