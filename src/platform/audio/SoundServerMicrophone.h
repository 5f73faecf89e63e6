#pragma once

#include <QMediaDevices>
#include <QObject>

#include "engine/dictation/ports/MicrophoneAuthorization.h"

// These desktops have no per-application microphone permission: the microphone is there while
// the sound server offers an input device. Qt keeps its device list current from the server's
// events, so asking is cheap.
class SoundServerMicrophone : public QObject, public MicrophoneAuthorization {
    Q_OBJECT
public:
    explicit SoundServerMicrophone(QObject* parent = nullptr);

    bool isAuthorized() const override;
    // Nothing to ask for.
    void requestAccess() override {}

signals:
    // An input device came or went.
    void availabilityChanged();

private:
    QMediaDevices m_devices;
};
