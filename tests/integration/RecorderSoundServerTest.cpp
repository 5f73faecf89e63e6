#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cmath>

#include "engine/core/TarvelError.h"
#include "engine/recording/AudioRecorder.h"
#include "platform/audio/QtAudioInput.h"
#include "platform/audio/SoundServerMicrophone.h"

namespace {

// A private PulseAudio server with a null sink whose monitor is the default source, so that
// whatever is played into the sink is what the microphone hears.
class SoundServer {
public:
    explicit SoundServer(const QString& dir) : m_dir(dir) {}
    ~SoundServer() {
        for (QProcess* p : {&m_tone, &m_quiet, &m_server}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
    }
    QString socket() const { return m_dir + "/native"; }

    bool start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_dir);
        env.insert("PULSE_RUNTIME_PATH", m_dir);
        env.insert("PULSE_STATE_PATH", m_dir + "/state");
        // Off the session bus: a second server there would find org.pulseaudio.Server taken
        // and exit, and the tests run side by side.
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start("pulseaudio",
                       {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                        "--log-target=stderr", "--log-level=error", "-L",
                        "module-native-protocol-unix socket=" + socket() + " auth-anonymous=1",
                        "-L", "module-null-sink sink_name=tarvel_sink", "-L",
                        "module-virtual-source source_name=tarvel_mic "
                        "master=tarvel_sink.monitor"});
        if (!m_server.waitForStarted(5000)) {
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        while (QProcess::execute("pactl", {"info"}) != 0) {
            if (clock.elapsed() > 10000) {
                return false;
            }
            QTest::qWait(100);
        }
        QProcess::execute("pactl", {"set-default-source", "tarvel_mic"});
        // Without a low-latency stream playing, the null sink delivers its audio in bursts.
        m_quiet.setStandardInputFile("/dev/zero");
        m_quiet.start("pacat", {"--playback", "--raw", "--latency-msec=20", "--format=s16le",
                                "--rate=44100", "--channels=2", "--device=tarvel_sink"});
        if (!m_quiet.waitForStarted(5000)) {
            return false;
        }
        // The source needs a moment before its first samples come through.
        QProcess listen;
        listen.start("parec", {"--raw", "--latency-msec=20", "--device=tarvel_mic"});
        const bool heard = listen.waitForReadyRead(10000);
        listen.kill();
        listen.waitForFinished(3000);
        return heard;
    }

