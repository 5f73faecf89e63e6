// The whole road of a dictation on a real (virtual) desktop: the program as its own process, keys
// pressed through XTest, speech played into the microphone, Groq played by an in-process fake
// server, and a target window of our own that must receive the paste and nothing else.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUuid>
#include <optional>

#include "DesktopHarness.h"
#include "FakeServer.h"
#include "QtPrinters.h"

namespace {

const QString kTranscript = QStringLiteral("Hello from the speech test.");
const QString kEarlierClipboard = QStringLiteral("what the user had copied before");

QString env(const char* name) {
    return qEnvironmentVariable(name);
}

class Dictation : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new FakeServer(FakeServer::Scheme::Http);
        server->setReply(
            "POST", "/openai/v1/audio/transcriptions",
            FakeServer::Reply::json(
                200,
                QJsonDocument(QJsonObject{{"text", kTranscript}}).toJson(QJsonDocument::Compact)));
        server->setReply("GET", "/openai/v1/models",
                         FakeServer::Reply::json(200, R"({"data":[{"id":"whisper-large-v3"}]})"));
        target = new e2e::Target;
        program = new e2e::Program(
            env("E2E_BINARY"), env("E2E_TMP"),
            {QStringLiteral("TARVEL_GROQ_API_BASE=") + server->base() + "/openai/v1",
             QStringLiteral("QT_LOGGING_RULES=tarvel.*.debug=true")});
        ASSERT_TRUE(program->start());
        ASSERT_TRUE(program->waitUntilReady()) << program->output().toStdString();
    }
    static void TearDownTestSuite() {
        delete program;
        delete target;
        delete server;
    }

    void SetUp() override {
        ASSERT_TRUE(target->focus());
        target->clear();
        target->presses.clear();
        target->focusLosses = 0;
        server->clearRequests();
    }

    void TearDown() override {
        if (HasFailure()) {
            std::cerr << "--- program output ---\n" << program->output().toStdString() << "\n";
        }
        // Leave no recording running for the next case.
        if (!e2e::recordings(env("E2E_TMP")).isEmpty()) {
            e2e::chord({"Escape"});
            e2e::waitFor([] { return e2e::recordings(env("E2E_TMP")).isEmpty(); }, 3000);
        }
    }

    static void pressShortcut() { e2e::chord({"Super_L", "space"}); }
    static QStringList wavs() { return e2e::recordings(env("E2E_TMP")); }
    static bool overlayShown() { return e2e::windowVisible("Dovrane Tarvel overlay"); }
    void expectTargetKeptFocus() {
        EXPECT_EQ(e2e::focusedWindow(), target->xid());
        EXPECT_EQ(target->focusLosses, 0);
    }

    static inline FakeServer* server = nullptr;
    static inline e2e::Target* target = nullptr;
    static inline e2e::Program* program = nullptr;
};

