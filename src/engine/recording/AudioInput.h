#pragma once

class QIODevice;

// The microphone as the recorder uses it: 16 kHz mono 16-bit samples pushed into a device.
class AudioInput {
public:
    static constexpr int kSampleRate = 16000;
    static constexpr int kChannels = 1;
    static constexpr int kBitsPerSample = 16;

    virtual ~AudioInput() = default;

    // Whether an input device is there now (asked anew on every call).
    virtual bool hasDevice() = 0;
    // Starts pushing samples into the open sink; false when the input cannot start.
    virtual bool start(QIODevice* sink) = 0;
    // Stops; no sample is written into the sink afterwards.
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};
