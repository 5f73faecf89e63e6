#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>

#include "engine/core/TarvelError.h"
#include "engine/recording/AudioInput.h"
#include "engine/recording/AudioRecorder.h"
#include "engine/recording/LevelMeter.h"

namespace {

// An input that writes prepared chunks into the sink as it starts.
class FakeInput : public AudioInput {
public:
    bool device = true;
    bool starts = true;
    QList<QByteArray> chunks;
    bool active = false;

    bool hasDevice() override { return device; }
    bool start(QIODevice* sink) override {
        if (!starts) {
            return false;
        }
        active = true;
        for (const QByteArray& chunk : chunks) {
            sink->write(chunk);
        }
        return true;
    }
    void stop() override { active = false; }
    bool isActive() const override { return active; }
};

QByteArray samples(std::initializer_list<qint16> values) {
    QByteArray out;
    for (qint16 v : values) {
        char bytes[2];
        qToLittleEndian(v, bytes);
        out.append(bytes, 2);
    }
    return out;
}

quint32 u32(const QByteArray& b, int at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint16 u16(const QByteArray& b, int at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}

struct Fixture {
    Fixture() {
        auto owned = std::make_unique<FakeInput>();
        input = owned.get();
        recorder = std::make_unique<AudioRecorder>(
            std::move(owned), [this](const QString&) { return freeBytes; },
            [this] { return folder; });
    }
    QStringList files() const { return QDir(folder).entryList(QDir::Files); }

    QTemporaryDir dir;
    QString folder = dir.path();
    std::optional<qint64> freeBytes = qint64(1) << 40;
    FakeInput* input = nullptr;
    std::unique_ptr<AudioRecorder> recorder;
};

TEST(AudioRecorder, FreeSpaceRule) {
    const struct {
        std::optional<qint64> free;
        bool starts;
    } cases[] = {{52428800, true}, {52428799, false}, {0, false}, {std::nullopt, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.free ? std::to_string(*c.free) : "no answer");
        Fixture f;
        f.freeBytes = c.free;
        EXPECT_EQ(AudioRecorder::hasRoom(f.folder + "/x.wav",
                                         [&](const QString& folder) {
                                             EXPECT_EQ(folder, f.folder);
                                             return c.free;
                                         }),
                  c.starts);
        if (c.starts) {
            EXPECT_NO_THROW(f.recorder->start());
            EXPECT_TRUE(f.recorder->stop().has_value());
        } else {
            try {
                f.recorder->start();
                ADD_FAILURE() << "started without room";
            } catch (const TarvelError& e) {
                EXPECT_EQ(e.kind(), TarvelError::Kind::lowDiskSpace);
            }
        }
    }
}

TEST(AudioRecorder, FailedStartLeavesNoFile) {
    const struct {
        const char* name;
        bool device;
        bool inputStarts;
        bool folderExists;
        std::optional<TarvelError::Kind> kind;  // none: a platform error
    } cases[] = {
        {"no device", false, true, true, TarvelError::Kind::noInputDevice},
        {"input refuses", true, false, true, TarvelError::Kind::recorderFailed},
        {"folder missing", true, true, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.input->device = c.device;
        f.input->starts = c.inputStarts;
        if (!c.folderExists) {
            f.folder = f.dir.filePath("gone");
        }
        try {
            f.recorder->start();
            ADD_FAILURE() << "started";
        } catch (const TarvelError& e) {
            EXPECT_EQ(std::optional(e.kind()), c.kind);
        } catch (const PlatformError& e) {
            EXPECT_FALSE(c.kind.has_value()) << e.message().toStdString();
            EXPECT_FALSE(e.message().isEmpty());
        }
        EXPECT_TRUE(QDir(f.dir.path()).entryList(QDir::Files).isEmpty());
        EXPECT_FALSE(f.recorder->isRecording());
        EXPECT_FALSE(f.recorder->stop().has_value());
    }
}

TEST(AudioRecorder, LeftoverRecordingsOfEarlierRunsAreRemoved) {
    Fixture f;
    f.recorder->start();
    const QString madeByATake = *f.recorder->stop();  // a take whose pipeline never ran
    const QString uuid = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
    const struct {
        QString name;
        bool removed;
    } files[] = {
        {QFileInfo(madeByATake).fileName(), true},
        {"dovranetarvel-" + uuid + ".wav", true},
        {"dovranetarvel-" + uuid.toLower() + ".wav", false},
        {"dovranetarvel-" + uuid + ".wav.txt", false},
        {"dovranetarvel-notes.wav", false},
        {"other-" + uuid + ".wav", false},
        {"speech.wav", false},
    };
    for (const auto& file : files) {
        QFile out(f.dir.filePath(file.name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Append));
    }
    // Of the recording names, only plain files of this user go.
    const QString folderName = "dovranetarvel-1B4E28BA-2FA1-11D2-883F-0016D3CCA427.wav";
    ASSERT_TRUE(QDir(f.dir.path()).mkdir(folderName));
    const QString linkName = "dovranetarvel-6BA7B810-9DAD-11D1-80B4-00C04FD430C8.wav";
    ASSERT_TRUE(QFile::link(f.dir.filePath("speech.wav"), f.dir.filePath(linkName)));
    const QString foreignName = "dovranetarvel-6BA7B811-9DAD-11D1-80B4-00C04FD430C8.wav";
    const bool canMakeForeign = ::geteuid() == 0;
    if (canMakeForeign) {
        QFile(f.dir.filePath(foreignName)).open(QIODevice::WriteOnly);
        ASSERT_EQ(::chown(QFile::encodeName(f.dir.filePath(foreignName)).constData(), 65534, 65534),
                  0);
    }

    EXPECT_EQ(AudioRecorder::removeLeftoverRecordings(f.dir.path()), 2);
    for (const auto& file : files) {
        EXPECT_NE(QFileInfo::exists(f.dir.filePath(file.name)), file.removed)
            << file.name.toStdString();
    }
    EXPECT_TRUE(QFileInfo(f.dir.filePath(folderName)).isDir());
    EXPECT_TRUE(QFileInfo(f.dir.filePath(linkName)).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(f.dir.filePath("speech.wav")));
    if (canMakeForeign) {
        EXPECT_TRUE(QFileInfo::exists(f.dir.filePath(foreignName)));
    }
    EXPECT_EQ(AudioRecorder::removeLeftoverRecordings(f.dir.filePath("missing")), 0);
}

TEST(AudioRecorder, StopFinishesTheWavHeader) {
    Fixture f;
    // An odd split: one sample straddles two writes.
    const QByteArray pcm = samples({0, 1000, -1000, 32767, -32768, 7});
    f.input->chunks = {pcm.left(3), pcm.mid(3)};

    EXPECT_FALSE(f.recorder->stop().has_value()) << "stop without a take";
    f.recorder->start();
    const std::optional<QString> running = f.recorder->currentFile();
    ASSERT_TRUE(running);
    EXPECT_TRUE(f.recorder->isRecording());
    const std::optional<QString> file = f.recorder->stop();
    ASSERT_EQ(file, running);
    EXPECT_FALSE(f.recorder->currentFile());
    EXPECT_FALSE(f.input->active);

    EXPECT_TRUE(QRegularExpression(
                    "^dovranetarvel-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"
                    "\\.wav$")
                    .match(QFileInfo(*file).fileName())
                    .hasMatch())
        << file->toStdString();
    EXPECT_EQ(QFileInfo(*file).absolutePath(), QFileInfo(f.folder).absoluteFilePath());
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFile(*file).permissions() & (others | QFileDevice::ExeOwner), 0) << "mode 0600";

    QFile in(*file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray wav = in.readAll();
    ASSERT_EQ(wav.size(), 44 + pcm.size());
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(u32(wav, 4), 36u + pcm.size());
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(wav, 16), 16u);
    EXPECT_EQ(u16(wav, 20), 1u);      // integer PCM
    EXPECT_EQ(u16(wav, 22), 1u);      // mono
    EXPECT_EQ(u32(wav, 24), 16000u);  // sample rate
    EXPECT_EQ(u32(wav, 28), 32000u);  // bytes per second
    EXPECT_EQ(u16(wav, 32), 2u);      // block align
    EXPECT_EQ(u16(wav, 34), 16u);     // bits per sample
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(u32(wav, 40), quint32(pcm.size()));
    EXPECT_EQ(wav.mid(44), pcm);

    f.recorder->start();
    const std::optional<QString> second = f.recorder->stop();
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *file) << "every take gets a new name";
    EXPECT_EQ(f.files().size(), 2) << "stop() leaves deleting to the caller";
}

TEST(AudioRecorder, MetersAveragePowerSinceTheLastUpdate) {
    const struct {
        const char* name;
        QByteArray pcm;
        double decibels;
    } cases[] = {
        {"nothing fed", {}, -160},
        {"digital silence", samples({0, 0, 0, 0}), -160},
        {"half scale", samples({16384, -16384, 16384, -16384}), 20 * std::log10(0.5)},
        {"full scale", samples({-32768, -32768}), 0},
        {"one loud of four", samples({0, 0, 0, -32768}), 10 * std::log10(0.25)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LevelMeter meter;
        meter.feed(c.pcm.constData(), c.pcm.size());
        EXPECT_DOUBLE_EQ(meter.averagePower(), -160) << "no reading before update()";
        meter.update();
        EXPECT_NEAR(meter.averagePower(), c.decibels, 1e-9);
        meter.update();
        EXPECT_DOUBLE_EQ(meter.averagePower(), -160) << "the next reading starts afresh";
    }

    Fixture f;
    f.input->chunks = {samples({16384, -16384})};
    f.recorder->start();
    f.recorder->updateMeters();
    EXPECT_NEAR(f.recorder->averagePower(0), 20 * std::log10(0.5), 1e-9);
    f.recorder->stop();
    EXPECT_FALSE(f.recorder->isRecording());
}

}  // namespace
