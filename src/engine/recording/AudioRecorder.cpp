#include "engine/recording/AudioRecorder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QUuid>
#include <cerrno>
#include <cstring>

#include "engine/core/Logging.h"
#include "engine/core/TarvelError.h"
#include "engine/recording/WavWriter.h"

namespace {

const QString kNamePrefix = QStringLiteral("dovranetarvel-");
const QString kNameSuffix = QStringLiteral(".wav");

}  // namespace

int AudioRecorder::removeLeftoverRecordings(const QString& folder) {
    // Exactly the names start() makes.
    static const QRegularExpression takeName(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(kNamePrefix) +
        QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}") +
        QRegularExpression::escape(kNameSuffix)));
    const QDir dir(folder);
    const uid_t user = ::getuid();
    int removed = 0;
    for (const QString& name :
         dir.entryList({kNamePrefix + u'*' + kNameSuffix},
                       QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!takeName.match(name).hasMatch()) {
            continue;
        }
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat info {};
        // lstat and unlink never follow a link planted in a shared temporary folder.
        if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != user) {
            continue;
        }
        if (::unlink(path.constData()) == 0) {
            ++removed;
        } else {
            qCWarning(lcRecorder, "Could not remove a leftover recording: %s",
                      std::strerror(errno));
        }
    }
    if (removed > 0) {
        qCInfo(lcRecorder, "Leftover recordings of an earlier run removed: %d", removed);
    }
    return removed;
}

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
            .filePath(kNamePrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                      kNameSuffix);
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
    // Taken over first: the input may run an event loop while it stops, and whatever that runs
    // must find the take already ended.
    const std::unique_ptr<WavWriter> writer = std::move(m_writer);
    std::optional<QString> file = std::exchange(m_currentFile, std::nullopt);
    if (writer) {
        m_input->stop();
        writer->finish();
        qCDebug(lcRecorder) << "take stopped";
    }
    return file;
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
