#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "engine/dictation/ports/AudioRecorderPort.h"
#include "engine/recording/AudioInput.h"

class WavWriter;

// Records the microphone into a temporary WAV file (16 kHz, mono, 16-bit PCM), one take at a
// time, with a level meter for the overlay.
class AudioRecorder : public AudioRecorderPort {
public:
    // Bytes available to the user on the volume of a folder; none when it cannot be told.
    using FreeSpaceQuery = std::function<std::optional<qint64>(const QString& folder)>;
    // At least this much must be free for a take to start (50 MiB).
    static constexpr qint64 kMinimumFreeBytes = 52428800;

    // Without the last two: the real free space and QDir::tempPath() as it reads at each start.
    explicit AudioRecorder(std::unique_ptr<AudioInput> input, FreeSpaceQuery freeSpace = {},
                           std::function<QString()> folder = {});
    ~AudioRecorder() override;

    void start() override;
    std::optional<QString> stop() override;

    bool isRecording() const override;
    void updateMeters() override;
    double averagePower(int channel) const override;

    // The file of the running take.
    std::optional<QString> currentFile() const { return m_currentFile; }

    // Deletes the recordings of earlier runs that ended in the middle of a take (a crash, a kill,
    // a power cut): the plain files of this user in the folder named as a take names them. Only
    // while the single-instance lock is held, so that no running copy is writing one. Returns how
    // many went.
    static int removeLeftoverRecordings(const QString& folder);

    // The free-space rule for the folder of the given file.
    static bool hasRoom(const QString& filePath, const FreeSpaceQuery& freeSpace = {});
    static std::optional<qint64> availableBytes(const QString& folder);

private:
    std::unique_ptr<AudioInput> m_input;
    FreeSpaceQuery m_freeSpace;
    std::function<QString()> m_folder;
    std::unique_ptr<WavWriter> m_writer;
    std::optional<QString> m_currentFile;
};
