#include "platform/audio/SoundServerMicrophone.h"

#include <QAudioDevice>
#include <QLoggingCategory>
#include <QMetaMethod>

#include "engine/core/Logging.h"

namespace {

QMetaMethod availabilitySignal() {
    return QMetaMethod::fromSignal(&SoundServerMicrophone::availabilityChanged);
}

}  // namespace

SoundServerMicrophone::SoundServerMicrophone(QObject* parent) : QObject(parent) {
    // Qt 6.4 keeps the list current but never emits audioInputsChanged: while anyone listens,
    // the list is also looked at once a second (measured: the signal never came when a source
    // was unloaded or loaded).
    connect(&m_devices, &QMediaDevices::audioInputsChanged, this, &SoundServerMicrophone::check);
    m_watch.setInterval(kWatchIntervalMs);
    connect(&m_watch, &QTimer::timeout, this, &SoundServerMicrophone::check);
}

bool SoundServerMicrophone::isAuthorized() const {
    return !QMediaDevices::audioInputs().isEmpty();
}

void SoundServerMicrophone::connectNotify(const QMetaMethod& signal) {
    if (signal == availabilitySignal() && !m_watch.isActive()) {
        m_available = isAuthorized();
        m_watch.start();
    }
}

void SoundServerMicrophone::check() {
    // disconnectNotify() is not called for a receiver that is destroyed: look here instead.
    if (!isSignalConnected(availabilitySignal())) {
        m_watch.stop();
    }
    const bool available = isAuthorized();
    if (available != m_available) {
        m_available = available;
        qCDebug(lcAudio) << (available ? "an input device is there" : "no input device");
        emit availabilityChanged();
    }
}
