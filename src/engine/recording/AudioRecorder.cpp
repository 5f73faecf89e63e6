#include "engine/recording/AudioRecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStorageInfo>
#include <QUuid>

#include "engine/core/Logging.h"
#include "engine/core/TarvelError.h"
#include "engine/recording/WavWriter.h"

AudioRecorder::AudioRecorder(std::unique_ptr<AudioInput> input, FreeSpaceQuery freeSpace,
                             std::function<QString()> folder)
    : m_input(std::move(input)),
      m_freeSpace(freeSpace ? std::move(freeSpace) : FreeSpaceQuery(&availableBytes)),
      m_folder(folder ? std::move(folder) : std::function<QString()>(&QDir::tempPath)) {}

AudioRecorder::~AudioRecorder() {
    stop();
}

std::optional<qint64> AudioRecorder::availableBytes(const QString& folder) {
    QStorageInfo storage(folder);
    if (!storage.isValid() || !storage.isReady()) {
        return std::nullopt;
    }
    const qint64 bytes = storage.bytesAvailable();
    return bytes < 0 ? std::nullopt : std::optional<qint64>(bytes);
}

bool AudioRecorder::hasRoom(const QString& filePath, const FreeSpaceQuery& freeSpace) {
    const QString folder = QFileInfo(filePath).absolutePath();
    const std::optional<qint64> bytes = freeSpace ? freeSpace(folder) : availableBytes(folder);
    return !bytes || *bytes > kMinimumFreeBytes - 1;
}

void AudioRecorder::start() {
    // An earlier take that was never stopped ends here; its file stays.
    stop();
    if (!m_input->hasDevice()) {
        throw TarvelError::noInputDevice();
    }
    const QString path =
        QDir(m_folder())
            .filePath(QStringLiteral("dovranetarvel-") +
                      QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                      QStringLiteral(".wav"));
    if (!hasRoom(path, m_freeSpace)) {
        throw TarvelError::lowDiskSpace();
    }
    auto writer = std::make_unique<WavWriter>();
    if (!writer->create(path)) {
        // Nothing was created; an existing file of that name is not ours to remove.
        throw PlatformError(writer->errorString());
    }
    if (!m_input->start(writer.get())) {
        writer->finish();
        QFile::remove(path);
        throw TarvelError::recorderFailed();
    }
    m_writer = std::move(writer);
    m_currentFile = path;
    qCDebug(lcRecorder) << "take started";
}

std::optional<QString> AudioRecorder::stop() {
    if (m_writer) {
        m_input->stop();
        m_writer->finish();
        m_writer.reset();
        qCDebug(lcRecorder) << "take stopped";
    }
    return std::exchange(m_currentFile, std::nullopt);
}

bool AudioRecorder::isRecording() const {
    return m_writer && m_input->isActive();
}

void AudioRecorder::updateMeters() {
    if (m_writer) {
        m_writer->meter().update();
    }
}

double AudioRecorder::averagePower(int) const {
    return m_writer ? m_writer->meter().averagePower() : LevelMeter::kSilence;
}
