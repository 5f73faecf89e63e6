#include "settings/FormScrolling.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

void FormScrolling::guardWheel(QWidget* root) {
    auto* filter = new FormScrolling(root);
    QList<QWidget*> controls;
    for (QComboBox* picker : root->findChildren<QComboBox*>()) {
        controls << picker;
    }
    for (QAbstractSpinBox* spin : root->findChildren<QAbstractSpinBox*>()) {
        controls << spin;
    }
    for (QAbstractSlider* slider : root->findChildren<QAbstractSlider*>()) {
        if (!qobject_cast<QScrollBar*>(slider)) {
            controls << slider;
        }
    }
    for (QWidget* control : controls) {
        // Clicks and Tab still give the focus; the wheel does not.
        control->setFocusPolicy(Qt::StrongFocus);
        control->installEventFilter(filter);
    }
}

bool FormScrolling::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || static_cast<QWidget*>(watched)->hasFocus()) {
        return QObject::eventFilter(watched, event);
    }
    // The page scrolls instead: the wheel goes to the scroll area round the control, as if the
    // control were not there.
    const auto* wheel = static_cast<QWheelEvent*>(event);
    for (QWidget* up = static_cast<QWidget*>(watched)->parentWidget(); up;
         up = up->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
            QWidget* viewport = area->viewport();
            QWheelEvent forwarded(viewport->mapFromGlobal(wheel->globalPosition()),
                                  wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                                  wheel->buttons(), wheel->modifiers(), wheel->phase(),
                                  wheel->inverted(), wheel->source(), wheel->pointingDevice());
            QCoreApplication::sendEvent(viewport, &forwarded);
            return true;
        }
    }
    event->ignore();
    return true;
}

void FormScrolling::reveal(QWidget* widget) {
    QTimer::singleShot(0, widget, [target = QPointer<QWidget>(widget)] {
        if (!target || !target->isVisible()) {
            return;
        }
        QScrollArea* area = nullptr;
        for (QWidget* up = target->parentWidget(); up && !area; up = up->parentWidget()) {
            area = qobject_cast<QScrollArea*>(up);
        }
        if (!area) {
            return;
        }
        // The new row's layouts first, or the area would scroll to where it was.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        area->ensureWidgetVisible(target);
    });
}
