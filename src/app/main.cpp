#include <QApplication>

#include "engine/Prefs.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Prefs::registerDefaults();
    return app.exec();
}
