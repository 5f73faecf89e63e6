#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTest>
#include <QTimeZone>
#include <chrono>
#include <functional>
#include <memory>

#include "FakeLabsAnswer.h"
#include "FakeMicrophone.h"
#include "FakeOverlay.h"
#include "FakeSoundPlayer.h"
#include "FakeTextInserter.h"
#include "FakeTranscriber.h"
#include "Gate.h"
#include "TestClock.h"
#include "TestEnvironment.h"
#include "engine/core/HotkeySpec.h"
#include "engine/dictation/TarvelController.h"
#include "engine/history/HistoryStore.h"
#include "engine/hotkey/HotkeyMonitor.h"
#include "engine/recording/AudioInput.h"
#include "engine/recording/AudioRecorder.h"

using namespace std::chrono_literals;

namespace {

constexpr qint64 kSpace = 49;
constexpr qint64 kEscape = 53;

// An input that, like the sound server's, runs a nested event loop while it starts or stops:
// whatever input was queued meanwhile is delivered inside that call.
class NestedLoopInput : public AudioInput {
public:
    bool loopInStart = false;
    bool loopInStop = false;
    std::function<void()> duringLoop;  // what else the nested loop delivers
    int starts = 0;
    int stops = 0;
    bool active = false;

    bool hasDevice() override { return true; }
    bool start(QIODevice* sink) override {
        ++starts;
        // More than the smallest take the controller keeps.
        sink->write(QByteArray(32000, '\x01'));
        if (loopInStart) {
            spin();
        }
        active = true;
        return true;
    }
    void stop() override {
        ++stops;
        if (loopInStop) {
            spin();
        }
        active = false;
    }
    bool isActive() const override { return active; }

private:
    void spin() {
        if (duringLoop) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), duringLoop,
                                      Qt::QueuedConnection);
        }
        QEventLoop loop;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        loop.exec();
    }
};

// Key grabs that hand each event to the monitor as the display would.
class HandOverGrabs : public KeyGrabs {
public:
    explicit HandOverGrabs(Handler* handler) : m_handler(handler) {}
    void setHandler(Handler handler) override { *m_handler = std::move(handler); }
    bool grab(const KeyCombo&) override { return true; }
    void ungrab(const KeyCombo&) override {}

private:
    Handler* m_handler;
};

// The controller over the real recorder and shortcut monitor; the audio input, the services and
// the desktop are fakes.
struct Desk {
    Desk() {
        env.settings->setValue(QStringLiteral("provider"), QStringLiteral("groq"));
        env.settings->setValue(QStringLiteral("cleanupEnabled"), false);
        env.settings->setValue(QStringLiteral("soundsEnabled"), true);
        auto owned = std::make_unique<NestedLoopInput>();
        input = owned.get();
        const QString folder = env.dir.path();
        recorder = std::make_unique<AudioRecorder>(
            std::move(owned), [](const QString&) { return std::optional<qint64>(); },
            [folder] { return folder; });
        time.monotonic = [this] { return clock; };
        history = std::make_unique<HistoryStore>(env.dir.filePath(QStringLiteral("history.json")),
                                                 &time, QTimeZone::utc());
        TarvelController::Timing timing;
        timing.clock = &time;
        controller = std::make_unique<TarvelController>(
            TarvelController::Dependencies{recorder.get(), &overlay, &inserter, &transcriber, &labs,
                                           &microphone, &sounds, &hotkeys, history.get()},
            timing);
        controller->start();
    }
    ~Desk() { history->flush(); }

    // Key events as the display delivers them; the monitor queues what they ask for.
    void key(qint64 keyCode, quint64 flags) {
        handler(KeyEvent{keyCode, flags, true, false});
        handler(KeyEvent{keyCode, flags, false, false});
    }
    void shortcut() { key(kSpace, HotkeySpec::kFunctionFlag); }
    void escape() { key(kEscape, 0); }

    QStringList takesLeft() const {
        return QDir(env.dir.path()).entryList({QStringLiteral("dovranetarvel-*")}, QDir::Files);
    }