TEST_F(Dictation, SpeechIsTranscribedAndPastedIntoTheFocusedWindow) {
    QGuiApplication::clipboard()->setText(kEarlierClipboard);
    const QString historyFile = env("XDG_DATA_HOME") + "/Dovrane Tarvel/history.json";

    pressShortcut();
    ASSERT_TRUE(e2e::waitFor([] { return wavs().size() == 1; }, 3000)) << "no recording started";
    EXPECT_TRUE(e2e::waitFor(overlayShown, 2000)) << "overlay not shown while recording";
    EXPECT_TRUE(target->nonModifierPresses().isEmpty()) << "the shortcut reached the target";
    expectTargetKeptFocus();

    ASSERT_TRUE(e2e::playIntoSink(env("E2E_SPEECH_WAV"), env("E2E_SINK")));
    expectTargetKeptFocus();
    pressShortcut();

    ASSERT_TRUE(e2e::waitFor(
        [] { return server->count("POST", "/openai/v1/audio/transcriptions") == 1; }, 10000))
        << "no transcription request";
    const auto requests = server->requests();
    const auto upload = std::find_if(requests.begin(), requests.end(), [](const auto& r) {
        return r.path == "/openai/v1/audio/transcriptions";
    });
    ASSERT_NE(upload, requests.end());
    EXPECT_EQ(upload->header("Authorization"), "Bearer gsk_e2e_test_key");
    const auto wav =
        e2e::parseWav(e2e::multipartFile(upload->body, upload->header("Content-Type")));
    ASSERT_TRUE(wav.has_value()) << "the upload holds no WAV file";
    EXPECT_EQ(wav->sampleRate, 16000);
    EXPECT_EQ(wav->channels, 1);
    EXPECT_EQ(wav->bitsPerSample, 16);
    EXPECT_GT(wav->seconds(), 2.0);
    EXPECT_GT(wav->peakWindowDb(), -35.0) << "the upload holds no speech";

    EXPECT_TRUE(e2e::waitFor([&] { return target->toPlainText() == kTranscript; }, 5000))
        << "target holds: " << target->toPlainText().toStdString();
    const bool pastedByCtrlV = std::any_of(
        target->presses.begin(), target->presses.end(),
        [](auto k) { return k.key == Qt::Key_V && k.modifiers == Qt::ControlModifier; });
    EXPECT_TRUE(pastedByCtrlV);
    // Each look at the clipboard is a read of the program's contents, and the program rightly
    // waits for reads to end before it restores: look once, after the restore is due.
    e2e::waitFor([] { return false; }, 2000);
    const QString clipboard = QGuiApplication::clipboard()->text();
    EXPECT_EQ(clipboard, kEarlierClipboard) << "the earlier clipboard text did not come back";

    QFile file(historyFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << historyFile.toStdString();
    const QJsonArray records = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_FALSE(records.isEmpty());
    EXPECT_EQ(records[0].toObject()["text"].toString(), kTranscript);
    EXPECT_EQ(records[0].toObject()["providerRaw"].toString(), "groq");

    EXPECT_TRUE(e2e::waitFor([] { return wavs().isEmpty(); }, 2000)) << "recording left behind";
    EXPECT_TRUE(e2e::waitFor([] { return !overlayShown(); }, 4000)) << "overlay stayed up";
    expectTargetKeptFocus();
}

// Runs xclip on the clipboard with the given arguments and input; its output, none when it fails.
std::optional<QByteArray> xclip(QStringList args, const QByteArray& input = {}) {
    QProcess process;
    process.start(QStringLiteral("xclip"), QStringList{"-selection", "clipboard"} + args);
    if (!process.waitForStarted(5000)) {
        return std::nullopt;
    }
    process.write(input);
    process.closeWriteChannel();
    // Keep serving our own windows while it runs.
    e2e::waitFor([&] { return process.state() == QProcess::NotRunning; }, 5000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

TEST_F(Dictation, TheClipboardOfAProgramWithOnlyX11TextTargetsComesBack) {
    for (const char* offered : {"UTF8_STRING", "STRING"}) {
        SCOPED_TRACE(offered);
        target->clear();
        // xclip stays in the background as the owner until another client takes the clipboard.
        ASSERT_TRUE(xclip({"-t", offered, "-i"}, "ORIGINAL"));
        ASSERT_EQ(xclip({"-o", "-t", "TARGETS"}), QByteArray("TARGETS\n") + offered + '\n')
            << "the owner offers another target: the case proves nothing";

        pressShortcut();
        ASSERT_TRUE(e2e::waitFor([] { return wavs().size() == 1; }, 3000)) << "no recording";
        ASSERT_TRUE(e2e::playIntoSink(env("E2E_SPEECH_WAV"), env("E2E_SINK")));
        pressShortcut();
        ASSERT_TRUE(e2e::waitFor([] { return target->toPlainText() == kTranscript; }, 10000))
            << "target holds: " << target->toPlainText().toStdString();
        // Look once, after the restore is due: every look is a read the program waits out.
        e2e::waitFor([] { return false; }, 2000);
        EXPECT_EQ(xclip({"-o"}), QByteArray("ORIGINAL")) << "read by xclip";
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ORIGINAL"))
            << "read by a Qt program";
        EXPECT_TRUE(e2e::waitFor([] { return wavs().isEmpty(); }, 2000));
        EXPECT_TRUE(e2e::waitFor([] { return !overlayShown(); }, 4000));
    }
}

TEST_F(Dictation, EscapeCancelsARecordingAndNeverReachesTheTarget) {
    QByteArray idleIcon;
    ASSERT_TRUE(e2e::waitFor([&] { return !(idleIcon = e2e::trayIconPixels()).isEmpty(); }, 5000))
        << "no tray icon";
    pressShortcut();
    ASSERT_TRUE(e2e::waitFor([] { return wavs().size() == 1; }, 3000));
    EXPECT_TRUE(e2e::waitFor(
        [&] {
            const QByteArray icon = e2e::trayIconPixels();
            return !icon.isEmpty() && icon != idleIcon;
        },
        2000))
        << "the tray icon did not change for the recording";
    e2e::waitFor([] { return false; }, 300);
    e2e::chord({"Escape"});
    EXPECT_TRUE(e2e::waitFor([] { return wavs().isEmpty(); }, 2000)) << "not cancelled";
    EXPECT_TRUE(e2e::waitFor([] { return !overlayShown(); }, 2000));
    EXPECT_TRUE(e2e::waitFor([&] { return e2e::trayIconPixels() == idleIcon; }, 2000))
        << "the tray icon did not return to idle";
    e2e::waitFor([] { return false; }, 300);
    EXPECT_TRUE(target->nonModifierPresses().isEmpty());
    EXPECT_EQ(server->count("POST", "/openai/v1/audio/transcriptions"), 0);
    expectTargetKeptFocus();

    // While idle, Escape is the target's again.
    e2e::chord({"Escape"});
    EXPECT_TRUE(e2e::waitFor([] { return !target->nonModifierPresses().isEmpty(); }, 2000));
}

TEST_F(Dictation, ShiftEscapeReachesTheTargetAndKeepsRecording) {
    pressShortcut();
    ASSERT_TRUE(e2e::waitFor([] { return wavs().size() == 1; }, 3000));
    const QStringList before = wavs();
    e2e::chord({"Shift_L", "Escape"});
    ASSERT_TRUE(e2e::waitFor([] { return !target->nonModifierPresses().isEmpty(); }, 2000))
        << "Shift+Escape did not reach the target";
    const auto key = target->nonModifierPresses().first();
    EXPECT_EQ(key.key, Qt::Key_Escape);
    EXPECT_EQ(key.modifiers, Qt::ShiftModifier);
    EXPECT_EQ(wavs(), before) << "Shift+Escape cancelled the recording";
    expectTargetKeptFocus();
}

TEST_F(Dictation, HoldingTheShortcutForASecondTogglesOnce) {
    // The X server repeats a key held through XTest as it does a real one.
    e2e::keyDown("a");
    e2e::waitFor([] { return false; }, 1000);
    e2e::keyUp("a");
    e2e::waitFor([] { return false; }, 100);
    ASSERT_GT(target->nonModifierPresses().size(), 3) << "no auto-repeat: the case proves nothing";
    target->presses.clear();

    e2e::keyDown("Super_L");
    e2e::keyDown("space");
    // Sample the recording files while the key repeats: one take, and it keeps going.
    QSet<QString> seen;
    const qint64 end = e2e::now() + 1000;
    e2e::waitFor(
        [&] {
            for (const QString& name : wavs()) {
                seen.insert(name);
            }
            return e2e::now() >= end;
        },
        1500);
    e2e::keyUp("space");
    e2e::keyUp("Super_L");
    e2e::waitFor([] { return false; }, 500);
    EXPECT_EQ(seen.size(), 1) << "the held shortcut started more than one recording";
    EXPECT_EQ(wavs().size(), 1) << "the held shortcut stopped the recording again";
    EXPECT_TRUE(overlayShown());
    EXPECT_EQ(server->count("POST", "/openai/v1/audio/transcriptions"), 0);
    EXPECT_TRUE(target->nonModifierPresses().isEmpty());
}

// The state letter of a process (R, S, T, ...) as /proc shows it; '?' when it cannot be read.
char processState(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return '?';
    }
    const QByteArray line = stat.readAll();
    const qsizetype name = line.lastIndexOf(')');
    return name >= 0 && name + 2 < line.size() ? line.at(name + 2) : '?';
}

// Presses that arrive while the program cannot run (stopped here; a long freeze does the same)
// are handled one after the other, each by the state the one before left: the first press
// stops the take, the second press or Escape finds it on its way and changes nothing.
TEST_F(Dictation, PressesQueuedWhileTheProgramIsStoppedAreHandledInTurn) {
    QByteArray idleIcon;
    ASSERT_TRUE(e2e::waitFor([&] { return !(idleIcon = e2e::trayIconPixels()).isEmpty(); }, 5000))
        << "no tray icon";
    const qint64 pid = program->pid();
    const QStringList shortcut{"Super_L", "space"};
    for (int round = 0; round < 15; ++round) {
        const bool escape = round >= 10;
        SCOPED_TRACE((escape ? "press and Escape, round " : "double press, round ") +
                     std::to_string(round));
        const int sent = server->count("POST", "/openai/v1/audio/transcriptions");
        pressShortcut();
        // A take long enough to be sent.
        ASSERT_TRUE(e2e::waitFor(
            [] {
                const QStringList takes = wavs();
                return takes.size() == 1 &&
                       QFileInfo(QDir(env("E2E_TMP")).filePath(takes.first())).size() > 24000;
            },
            5000))
            << "no recording";
        ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);
        ASSERT_TRUE(e2e::waitFor([&] { return processState(pid) == 'T'; }, 2000));
        e2e::chord(shortcut);
        e2e::chord(escape ? QStringList{"Escape"} : shortcut);
        ASSERT_EQ(::kill(pid_t(pid), SIGCONT), 0);

        ASSERT_TRUE(e2e::waitFor(
            [&] { return target->toPlainText().count(kTranscript) == round + 1; }, 15000))
            << "target holds: " << target->toPlainText().toStdString();
        ASSERT_TRUE(e2e::waitFor(
            [&] { return wavs().isEmpty() && e2e::trayIconPixels() == idleIcon; }, 10000))
            << "not idle again";
        EXPECT_EQ(server->count("POST", "/openai/v1/audio/transcriptions"), sent + 1);
        ASSERT_EQ(program->process().state(), QProcess::Running);
    }

    // Then a dictation as ever.
    target->clear();
    pressShortcut();
    ASSERT_TRUE(e2e::waitFor([] { return wavs().size() == 1; }, 3000)) << "no recording";
    ASSERT_TRUE(e2e::playIntoSink(env("E2E_SPEECH_WAV"), env("E2E_SINK")));
    pressShortcut();
    EXPECT_TRUE(e2e::waitFor([&] { return target->toPlainText() == kTranscript; }, 10000))
        << "target holds: " << target->toPlainText().toStdString();
    EXPECT_TRUE(e2e::waitFor([] { return wavs().isEmpty(); }, 2000));
}

// A failure whose message is one word of a megabyte: the program answers the shortcut again at
// once (only what the overlay and the menu show of the message is laid out).
TEST_F(Dictation, AMegabyteErrorMessageLeavesTheShortcutAnswering) {
    const QByteArray word(1 << 20, 'x');
    server->enqueue("POST", "/openai/v1/audio/transcriptions",
                    FakeServer::Reply::json(500, R"({"error":{"message":")" + word + R"("}})"));
    pressShortcut();
    ASSERT_TRUE(e2e::waitFor(
        [] {
            const QStringList takes = wavs();
            return takes.size() == 1 &&
                   QFileInfo(QDir(env("E2E_TMP")).filePath(takes.first())).size() > 24000;
        },
        5000))
        << "no recording";
    pressShortcut();
    // The take's file goes when the failure has been shown.
    ASSERT_TRUE(e2e::waitFor(
        [] {
            return server->count("POST", "/openai/v1/audio/transcriptions") == 1 &&
                   wavs().isEmpty();
        },
        10000));
    const qint64 failed = e2e::now();
    pressShortcut();
    ASSERT_TRUE(e2e::waitFor([] { return wavs().size() == 1; }, 5000)) << "no new recording";
    const qint64 answeredMs = e2e::now() - failed;
    std::cout << "shortcut answered " << answeredMs << " ms after the failure\n";
    EXPECT_LT(answeredMs, 1000);
    EXPECT_TRUE(target->toPlainText().isEmpty());
    e2e::chord({"Escape"});
    EXPECT_TRUE(e2e::waitFor([] { return wavs().isEmpty(); }, 3000));
}

// Ending the program right after a paste, while the write of a large history may still run,
// leaves the new record on disk: SIGTERM is how a logout or a service manager ends it.
TEST(DictationAtTheEnd, SigtermRightAfterThePasteKeepsTheNewRecord) {
    const QString historyFile = env("XDG_DATA_HOME") + "/Dovrane Tarvel/history.json";
    const QString earlier = QStringLiteral("Words of an earlier dictation. ").repeated(330);
    QJsonArray seeded;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 2000; ++i) {
        seeded.append(QJsonObject{
            {"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {"date", now.addSecs(-60 * (i + 1)).toString(Qt::ISODate)},
            {"durationSeconds", 5},
            {"wordCount", 1650},
            {"text", earlier},
        });
    }
    QDir().mkpath(QFileInfo(historyFile).absolutePath());
    QFile seed(historyFile);
    ASSERT_TRUE(seed.open(QIODevice::WriteOnly | QIODevice::Truncate));
    seed.write(QJsonDocument(seeded).toJson());
    seed.close();

    FakeServer server(FakeServer::Scheme::Http);
    server.setReply(
        "POST", "/openai/v1/audio/transcriptions",
        FakeServer::Reply::json(
            200, QJsonDocument(QJsonObject{{"text", kTranscript}}).toJson(QJsonDocument::Compact)));
    server.setReply("GET", "/openai/v1/models",
                    FakeServer::Reply::json(200, R"({"data":[{"id":"whisper-large-v3"}]})"));
    e2e::Target target;
    e2e::Program program(env("E2E_BINARY"), env("E2E_TMP"),
                         {QStringLiteral("TARVEL_GROQ_API_BASE=") + server.base() + "/openai/v1"});
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitUntilReady()) << program.output().toStdString();
    ASSERT_TRUE(target.focus());

    e2e::chord({"Super_L", "space"});
    ASSERT_TRUE(e2e::waitFor([] { return e2e::recordings(env("E2E_TMP")).size() == 1; }, 3000));
    ASSERT_TRUE(e2e::playIntoSink(env("E2E_SPEECH_WAV"), env("E2E_SINK")));
    e2e::chord({"Super_L", "space"});
    ASSERT_TRUE(e2e::waitFor(
        [&] {
            return std::any_of(target.presses.begin(), target.presses.end(), [](auto k) {
                return k.key == Qt::Key_V && k.modifiers == Qt::ControlModifier;
            });
        },
        15000))
        << "no paste\n"
        << program.output().toStdString();
    ::kill(pid_t(program.pid()), SIGTERM);
    ASSERT_TRUE(program.process().waitForFinished(30000));
    EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit)
        << program.output().toStdString();

    QFile file(historyFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray records = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_EQ(records.size(), 2000);
    EXPECT_EQ(records[0].toObject()["text"].toString(), kTranscript);
    EXPECT_EQ(records[1].toObject()["text"].toString(), earlier);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
