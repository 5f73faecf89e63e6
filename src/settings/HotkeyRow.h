#pragma once

#include <QWidget>

#include "engine/core/HotkeySpec.h"

class HotkeyRecorder;
class QLabel;
class QPushButton;
class TarvelController;

// The content of the "Hotkey" row: the key cap of the stored shortcut, "Change", which starts a
// capture, and "Reset to Fn + Space", which ends one and stores the default.
class HotkeyRow : public QWidget {
    Q_OBJECT
public:
    HotkeyRow(HotkeyRecorder& recorder, TarvelController& controller, QWidget* parent = nullptr);

    // The stored shortcut; Fn + Space when the stored text is absent or unreadable.
    static HotkeySpec storedSpec();
    // "Reset to Fn + Space" is useful: a capture runs or the stored shortcut is not the default.
    static bool canReset(const HotkeySpec& stored, bool capturing);

private:
    void refresh();

    HotkeyRecorder& m_recorder;
    TarvelController& m_controller;
    QLabel* m_keyCap = nullptr;
    QPushButton* m_change = nullptr;
    QPushButton* m_reset = nullptr;
};
