#pragma once

#include <functional>

// Opens the settings window from the menu ("Settings…").
class SettingsOpener {
public:
    // Installs the application menu when it is missing, then shows the settings window, raised
    // and active.
    static void open();

    // What shows the settings window (composition root). Without one, open() does nothing.
    static void setShowSettings(std::function<void()> show);

    SettingsOpener() = delete;
};
