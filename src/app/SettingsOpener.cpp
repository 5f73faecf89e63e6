#include "app/SettingsOpener.h"

#include "dashboard/MainMenu.h"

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
    MainMenu::shared().installIfNeeded();
    if (showSettings()) {
        showSettings()();
    }
}
