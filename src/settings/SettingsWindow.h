#pragma once

#include <QWidget>

class QScrollArea;
class SettingsForm;

// The settings window: a plain top-level window titled "Dovrane Tarvel Settings" around one
// settings form, which scrolls when it is taller than the screen. A new window (with a new form,
// so new view state) is made for each opening; closing it deletes both.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumFormWidth = 520;

    // Over the services installed with SettingsForm::install().
    explicit SettingsWindow(QWidget* parent = nullptr);
    // Around a form made by the caller.
    explicit SettingsWindow(SettingsForm* form, QWidget* parent = nullptr);

    SettingsForm* form() const { return m_form; }

    // Shows it, raised and active.
    void present();

private:
    QScrollArea* m_scroll;
    SettingsForm* m_form;
};
