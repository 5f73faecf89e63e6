#include "platform/audio/SoundServerMicrophone.h"

#include <QAudioDevice>

SoundServerMicrophone::SoundServerMicrophone(QObject* parent) : QObject(parent) {
    connect(&m_devices, &QMediaDevices::audioInputsChanged, this,
            &SoundServerMicrophone::availabilityChanged);
}

bool SoundServerMicrophone::isAuthorized() const {
    return !QMediaDevices::audioInputs().isEmpty();
}
