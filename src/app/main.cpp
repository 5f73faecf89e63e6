#include <QApplication>
#include <QDir>
#include <cstdio>

#include "app/DisplayCheck.h"
#include "app/DovraneTarvelApp.h"
#include "engine/recording/AudioRecorder.h"
#include "platform/instance/SingleInstance.h"

int main(int argc, char** argv) {
    DisplayCheck::preferX11();
    // Qt aborts when it cannot reach its display: say what is wrong instead.
    if (const auto problem = DisplayCheck::problem()) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(*problem));
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dovrane Tarvel"));
    // No display name: Qt would append it to every window title.
    QApplication::setDesktopFileName(QStringLiteral("dovrane-tarvel"));
    // A tray program: closing its last window must never end it.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    if (!instance.acquire()) {
        if (instance.error().isEmpty()) {
            std::fprintf(stderr, "Dovrane Tarvel is already running.\n");
        } else {
            std::fprintf(stderr, "Dovrane Tarvel cannot check for a running copy: %s\n",
                         qUtf8Printable(instance.error()));
        }
        return 1;
    }
    // With the lock held no other copy is recording: every take left in the folder is an orphan
    // of a copy that died in the middle of it.
    AudioRecorder::removeLeftoverRecordings(QDir::tempPath());

    DovraneTarvelApp tarvel;
    tarvel.launch();
    return app.exec();
}
