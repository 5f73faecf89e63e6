#pragma once

#include <QWidget>

class HotkeyRecorder;
class QLabel;
class SymbolLabel;

// The row under the shortcut while the recorder captures: "Press your shortcut", the modifiers
// held so far, Cancel, and the hint after a refused key. Visible only while capturing.
class HotkeyCaptureRow : public QWidget {
    Q_OBJECT
public:
    explicit HotkeyCaptureRow(HotkeyRecorder& recorder, QWidget* parent = nullptr);

private:
    void refresh();

    HotkeyRecorder& m_recorder;
    QLabel* m_pressed = nullptr;
    SymbolLabel* m_hint = nullptr;
};