    void play(const QString& wav) { m_tone.start("paplay", {"--device=tarvel_sink", wav}); }

private:
    QString m_dir;
    QProcess m_server;
    QProcess m_quiet;
    QProcess m_tone;
};

// A 440 Hz tone at half scale, 5 seconds long.
QString writeTone(const QString& path) {
    const int rate = 44100;
    QByteArray pcm;
    for (int i = 0; i < rate * 5; ++i) {
        const auto v = qint16(16384 * std::sin(2 * M_PI * 440 * i / rate));
        char b[2];
        qToLittleEndian(v, b);
        pcm.append(b, 2);
    }
    QByteArray wav("RIFF");
    const auto put32 = [&](quint32 x) {
        char b[4];
        qToLittleEndian(x, b);
        wav.append(b, 4);
    };
    const auto put16 = [&](quint16 x) {
        char b[2];
        qToLittleEndian(x, b);
        wav.append(b, 2);
    };
    put32(36 + pcm.size());
    wav.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(1);
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    wav.append("data");
    put32(pcm.size());
    wav.append(pcm);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(wav);
    return path;
}

// The client side of the private server: no autospawned server of its own.
void pointClientAt(const QTemporaryDir& scratch, const QString& socket) {
    QFile conf(scratch.filePath("client.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("autospawn = no\n");
    conf.close();
    qputenv("PULSE_CLIENTCONFIG", conf.fileName().toUtf8());
    qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
}

// Each test needs a process of its own, as ctest runs them: Qt's sound engine connects once per
// process and never again after that first attempt failed.
TEST(RecorderSoundServer, NoServerNoTake) {
    QTemporaryDir scratch;
    pointClientAt(scratch, scratch.filePath("nobody-listens"));
    AudioRecorder recorder(std::make_unique<QtAudioInput>(), {}, [&] { return scratch.path(); });
    try {
        recorder.start();
        ADD_FAILURE() << "recorded without a sound server";
    } catch (const TarvelError& e) {
        EXPECT_TRUE(e.kind() == TarvelError::Kind::noInputDevice ||
                    e.kind() == TarvelError::Kind::recorderFailed);
    }
    EXPECT_EQ(QDir(scratch.path()).entryList({"*.wav"}, QDir::Files), QStringList());
}

TEST(RecorderSoundServer, RecordsWhatTheMicrophoneHears) {
    if (QStandardPaths::findExecutable("pulseaudio").isEmpty()) {
        GTEST_SKIP() << "no PulseAudio here";
    }
    QTemporaryDir scratch;
    const QString tmp = scratch.filePath("tmp");
    QDir().mkpath(tmp);
    SoundServer server(scratch.path());
    pointClientAt(scratch, server.socket());

    // Made before the server is up, as at log-in: the devices are asked for only at start.
    AudioRecorder recorder(std::make_unique<QtAudioInput>(), {}, [&] { return tmp; });
    ASSERT_TRUE(server.start());
    server.play(writeTone(scratch.filePath("tone.wav")));
    QTest::qWait(300);
    for (int take = 0; take < 2; ++take) {
        SCOPED_TRACE(take);
        ASSERT_NO_THROW(recorder.start());
        double loudest = -160;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 700) {
            QTest::qWait(50);
            EXPECT_TRUE(recorder.isRecording());
            recorder.updateMeters();
            loudest = std::max(loudest, recorder.averagePower(0));
        }
        const std::optional<QString> file = recorder.stop();
        ASSERT_TRUE(file);
        EXPECT_FALSE(recorder.isRecording());

        QFile in(*file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray wav = in.readAll();
        const quint32 dataBytes = qFromLittleEndian<quint32>(wav.constData() + 40);
        EXPECT_EQ(qsizetype(dataBytes), wav.size() - 44);
        EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 16000u);
        // 0.7 s of 16 kHz mono 16-bit audio is 22,400 bytes.
        EXPECT_GT(dataBytes, 15000u);
        EXPECT_LT(dataBytes, 30000u);
        // A half-scale sine has a power of -9 dB.
        EXPECT_GT(loudest, -20) << "the meter did not hear the tone";
        EXPECT_LE(loudest, 0);
        QFile::remove(*file);
    }
}

// The microphone is there while the server offers an input device: the virtual source going
// and coming back is seen within the second the watch takes (the monitor of the sink left
// behind is no input), and the watch runs only while someone listens.
TEST(RecorderSoundServer, TheMicrophoneFollowsTheServersInputDevices) {
    if (QStandardPaths::findExecutable("pulseaudio").isEmpty()) {
        GTEST_SKIP() << "no PulseAudio here";
    }
    QTemporaryDir scratch;
    SoundServer server(scratch.path());
    pointClientAt(scratch, server.socket());
    ASSERT_TRUE(server.start());

    SoundServerMicrophone microphone;
    EXPECT_FALSE(microphone.watching());
    ASSERT_TRUE(QTest::qWaitFor([&] { return microphone.isAuthorized(); }, 5000));
    auto listener = std::make_unique<QObject>();
    int changes = 0;
    QObject::connect(&microphone, &SoundServerMicrophone::availabilityChanged, listener.get(),
                     [&] { ++changes; });
    EXPECT_TRUE(microphone.watching());

    const auto virtualSource = [] {
        QProcess list;
        list.start("pactl", {"list", "short", "modules"});
        list.waitForFinished(5000);
        for (const QString& line : QString::fromUtf8(list.readAllStandardOutput()).split('\n')) {
            if (line.contains("module-virtual-source")) {
                return line.section('\t', 0, 0);
            }
        }
        return QString();
    };
    const QString module = virtualSource();
    ASSERT_FALSE(module.isEmpty());
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(QProcess::execute("pactl", {"unload-module", module}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 3000));
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_FALSE(microphone.isAuthorized());

    clock.restart();
    ASSERT_EQ(QProcess::execute("pactl", {"load-module", "module-virtual-source",
                                          "source_name=tarvel_mic", "master=tarvel_sink.monitor"}),
              0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 2; }, 3000));
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(microphone.isAuthorized());

    listener.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !microphone.watching(); }, 3000))
        << "the watch outlived its last listener";
}

}  // namespace
