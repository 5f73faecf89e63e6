#include "platform/audio/QtAudioInput.h"
#include "engine/core/Logging.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QLoggingCategory>
#include <QMediaDevices>

namespace {

QAudioFormat recordingFormat() {
    QAudioFormat format;
    format.setSampleRate(AudioInput::kSampleRate);
    format.setChannelCount(AudioInput::kChannels);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

}  // namespace

QtAudioInput::QtAudioInput() = default;

QtAudioInput::~QtAudioInput() {
    stop();
}

bool QtAudioInput::hasDevice() {
    return !QMediaDevices::defaultAudioInput().isNull();
}

bool QtAudioInput::start(QIODevice* sink) {
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    const QAudioFormat format = recordingFormat();
    if (device.isNull() || !device.isFormatSupported(format)) {
        qCDebug(lcAudio) << "no input for 16 kHz mono 16-bit";
        return false;
    }
    auto source = std::make_unique<QAudioSource>(device, format);
    source->start(sink);
    if (source->error() != QAudio::NoError || source->state() == QAudio::StoppedState) {
        qCDebug(lcAudio) << "input did not start:" << source->error();
        source->stop();
        return false;
    }
    qCDebug(lcAudio) << "recording from" << device.description();
    m_source = std::move(source);
    return true;
}

void QtAudioInput::stop() {
    // Taken over first: stopping and destroying the source runs an event loop of Qt's.
    const std::unique_ptr<QAudioSource> source = std::move(m_source);
    if (source) {
        qCDebug(lcAudio) << "stopping after" << source->processedUSecs() << "us, state"
                         << source->state() << source->error();
        source->stop();
    }
}

bool QtAudioInput::isActive() const {
    return m_source && m_source->state() != QAudio::StoppedState;
}
