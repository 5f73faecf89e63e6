#pragma once

#include <QObject>

class QWidget;

// Scrolling of a form that sits in a scroll area. A picker, spin box or slider takes the wheel
// only while it has the keyboard focus, so that the wheel over it scrolls the page and never
// changes a setting by accident; and what appears after a press can be brought into view.
class FormScrolling : public QObject {
    Q_OBJECT
public:
    // Every picker, spin box and slider under root (scroll bars aside) from now on.
    static void guardWheel(QWidget* root);
    // Scrolls the nearest scroll area round the widget so that it shows, once the layouts that
    // its appearance changed have settled.
    static void reveal(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
