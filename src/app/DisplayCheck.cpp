#include "app/DisplayCheck.h"

#include <X11/Xlib.h>

#include <QByteArray>
#include <QtGlobal>

void DisplayCheck::preferX11() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
}

std::optional<QString> DisplayCheck::problem() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb")) {
        return std::nullopt;
    }
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        return QStringLiteral(
            "Dovrane Tarvel needs an X11 display, and DISPLAY is not set. Start it from an X11 "
            "desktop session (or a Wayland session with XWayland).");
    }
    Display* connection = XOpenDisplay(display.constData());
    if (!connection) {
        return QStringLiteral(
                   "Dovrane Tarvel cannot open the X11 display \"%1\". Check that the "
                   "X server is running and that this user may connect to it.")
            .arg(QString::fromLocal8Bit(display));
    }
    XCloseDisplay(connection);
    return std::nullopt;
}
