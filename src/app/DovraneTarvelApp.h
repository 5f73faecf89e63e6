#pragma once

#include <QObject>
#include <memory>

// The application object and composition root: registers the settings defaults before anything
// reads a setting, makes every shared instance with its Linux services, and puts the tray icon
// with its menu up. One per process, made after the QApplication.
class DovraneTarvelApp : public QObject {
    Q_OBJECT
public:
    DovraneTarvelApp();
    ~DovraneTarvelApp() override;

    // Shows the tray icon and runs the launch sequence.
    void launch();

private:
    // The wiring, one area each, in the order they depend on each other.
    void wireController();
    void wireForms();
    void wireDashboard();
    void wireTray();
    void wireLaunch();

    struct Parts;
    std::unique_ptr<Parts> d;
};
