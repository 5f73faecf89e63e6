#pragma once

#include <memory>

#include "engine/hotkey/LocalKeyEvents.h"

// The application's key events as a test sends them: at most one monitor, whose handler the
// test calls with synthesised events.
class FakeLocalKeyEvents final : public LocalKeyEvents {
public:
    bool installs = true;  // false: the platform installs no monitor
    int added = 0;
    int textFocusReleases = 0;

    std::unique_ptr<Monitor> addMonitor(Handler handler) override {
        ++added;
        if (!installs) {
            return nullptr;
        }
        auto installed = std::make_shared<Handler>(std::move(handler));
        m_current = installed;
        return std::make_unique<Installed>(installed);
    }
    void releaseTextFocus() override { ++textFocusReleases; }

    bool installed() const { return !m_current.expired(); }
    // The event through the installed monitor; false (passed on) without one.
    bool send(const LocalKeyEvent& event) {
        const auto handler = m_current.lock();
        return handler && *handler ? (*handler)(event) : false;
    }

private:
    struct Installed : Monitor {
        explicit Installed(std::shared_ptr<Handler> handler) : handler(std::move(handler)) {}
        std::shared_ptr<Handler> handler;
    };
    std::weak_ptr<Handler> m_current;
};
