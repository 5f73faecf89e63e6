#pragma once

#include <QString>
#include <QWidget>

// A titled, empty top-level window that stands in for a window not built yet. Closing it only
// hides it.
class PlaceholderWindow : public QWidget {
    Q_OBJECT
public:
    PlaceholderWindow(const QString& title, QSize size, QSize minimumSize = {},
                      QWidget* parent = nullptr);

    // Shows it, raised and active.
    void present();
};
