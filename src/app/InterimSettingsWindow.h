#pragma once

#include <QWidget>

class HotkeyRecorder;
class SettingsAccountSection;
class TarvelController;

// The settings window until its whole form exists: the "Account" section and the shortcut row
// with its capture row. Leaving the screen ends a running shortcut capture, as the form does.
// Closing it only hides it.
class InterimSettingsWindow : public QWidget {
    Q_OBJECT
public:
    InterimSettingsWindow(SettingsAccountSection& account, HotkeyRecorder& recorder,
                          TarvelController& controller, QWidget* parent = nullptr);

    // Shows it, raised and active.
    void present();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    HotkeyRecorder& m_recorder;
};
