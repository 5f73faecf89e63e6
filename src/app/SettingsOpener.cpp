#include "app/SettingsOpener.h"

namespace {
std::function<void()>& showSettings() {
    static std::function<void()> show;
    return show;
}
}  // namespace

void SettingsOpener::setShowSettings(std::function<void()> show) {
    showSettings() = std::move(show);
}

void SettingsOpener::open() {
    if (showSettings()) {
        showSettings()();
    }
}
