#pragma once

#include <QMediaDevices>
#include <QObject>
#include <QTimer>

#include "engine/dictation/ports/MicrophoneAuthorization.h"

// These desktops have no per-application microphone permission: the microphone is there while
// the sound server offers an input device. Qt keeps its device list current from the server's
// events, so asking is cheap.
class SoundServerMicrophone : public QObject, public MicrophoneAuthorization {
    Q_OBJECT
public:
    static constexpr int kWatchIntervalMs = 1000;

    explicit SoundServerMicrophone(QObject* parent = nullptr);

    bool isAuthorized() const override;
    // Nothing to ask for.
    void requestAccess() override {}

    // Whether the device list is being looked at for availabilityChanged's receivers; it stops
    // within a second of the last one going.
    bool watching() const { return m_watch.isActive(); }

signals:
    // An input device came or went: there is one now where there was none, or the other way.
    void availabilityChanged();

protected:
    void connectNotify(const QMetaMethod& signal) override;

private:
    void check();

    QMediaDevices m_devices;
    QTimer m_watch;
    bool m_available = false;
};
