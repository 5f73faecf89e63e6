#pragma once

#include <QString>
#include <optional>

// One WAV take at a time, as the dictation controller drives it.
class AudioRecorderPort {
public:
    virtual ~AudioRecorderPort() = default;

    // Starts a take. Throws TarvelError (no input device, busy, low disk space) or another
    // std::exception; on failure no file is left behind.
    virtual void start() = 0;
    // Ends the take and hands over its file; none when there was no take or it produced no file.
    virtual std::optional<QString> stop() = 0;

    // Level metering of the running take.
    virtual bool isRecording() const = 0;
    virtual void updateMeters() = 0;
    // Average power in decibels (0 is full scale) since the last updateMeters(); may be non-finite.
    virtual double averagePower(int channel) const = 0;
};
