#pragma once

#include <QObject>

// The shortcut recorder as the settings form's Shortcut section drives it: "Change" begins a
// capture, "Reset to Super+Space" and the form going away cancel it, and the capture row shows
// while one runs. The recorder implements it (or an adapter over it does).
class ShortcutCapture : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool capturing READ capturing NOTIFY capturingChanged)
public:
    using QObject::QObject;

    virtual bool capturing() const = 0;
    virtual void begin() = 0;
    // Safe to call at any time.
    virtual void cancel() = 0;

signals:
    void capturingChanged();
};