    TestEnvironment env;
    NestedLoopInput* input = nullptr;
    std::unique_ptr<AudioRecorder> recorder;
    KeyGrabs::Handler handler;
    HotkeyMonitor::Factory hotkeys{[this] { return std::make_unique<HandOverGrabs>(&handler); }};
    FakeOverlay overlay;
    FakeTextInserter inserter;
    FakeTranscriber transcriber;
    FakeLabsAnswer labs;
    FakeMicrophone microphone;
    FakeSoundPlayer sounds;
    std::chrono::nanoseconds clock = 1000s;
    TestClock time;
    std::unique_ptr<HistoryStore> history;
    std::unique_ptr<TarvelController> controller;
};

}  // namespace

// Input queued while the program was busy reaches the controller inside the audio input's own
// nested event loop. It must wait for the change under way and then be judged by the state that
// change left.
TEST(PressDuringTransition, WaitsForTheChangeUnderWay) {
    enum class Key { shortcut, escape };
    const struct {
        const char* name;
        bool loopInStart;  // else in stop
        bool recordingFirst;
        QList<Key> queued;
        int inputStarts;
        int inputStops;
        QStringList pasted;
        QStringList sounds;
    } cases[] = {
        // The second press finds the take stopped and its text on the way: ignored.
        {"two presses while recording",
         false,
         true,
         {Key::shortcut, Key::shortcut},
         1,
         1,
         {"hello there"},
         {"Pop", "Tink"}},
        // Escape comes after the take was stopped: nothing to cancel any more.
        {"press and Escape while recording",
         false,
         true,
         {Key::shortcut, Key::escape},
         1,
         1,
         {"hello there"},
         {"Pop", "Tink"}},
        // The second press finds the take just begun and stops it: too short to keep.
        {"two presses while idle", true, false, {Key::shortcut, Key::shortcut}, 1, 1, {}, {"Pop"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk;
        if (c.recordingFirst) {
            desk.shortcut();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return desk.controller->state() == TarvelState::recording; }));
            desk.clock += 2s;
        }
        desk.input->loopInStart = c.loopInStart;
        desk.input->loopInStop = !c.loopInStart;

        // The transcription takes its time, as a real one does.
        Gate transcription;
        desk.transcriber.transcribeGate = &transcription;
        for (const Key key : c.queued) {
            key == Key::shortcut ? desk.shortcut() : desk.escape();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return desk.input->stops == c.inputStops; }));
        // Nothing else is still waiting to run.
        QCoreApplication::processEvents();
        EXPECT_EQ(desk.controller->state(),
                  c.pasted.isEmpty() ? TarvelState::idle : TarvelState::processing);
        EXPECT_EQ(desk.input->starts, c.inputStarts);
        EXPECT_EQ(desk.input->stops, c.inputStops);
        transcription.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return desk.controller->state() == TarvelState::idle; }));
        EXPECT_EQ(desk.inserter.texts, c.pasted);
        EXPECT_EQ(desk.history->records().size(), c.pasted.size());
        EXPECT_EQ(desk.sounds.played, c.sounds);
        EXPECT_TRUE(desk.takesLeft().isEmpty()) << desk.takesLeft().join(u' ').toStdString();

        // The next dictation runs as ever.
        desk.input->loopInStart = desk.input->loopInStop = true;
        desk.shortcut();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return desk.controller->state() == TarvelState::recording; }));
        desk.clock += 2s;
        desk.shortcut();
        ASSERT_TRUE(QTest::qWaitFor([&] { return desk.inserter.texts.size() > c.pasted.size(); }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return desk.controller->state() == TarvelState::idle; }));
    }
}

// A shortcut changed in the settings while a take stops: the new monitor is made once the take
// has stopped, and lets Escape through again.
TEST(PressDuringTransition, ANewShortcutWaitsForTheChangeToo) {
    Desk desk;
    Gate transcription;
    desk.transcriber.transcribeGate = &transcription;
    desk.shortcut();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return desk.controller->state() == TarvelState::recording; }));
    ASSERT_TRUE(desk.controller->hotkey()->interceptEscape());
    desk.clock += 2s;
    desk.input->loopInStop = true;
    desk.input->duringLoop = [&] {
        desk.controller->updateHotkey(HotkeySpec{2, false, true, false, false, true});
    };
    desk.shortcut();
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk.input->stops == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(desk.controller->state(), TarvelState::processing);
    ASSERT_NE(desk.controller->hotkey(), nullptr);
    EXPECT_FALSE(desk.controller->hotkey()->interceptEscape());
    transcription.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk.controller->state() == TarvelState::idle; }));
    EXPECT_FALSE(desk.controller->hotkey()->interceptEscape());
}
