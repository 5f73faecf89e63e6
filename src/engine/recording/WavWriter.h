#pragma once

#include <QFile>
#include <QIODevice>

#include "engine/recording/AudioInput.h"
#include "engine/recording/LevelMeter.h"

// The device the audio input writes into: 16 kHz mono 16-bit PCM samples go to a WAV file (its
// header completed by finish()) and through the level meter.
class WavWriter : public QIODevice {
    Q_OBJECT
public:
    static constexpr int kSampleRate = AudioInput::kSampleRate;
    static constexpr int kChannels = AudioInput::kChannels;
    static constexpr int kBitsPerSample = AudioInput::kBitsPerSample;
    static constexpr qint64 kHeaderSize = 44;

    WavWriter() = default;
    ~WavWriter() override;

    // Creates the file (it must not exist yet) with mode 0600 and writes a provisional header.
    // False with errorString() when it cannot.
    bool create(const QString& path);
    // Writes the final sizes into the header and closes the file.
    bool finish();

    qint64 dataBytes() const { return m_dataBytes; }
    LevelMeter& meter() { return m_meter; }

    // The 44-byte header for a data chunk of the given size.
    static QByteArray header(quint32 dataBytes);

protected:
    qint64 readData(char* data, qint64 maxLength) override;
    qint64 writeData(const char* data, qint64 length) override;

private:
    QFile m_file;
    qint64 m_dataBytes = 0;
    LevelMeter m_meter;
};
