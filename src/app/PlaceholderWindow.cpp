#include "app/PlaceholderWindow.h"

#include <QGuiApplication>
#include <QScreen>

PlaceholderWindow::PlaceholderWindow(const QString& title, QSize size, QSize minimumSize,
                                     QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setWindowTitle(title);
    if (minimumSize.isValid()) {
        setMinimumSize(minimumSize);
    }
    resize(size);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect frame = screen->availableGeometry();
        move(frame.center() - rect().center());
    }
}

void PlaceholderWindow::present() {
    show();
    raise();
    activateWindow();
}
