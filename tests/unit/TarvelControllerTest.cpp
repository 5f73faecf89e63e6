#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "FakeAudioRecorder.h"
#include "FakeHotkeyMonitor.h"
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
#include "engine/core/TarvelError.h"
#include "engine/dictation/TarvelController.h"
#include "engine/history/HistoryStore.h"
#include "unit/DictationJson.h"

using namespace std::chrono_literals;

namespace {

const QString kSignedOut = QStringLiteral("Signed out. Sign in again in Settings.");
const QString kNotPasted = QStringLiteral("Copied to clipboard. Press Ctrl+V to paste it.");

// Everything a controller drives, as fakes, over a fresh settings file and history.
struct Rig {
    explicit Rig(TarvelController::Timing timing = TarvelController::Timing(),
                 const QByteArray& historyFile = {}) {
        settings().setValue(QStringLiteral("provider"), QStringLiteral("groq"));
        settings().setValue(QStringLiteral("soundsEnabled"), true);
        settings().setValue(QStringLiteral("cleanupEnabled"), false);
        settings().setValue(QStringLiteral("transcriptionModel"),
                            QStringLiteral("whisper-large-v3-turbo"));
        settings().setValue(QStringLiteral("chatModel"), QStringLiteral("openai/gpt-oss-120b"));
        const QString historyPath = env.dir.filePath(QStringLiteral("data/history.json"));
        if (!historyFile.isEmpty()) {
            QDir().mkpath(env.dir.filePath(QStringLiteral("data")));
            QFile file(historyPath);
            file.open(QIODevice::WriteOnly);
            file.write(historyFile);
        }
        time.wall = [this] { return wall; };
        time.monotonic = [this] { return clock; };
        history = std::make_unique<HistoryStore>(historyPath, &time, QTimeZone::utc());
        recorder.journal = overlay.journal = sounds.journal = transcriber.journal = &journal;
        timing.clock = &time;
        controller = std::make_unique<TarvelController>(
            TarvelController::Dependencies{&recorder, &overlay, &inserter, &transcriber, &labs,
                                           &microphone, &sounds, &hotkeys, history.get()},
            timing);
        controller->start();
    }

    Settings& settings() { return *env.settings; }
    TarvelController& c() { return *controller; }
    TarvelState state() const { return controller->state(); }
    std::shared_ptr<FakeHotkeyRecord> monitor() const { return hotkeys.last(); }

    void advance(std::chrono::nanoseconds by) { clock += by; }
    void record(std::chrono::nanoseconds length = 2s) {
        controller->beginRecording();
        advance(length);
    }
    void dictate(std::chrono::nanoseconds length = 2s) {
        record(length);
        controller->finishRecording(false);
    }
    // The shortcut and Escape as the monitor's posted callbacks deliver them.
    void pressShortcut() {
        monitor()->onTrigger();
        QCoreApplication::processEvents();
    }
    void pressEscape() {
        monitor()->onCancel();
        QCoreApplication::processEvents();
    }
    void waitForIdle() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return state() == TarvelState::idle; }));
    }
    QStringList lastTwoOverlayCalls() const {
        return overlay.showsAndHides().mid(overlay.showsAndHides().size() - 2);
    }

    TestEnvironment env;
    QStringList journal;
    FakeAudioRecorder recorder{env.dir.path()};
    FakeOverlay overlay;
    FakeTextInserter inserter;
    FakeTranscriber transcriber;
    FakeLabsAnswer labs;
    FakeMicrophone microphone;
    FakeSoundPlayer sounds;
    FakeHotkeyMonitorFactory hotkeys;
    std::chrono::nanoseconds clock = 1000s;
    QDateTime wall{QDate(2024, 5, 6), QTime(12, 0), QTimeZone::utc()};
    TestClock time;
    std::unique_ptr<HistoryStore> history;
    std::unique_ptr<TarvelController> controller;
};

template <typename E>
std::exception_ptr error(E e) {
    return std::make_exception_ptr(std::move(e));
}

QString repeat(const QString& piece, int times) {
    QString out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

}  // namespace

TEST(TarvelController, EveryInputInEveryState) {
    // The shortcut comes through the monitor's callback, the menu's toggle straight to toggle().
    enum class Input { shortcut, menuToggle, escape, capture, signedOut };
    const struct {
        TarvelState from;
        Input input;
        TarvelState to;
        QStringList newSounds;
        bool captureDelivered;
    } cases[] = {
        {TarvelState::idle, Input::shortcut, TarvelState::recording, {"Pop"}, false},
        {TarvelState::recording, Input::shortcut, TarvelState::processing, {"Tink"}, false},
        {TarvelState::processing, Input::shortcut, TarvelState::processing, {}, false},
        {TarvelState::idle, Input::menuToggle, TarvelState::recording, {"Pop"}, false},
        {TarvelState::recording, Input::menuToggle, TarvelState::processing, {"Tink"}, false},
        {TarvelState::processing, Input::menuToggle, TarvelState::processing, {}, false},
        {TarvelState::idle, Input::escape, TarvelState::idle, {}, false},
        {TarvelState::recording, Input::escape, TarvelState::idle, {"Funk"}, false},
        {TarvelState::processing, Input::escape, TarvelState::processing, {}, false},
        {TarvelState::idle, Input::capture, TarvelState::recording, {"Pop"}, true},
        {TarvelState::recording, Input::capture, TarvelState::recording, {}, false},
        {TarvelState::processing, Input::capture, TarvelState::processing, {}, false},
        {TarvelState::idle, Input::signedOut, TarvelState::idle, {}, false},
        {TarvelState::recording, Input::signedOut, TarvelState::recording, {}, false},
        {TarvelState::processing, Input::signedOut, TarvelState::processing, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("from %1, input %2")
                         .arg(FakeOverlay::name(c.from))
                         .arg(int(c.input))
                         .toStdString());
        Rig rig;
        Gate gate;
        rig.transcriber.transcribeGate = &gate;
        if (c.from != TarvelState::idle) {
            rig.record();
        }
        if (c.from == TarvelState::processing) {
            rig.c().finishRecording(false);
        }
        ASSERT_EQ(rig.state(), c.from);
        EXPECT_EQ(rig.monitor()->interceptEscape, c.from == TarvelState::recording);
        const QStringList soundsBefore = rig.sounds.played;
        const int startsBefore = rig.recorder.starts;
        const QStringList overlayBefore = rig.overlay.calls;
        QStringList captured;

        switch (c.input) {
            case Input::shortcut:
                rig.pressShortcut();
                break;
            case Input::menuToggle:
                rig.c().toggle();
                break;
            case Input::escape:
                rig.pressEscape();
                break;
            case Input::capture:
                rig.c().captureNextTranscript([&](const QString& text) { captured << text; });
                break;
            case Input::signedOut:
                rig.c().reportSignedOut();
                break;
        }

        EXPECT_EQ(rig.state(), c.to);
        EXPECT_EQ(rig.sounds.played.mid(soundsBefore.size()), c.newSounds);
        EXPECT_EQ(rig.recorder.starts - startsBefore,
                  c.to == TarvelState::recording && c.from == TarvelState::idle ? 1 : 0);
        if (c.input == Input::signedOut) {
            EXPECT_EQ(rig.c().lastError(), kSignedOut);
            const QStringList added = rig.overlay.calls.mid(overlayBefore.size());
            if (c.from == TarvelState::recording) {
                EXPECT_TRUE(added.isEmpty());
            } else {
                EXPECT_EQ(added,
                          (QStringList{"show(idle," + kSignedOut + ",failure)", "hide(3.5)"}));
            }
        }

        // Let whatever runs come to its end: the loop is idle again and no take is left.
        if (rig.state() == TarvelState::recording) {
            rig.advance(2s);
            rig.c().finishRecording(false);
        }
        gate.open();
        rig.waitForIdle();
        EXPECT_FALSE(rig.recorder.anyFileLeft());
        EXPECT_FALSE(rig.monitor()->interceptEscape);
        EXPECT_EQ(captured.size(), c.captureDelivered ? 1 : 0);
    }
}

TEST(TarvelController, BeginAndAcceptCallTheOverlayBeforeTheirSounds) {
    Rig rig;
    rig.c().beginRecording();
    EXPECT_EQ(rig.journal, (QStringList{"recorder start", "show(recording,-,success)", "reset",
                                        "warmUp", "sound Pop"}));
    rig.journal.clear();
    Gate gate;
    rig.transcriber.transcribeGate = &gate;
    rig.advance(2s);
    rig.c().finishRecording(false);
    EXPECT_EQ(rig.journal,
              (QStringList{"reset", "recorder stop", "show(processing,-,success)", "sound Tink"}));
    gate.open();
    rig.waitForIdle();
}

TEST(TarvelController, CleanDictationIsStoredThenPastedWhileStillProcessing) {
    Rig rig;
    rig.transcriber.transcript = QStringLiteral("  hello there\n");
    rig.transcriber.duringTranscribe = [&] { rig.advance(1234500us); };
    std::optional<TarvelState> stateDuringPaste;
    std::optional<qsizetype> recordsDuringPaste;
    rig.inserter.onInsert = [&] {
        stateDuringPaste = rig.state();
        recordsDuringPaste = rig.history->records().size();
    };
    QSignalSpy historySpy(rig.controller.get(), &TarvelController::historyChanged);

    rig.pressShortcut();
    // The wall clock jumps back an hour during the take; the duration must not notice.
    rig.wall = rig.wall.addSecs(-3600);
    rig.advance(2500ms);
    rig.pressShortcut();

    EXPECT_EQ(rig.state(), TarvelState::idle);
    EXPECT_EQ(stateDuringPaste, TarvelState::processing);
    EXPECT_EQ(recordsDuringPaste, 1);
    EXPECT_EQ(rig.inserter.texts, QStringList{QStringLiteral("hello there")});
    EXPECT_EQ(rig.transcriber.fileExisted, QList<bool>{true});
    EXPECT_FALSE(rig.recorder.anyFileLeft());
    EXPECT_EQ(rig.sounds.played, (QStringList{"Pop", "Tink"}));
    EXPECT_EQ(rig.overlay.showsAndHides(),
              (QStringList{"show(recording,-,success)", "show(processing,-,success)",
                           "show(idle,-,success)", "hide(0.9)"}));
    EXPECT_EQ(rig.c().lastTranscript(), QStringLiteral("hello there"));
    EXPECT_FALSE(rig.c().lastError());
    EXPECT_EQ(rig.c().history(), QStringList{QStringLiteral("hello there")});
    EXPECT_EQ(historySpy.count(), 1);
    EXPECT_TRUE(rig.transcriber.cleaned.isEmpty());

    ASSERT_EQ(rig.history->records().size(), 1);
    const Dictation& r = rig.history->records().first();
    EXPECT_DOUBLE_EQ(r.durationSeconds, 2.5);
    EXPECT_EQ(r.date, rig.wall);
    EXPECT_EQ(r.wordCount, 2);
    EXPECT_EQ(r.text, QStringLiteral("hello there"));
    EXPECT_FALSE(r.rawText);
    EXPECT_EQ(r.transcribeMs, 1235);  // 1234.5 ms rounds away from zero
    EXPECT_FALSE(r.cleanupMs);
    EXPECT_EQ(r.audioBytes, 32000);
    EXPECT_EQ(r.providerRaw, QStringLiteral("groq"));
    EXPECT_EQ(r.transcriptionModel, QStringLiteral("whisper-large-v3-turbo"));
    EXPECT_FALSE(r.chatModel);
    EXPECT_FALSE(r.id.isNull());

    // Sounds follow the setting.
    rig.settings().setValue(QStringLiteral("soundsEnabled"), false);
    rig.dictate();
    EXPECT_EQ(rig.sounds.played.size(), 2);
}

TEST(TarvelController, ThresholdsOfDurationAndFileSize) {
    const struct {
        std::chrono::nanoseconds length;
        qint64 bytes;
        bool producesFile;
        bool readable;
        std::optional<QString> failure;  // none: dropped silently or processed
        bool processed;
    } cases[] = {
        {400ms, 32000, true, true, std::nullopt, false},
        {400ms + 1ns, 32000, true, true, std::nullopt, true},
        {2s, 16000, true, true, QStringLiteral("Nothing heard"), false},
        {2s, 16001, true, true, std::nullopt, true},
        {2s, 32000, true, false, QStringLiteral("Nothing heard"), false},
        {2s, 32000, false, true, std::nullopt, false},
        {300ms, 100, true, true, std::nullopt, false},  // too short wins over too small
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.length.count()) + " ns, " + std::to_string(c.bytes) +
                     " bytes");
        Rig rig;
        rig.recorder.fileBytes = c.bytes;
        rig.recorder.producesFile = c.producesFile;
        rig.recorder.fileReadable = c.readable;
        rig.dictate(c.length);

        EXPECT_EQ(rig.state(), TarvelState::idle);
        EXPECT_FALSE(rig.recorder.anyFileLeft());
        EXPECT_EQ(rig.c().lastError(), c.failure);
        EXPECT_EQ(rig.transcriber.transcribed.size(), c.processed ? 1 : 0);
        EXPECT_EQ(rig.history->records().size(), c.processed ? 1 : 0);
        if (c.failure) {
            EXPECT_EQ(rig.sounds.played, (QStringList{"Pop", "Basso"}));
            EXPECT_EQ(rig.lastTwoOverlayCalls(),
                      (QStringList{"show(idle," + *c.failure + ",failure)", "hide(3.5)"}));
        } else if (!c.processed) {
            EXPECT_EQ(rig.sounds.played, QStringList{"Pop"});
            EXPECT_EQ(rig.overlay.showsAndHides(),
                      (QStringList{"show(recording,-,success)", "hide(0)"}));
        } else {
            EXPECT_DOUBLE_EQ(rig.history->records().first().durationSeconds,
                             std::chrono::duration<double>(c.length).count());
        }
    }
}

TEST(TarvelController, FailuresGoThroughOnePath) {
    const struct {
        const char* name;
        std::function<void(Rig&)> arrange;
        QString message;
        QStringList sounds;
    } cases[] = {
        {"microphone",
         [](Rig& r) { r.microphone.authorized = false; },
         QStringLiteral("No microphone found. Check your desktop's sound settings."),
         {"Basso"}},
        {"no device",
         [](Rig& r) { r.recorder.startError = error(TarvelError::noInputDevice()); },
         QStringLiteral("No microphone found"),
         {"Basso"}},
        {"busy",
         [](Rig& r) { r.recorder.startError = error(TarvelError::recorderFailed()); },
         QStringLiteral("Microphone is busy or unavailable"),
         {"Basso"}},
        {"disk",
         [](Rig& r) { r.recorder.startError = error(TarvelError::lowDiskSpace()); },
         QStringLiteral("Not enough disk space to record. Free up 50 MB and try again"),
         {"Basso"}},
        {"other start error",
         [](Rig& r) { r.recorder.startError = error(std::runtime_error("device vanished")); },
         QStringLiteral("Couldn't start recording: device vanished"),
         {"Basso"}},
        {"transcription",
         [](Rig& r) {
             r.transcriber.transcribeError = error(
                 TarvelError::api(QStringLiteral("Groq: API key rejected. Check it in Settings.")));
         },
         QStringLiteral("Groq: API key rejected. Check it in Settings."),
         {"Pop", "Tink", "Basso"}},
        {"no key",
         [](Rig& r) { r.transcriber.transcribeError = error(TarvelError::noAPIKey()); },
         QStringLiteral("No Groq API key. Open Settings to add one."),
         {"Pop", "Tink", "Basso"}},
        {"transport",
         [](Rig& r) {
             r.transcriber.transcribeError =
                 error(PlatformError(QStringLiteral("Connection refused")));
         },
         QStringLiteral("Connection refused"),
         {"Pop", "Tink", "Basso"}},
        {"not a standard exception",
         [](Rig& r) { r.transcriber.transcribeError = std::make_exception_ptr(42); },
         QStringLiteral("Unknown error"),
         {"Pop", "Tink", "Basso"}},
        {"blank transcript",
         [](Rig& r) { r.transcriber.transcript = QStringLiteral(" \n\t\u2028 "); },
         QStringLiteral("Nothing heard"),
         {"Pop", "Tink", "Basso"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.arrange(rig);
        rig.c().beginRecording();
        rig.advance(2s);
        if (rig.state() == TarvelState::recording) {
            rig.c().finishRecording(false);
        }
        EXPECT_EQ(rig.state(), TarvelState::idle);
        EXPECT_EQ(rig.c().lastError(), c.message);
        EXPECT_EQ(rig.sounds.played, c.sounds);
        EXPECT_EQ(rig.lastTwoOverlayCalls(),
                  (QStringList{"show(idle," + c.message + ",failure)", "hide(3.5)"}));
        EXPECT_FALSE(rig.monitor()->interceptEscape);
        EXPECT_TRUE(rig.inserter.texts.isEmpty());
        EXPECT_TRUE(rig.history->records().isEmpty());
        EXPECT_FALSE(rig.recorder.anyFileLeft());
        EXPECT_EQ(rig.microphone.requests, rig.microphone.authorized ? 0 : 1);
    }
}

TEST(TarvelController, CleanupOutcomes) {
    const QString longWords = repeat(QStringLiteral("x"), 85) + QStringLiteral("    yyyyyy");
    const QString thumbs = QStringLiteral("\U0001F44D\U0001F3FD");
    const struct {
        const char* name;
        Provider provider;
        QString transcript;
        std::optional<QString> result;
        std::optional<QString> failure;
        QString text;
        std::optional<QString> rawText;
        std::optional<qint64> cleanupMs;
        std::optional<QString> chatModel;
        std::optional<QString> note;
    } cases[] = {
        {"cleaned",
         Provider::groq,
         "um so this is the text",
         "So this is the text.",
         {},
         "So this is the text.",
         "um so this is the text",
         300,
         "openai/gpt-oss-120b",
         {}},
        {"hosted has no chat model",
         Provider::dovraneTarvel,
         "um so this is the text",
         "  So this is the text.\n",
         {},
         "So this is the text.",
         "um so this is the text",
         300,
         {},
         {}},
        {"three words", Provider::groq, "one two three", {}, {}, "one two three", {}, {}, {}, {}},
        {"empty result keeps the transcript",
         Provider::groq,
         "four words right here",
         " \n ",
         {},
         "four words right here",
         {},
         300,
         "openai/gpt-oss-120b",
         {}},
        {"error with line breaks",
         Provider::groq,
         "four words right here",
         {},
         "Groq: bad\nthing\n",
         "four words right here",
         {},
         {},
         {},
         "Pasted raw transcript. Cleanup failed: Groq: bad thing"},
        {"empty error",
         Provider::groq,
         "four words right here",
         {},
         "",
         "four words right here",
         {},
         {},
         {},
         "Pasted raw transcript. Cleanup failed: unknown error"},
        {"padded error",
         Provider::groq,
         "four words right here",
         {},
         "\n  padded  \r\n",
         "four words right here",
         {},
         {},
         {},
         "Pasted raw transcript. Cleanup failed: padded"},
        {"90 characters",
         Provider::groq,
         "four words right here",
         {},
         repeat("z", 90),
         "four words right here",
         {},
         {},
         {},
         "Pasted raw transcript. Cleanup failed: " + repeat("z", 90)},
        {"95 characters",
         Provider::groq,
         "four words right here",
         {},
         longWords,
         "four words right here",
         {},
         {},
         {},
         "Pasted raw transcript. Cleanup failed: " + repeat("x", 85) + QStringLiteral("\u2026")},
        {"clusters, not code units",
         Provider::groq,
         "four words right here",
         {},
         repeat(thumbs, 91),
         "four words right here",
         {},
         {},
         {},
         "Pasted raw transcript. Cleanup failed: " + repeat(thumbs, 89) + QStringLiteral("\u2026")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.settings().setValue(QStringLiteral("provider"), rawValue(c.provider));
        rig.settings().setValue(QStringLiteral("cleanupEnabled"), true);
        rig.transcriber.transcript = c.transcript;
        rig.transcriber.cleanupResult = c.result;
        if (c.failure) {
            rig.transcriber.cleanupError = error(PlatformError(*c.failure));
        }
        rig.transcriber.duringCleanup = [&] { rig.advance(300ms); };
        rig.dictate();

        EXPECT_EQ(rig.transcriber.cleaned, QStringList{c.transcript});
        EXPECT_EQ(rig.inserter.texts, QStringList{c.text});
        ASSERT_EQ(rig.history->records().size(), 1);
        const Dictation& r = rig.history->records().first();
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.rawText, c.rawText);
        EXPECT_EQ(r.cleanupMs, c.cleanupMs);
        EXPECT_EQ(r.chatModel, c.chatModel);
        EXPECT_EQ(r.wordCount, Dictation::wordCountOf(c.text));
        EXPECT_EQ(rig.c().lastError(), c.note);
        if (c.note) {
            EXPECT_EQ(rig.lastTwoOverlayCalls(),
                      (QStringList{"show(idle," + *c.note + ",warning)", "hide(3.5)"}));
            EXPECT_EQ(rig.sounds.played, (QStringList{"Pop", "Tink"}));
        }
        EXPECT_FALSE(rig.recorder.anyFileLeft());
    }
}

TEST(TarvelController, AnswerModeOnTheHostedServiceOnly) {
    const struct {
        const char* name;
        Provider provider;
        bool enabled;
        LabsProvider chosen;  // the provider the Labs page shows
        QString language;
        bool cleanupFails;
        bool answerFails;
        bool asked;
        LabsProvider askedWith;
        QString text;
        std::optional<QString> note;
    } cases[] = {
        {"claude",
         Provider::dovraneTarvel,
         true,
         LabsProvider::claude,
         "",
         false,
         false,
         true,
         LabsProvider::claude,
         "the answer",
         {}},
        {"chatgpt",
         Provider::dovraneTarvel,
         true,
         LabsProvider::chatgpt,
         "de ",
         false,
         false,
         true,
         LabsProvider::chatgpt,
         "the answer",
         {}},
        {"own key",
         Provider::groq,
         true,
         LabsProvider::claude,
         "",
         false,
         false,
         false,
         LabsProvider::claude,
         "Cleaned words here.",
         {}},
        {"off",
         Provider::dovraneTarvel,
         false,
         LabsProvider::claude,
         "",
         false,
         false,
         false,
         LabsProvider::claude,
         "Cleaned words here.",
         {}},
        {"answer fails", Provider::dovraneTarvel, true, LabsProvider::claude, "", false, true, true,
         LabsProvider::claude, "Cleaned words here.",
         "Pasted transcript. Answer mode failed: Quota used up"},
        {"both fail: the answer note wins", Provider::dovraneTarvel, true, LabsProvider::claude, "",
         true, true, true, LabsProvider::claude, "raw words right here",
         "Pasted transcript. Answer mode failed: Quota used up"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.settings().setValue(QStringLiteral("provider"), rawValue(c.provider));
        rig.settings().setValue(QStringLiteral("cleanupEnabled"), true);
        rig.settings().setValue(QStringLiteral("language"), c.language);
        // The page's choice counts, not the setting (which may name a provider not offered).
        rig.labs.provider = c.chosen;
        rig.settings().setValue(QStringLiteral("labsProvider"), c.chosen == LabsProvider::claude
                                                                    ? QStringLiteral("chatgpt")
                                                                    : QStringLiteral("claude"));
        rig.transcriber.transcript = QStringLiteral("raw words right here");
        rig.transcriber.cleanupResult = QStringLiteral("Cleaned words here.");
        if (c.cleanupFails) {
            rig.transcriber.cleanupError = error(PlatformError(QStringLiteral("cleanup broke")));
        }
        rig.labs.enabled = c.enabled;
        if (c.answerFails) {
            rig.labs.error = error(std::runtime_error("Quota used up"));
        }
        rig.dictate();

        ASSERT_EQ(rig.labs.calls.size(), c.asked ? 1 : 0);
        if (c.asked) {
            const auto& call = rig.labs.calls.first();
            EXPECT_EQ(call.prompt, c.cleanupFails ? QStringLiteral("raw words right here")
                                                  : QStringLiteral("Cleaned words here."));
            EXPECT_EQ(call.provider, c.askedWith);
            EXPECT_EQ(call.mode, LabsMode::answer);
            EXPECT_EQ(call.language,
                      c.language.isEmpty() ? std::nullopt : std::optional<QString>(c.language));
            EXPECT_FALSE(call.context);
            EXPECT_TRUE(
                rig.overlay.calls.contains(QStringLiteral("show(idle,Answering\u2026,warning)")));
        }
        EXPECT_EQ(rig.inserter.texts, QStringList{c.text});
        EXPECT_EQ(rig.c().lastTranscript(), c.text);
        EXPECT_EQ(rig.c().lastError(), c.note);
        const Dictation& r = rig.history->records().first();
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.rawText, c.text == QLatin1String("raw words right here")
                                 ? std::nullopt
                                 : std::optional<QString>(QStringLiteral("raw words right here")));
    }
}

TEST(TarvelController, CaptureTakesTheTextInsteadOfHistoryAndPaste) {
    Rig rig;
    rig.settings().setValue(QStringLiteral("provider"), QStringLiteral("dovraneTarvel"));
    rig.labs.enabled = true;  // never applies to a capture
    QStringList captured;
    std::optional<TarvelState> stateInCallback;
    rig.c().captureNextTranscript([&](const QString& text) {
        captured << text;
        stateInCallback = rig.state();
    });
    EXPECT_EQ(rig.state(), TarvelState::recording);
    rig.advance(2s);
    rig.c().finishRecording(false);

    EXPECT_EQ(captured, QStringList{QStringLiteral("hello there")});
    EXPECT_EQ(stateInCallback, TarvelState::idle);
    EXPECT_EQ(rig.c().lastTranscript(), QStringLiteral("hello there"));
    EXPECT_TRUE(rig.history->records().isEmpty());
    EXPECT_TRUE(rig.inserter.texts.isEmpty());
    EXPECT_TRUE(rig.labs.calls.isEmpty());
    EXPECT_EQ(rig.lastTwoOverlayCalls(), (QStringList{"show(idle,-,success)", "hide(0.9)"}));
    EXPECT_FALSE(rig.recorder.anyFileLeft());

    // A cleanup failure still delivers the raw transcript and keeps the note.
    rig.settings().setValue(QStringLiteral("cleanupEnabled"), true);
    rig.transcriber.transcript = QStringLiteral("  raw words right here ");
    rig.transcriber.cleanupError = error(PlatformError(QStringLiteral("down")));
    rig.c().captureNextTranscript([&](const QString& text) { captured << text; });
    rig.advance(2s);
    rig.c().finishRecording(false);
    EXPECT_EQ(captured.last(), QStringLiteral("raw words right here"));
    EXPECT_EQ(rig.c().lastError(), QStringLiteral("Pasted raw transcript. Cleanup failed: down"));
    EXPECT_EQ(rig.lastTwoOverlayCalls(),
              (QStringList{"show(idle,Pasted raw transcript. Cleanup failed: down,warning)",
                           "hide(3.5)"}));
    EXPECT_TRUE(rig.history->records().isEmpty());
}

TEST(TarvelController, EveryTakeThatDeliversNoTextDropsAPendingCapture) {
    const struct {
        const char* name;
        std::function<void(Rig&)> firstTake;
    } cases[] = {
        {"too short",
         [](Rig& r) {
             r.advance(400ms);
             r.c().finishRecording(false);
         }},
        {"no file",
         [](Rig& r) {
             r.recorder.producesFile = false;
             r.advance(2s);
             r.c().finishRecording(false);
             r.recorder.producesFile = true;
         }},
        {"escape", [](Rig& r) { r.pressEscape(); }},
        {"nothing heard",
         [](Rig& r) {
             QFile(r.recorder.files.last()).resize(10);
             r.advance(2s);
             r.c().finishRecording(false);
         }},
        {"transcription fails",
         [](Rig& r) {
             r.transcriber.transcribeError = error(PlatformError(QStringLiteral("offline")));
             r.advance(2s);
             r.c().finishRecording(false);
             r.transcriber.transcribeError = nullptr;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        QStringList captured;
        rig.c().captureNextTranscript([&](const QString& text) { captured << text; });
        c.firstTake(rig);
        EXPECT_EQ(rig.state(), TarvelState::idle);
        EXPECT_TRUE(captured.isEmpty());

        // The next, ordinary dictation is pasted and stored, not swallowed by the capture.
        rig.dictate();
        EXPECT_TRUE(captured.isEmpty());
        EXPECT_EQ(rig.inserter.texts, QStringList{QStringLiteral("hello there")});
        EXPECT_EQ(rig.history->records().size(), 1);
        EXPECT_FALSE(rig.recorder.anyFileLeft());
    }

    // A recorder that cannot start drops the capture too.
    Rig rig;
    rig.recorder.startError = error(TarvelError::recorderFailed());
    bool called = false;
    rig.c().captureNextTranscript([&](const QString&) { called = true; });
    rig.recorder.startError = nullptr;
    rig.dictate();
    EXPECT_FALSE(called);
    EXPECT_EQ(rig.inserter.texts.size(), 1);
}

TEST(TarvelController, PasteImpossibleLeavesTheTextWithANotice) {
    Rig rig;
    rig.inserter.result = false;
    rig.settings().setValue(QStringLiteral("cleanupEnabled"), true);
    rig.transcriber.cleanupError = error(PlatformError(QStringLiteral("down")));
    rig.dictate();
    EXPECT_EQ(rig.state(), TarvelState::idle);
    EXPECT_EQ(rig.c().lastError(), kNotPasted);
    EXPECT_EQ(rig.overlay.showsAndHides().mid(2),
              (QStringList{"show(idle,Pasted raw transcript. Cleanup failed: down,warning)",
                           "hide(3.5)", "show(idle," + kNotPasted + ",warning)", "hide(3.5)"}));
    EXPECT_EQ(rig.history->records().size(), 1);
    EXPECT_EQ(rig.sounds.played, (QStringList{"Pop", "Tink"}));
}

TEST(TarvelController, ShortcutMonitorLifecycle) {
    Rig rig;
    ASSERT_EQ(rig.hotkeys.built.size(), 1);
    EXPECT_TRUE(rig.c().hotkeyActive());
    EXPECT_EQ(rig.monitor()->spec, HotkeySpec::defaultSpec());
    EXPECT_FALSE(rig.monitor()->interceptEscape);
    EXPECT_FALSE(rig.monitor()->suspended);
    rig.c().start();  // a running monitor is never replaced
    EXPECT_EQ(rig.hotkeys.built.size(), 1);

    // A new shortcut during a recording keeps Escape working for it.
    const HotkeySpec ctrlD{2, false, false, false, true, false};
    rig.record();
    const auto first = rig.monitor();
    rig.c().updateHotkey(ctrlD);
    EXPECT_EQ(rig.settings().string(QStringLiteral("hotkeySpec")), ctrlD.jsonString());
    EXPECT_EQ(first->stops, 1);
    EXPECT_TRUE(first->destroyed);
    ASSERT_EQ(rig.hotkeys.built.size(), 2);
    EXPECT_EQ(rig.monitor()->spec, ctrlD);
    EXPECT_TRUE(rig.monitor()->interceptEscape);
    EXPECT_TRUE(rig.c().hotkeyActive());
    rig.pressEscape();
    EXPECT_EQ(rig.state(), TarvelState::idle);
    EXPECT_EQ(rig.sounds.played.last(), QStringLiteral("Funk"));
    EXPECT_FALSE(rig.recorder.anyFileLeft());
    EXPECT_FALSE(rig.monitor()->interceptEscape);

    rig.c().updateHotkey(HotkeySpec::defaultSpec());
    EXPECT_FALSE(rig.monitor()->interceptEscape);

    // Lost permission drops it; a monitor that cannot start is not kept and is retried.
    rig.c().hotkeyPermissionLost();
    EXPECT_FALSE(rig.c().hotkeyActive());
    EXPECT_EQ(rig.c().hotkey(), nullptr);
    EXPECT_TRUE(rig.monitor()->destroyed);
    rig.hotkeys.startResult = false;
    rig.c().start();
    EXPECT_FALSE(rig.c().hotkeyActive());
    EXPECT_EQ(rig.c().hotkey(), nullptr);
    rig.c().updateHotkey(ctrlD);
    EXPECT_FALSE(rig.c().hotkeyActive());
    rig.hotkeys.startResult = true;
    const auto before = rig.hotkeys.built.size();
    rig.c().start();
    EXPECT_EQ(rig.hotkeys.built.size(), before + 1);
    EXPECT_TRUE(rig.c().hotkeyActive());
    EXPECT_EQ(rig.monitor()->spec, ctrlD);

    // Undecodable stored text becomes the default shortcut.
    rig.c().hotkeyPermissionLost();
    rig.settings().setValue(QStringLiteral("hotkeySpec"), QStringLiteral("{not json"));
    rig.c().start();
    EXPECT_EQ(rig.monitor()->spec, HotkeySpec::defaultSpec());
}

// A capture releases the shortcut; another program may grab it meanwhile. The controller must
// not go on reporting a shortcut it no longer holds, and a later start takes it back.
TEST(TarvelController, AShortcutLostDuringACaptureIsInactiveUntilRegrabbed) {
    Rig rig;
    QSignalSpy active(&rig.c(), &TarvelController::hotkeyActiveChanged);
    rig.c().setHotkeySuspended(true);
    EXPECT_TRUE(rig.c().hotkeyActive()) << "released on purpose, not lost";
    rig.c().setHotkeySuspended(false);
    EXPECT_TRUE(rig.c().hotkeyActive());
    EXPECT_EQ(active.count(), 0);

    rig.record();
    rig.c().setHotkeySuspended(true);
    const auto lost = rig.monitor();
    lost->heldElsewhere = true;
    rig.c().setHotkeySuspended(false);
    EXPECT_FALSE(rig.c().hotkeyActive());
    EXPECT_EQ(rig.c().hotkey(), nullptr);
    EXPECT_TRUE(lost->destroyed);
    ASSERT_EQ(active.count(), 1);
    EXPECT_EQ(active.at(0).at(0), QVariant(false));

    rig.hotkeys.startResult = false;  // still held by the other program
    rig.c().start();
    EXPECT_FALSE(rig.c().hotkeyActive());
    rig.hotkeys.startResult = true;
    rig.c().start();
    EXPECT_TRUE(rig.c().hotkeyActive());
    EXPECT_TRUE(rig.monitor()->interceptEscape) << "the recording still running keeps Escape";
    rig.pressEscape();
    EXPECT_EQ(rig.state(), TarvelState::idle);
}

TEST(TarvelController, HistoryFollowsTheStore) {
    QJsonArray array;
    const QDateTime base(QDate(2024, 5, 1), QTime(8, 0), QTimeZone::utc());
    for (int i = 0; i < 60; ++i) {
        Dictation r;
        r.id = QUuid::createUuid();
        r.date = base.addSecs(i * 60);
        r.durationSeconds = 1;
        r.wordCount = 1;
        r.text = QString::number(i);
        array.append(*dictationJson(r));
    }
    Rig rig(TarvelController::Timing(), QJsonDocument(array).toJson());
    ASSERT_EQ(rig.c().history().size(), 50);
    EXPECT_EQ(rig.c().history().first(), QStringLiteral("59"));
    EXPECT_EQ(rig.c().history().last(), QStringLiteral("10"));

    rig.dictate();
    EXPECT_EQ(rig.c().history().first(), QStringLiteral("hello there"));
    EXPECT_EQ(rig.c().history().size(), 50);

    rig.history->remove(rig.history->records().first());
    EXPECT_EQ(rig.c().history().first(), QStringLiteral("59"));
    rig.history->clear();
    EXPECT_TRUE(rig.c().history().isEmpty());
}

TEST(TarvelController, LevelsAreMeteredOnlyWhileRecording) {
    TarvelController::Timing timing;
    timing.meterInterval = 5ms;
    Rig rig(timing);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    rig.recorder.powers = {-60, -50, -25, 0, 6, nan, -inf, inf};
    rig.recorder.power = -10;
    rig.c().beginRecording();
    EXPECT_TRUE(rig.overlay.levels.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.overlay.levels.size() >= 9; }));
    EXPECT_EQ(rig.overlay.levels.mid(0, 9), (QList<double>{0, 0, 0.5, 1, 1, 0, 0, 0, 0.8}));
    EXPECT_EQ(rig.recorder.meterUpdates, rig.overlay.levels.size());

    rig.recorder.meteringAvailable = false;
    const qsizetype seen = rig.overlay.levels.size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.overlay.levels.size() > seen + 2; }));
    EXPECT_EQ(rig.overlay.levels.last(), 0.0);

    rig.advance(2s);
    Gate gate;
    rig.transcriber.transcribeGate = &gate;
    rig.c().finishRecording(false);
    const qsizetype calls = rig.overlay.calls.size();
    QTest::qWait(40);
    EXPECT_EQ(rig.overlay.calls.size(), calls);  // nothing pushed while processing
    EXPECT_TRUE(rig.overlay.levels.isEmpty());
    gate.open();
    rig.waitForIdle();
}

TEST(TarvelController, RecordingLimitFinishesTheTakeWithANote) {
    TarvelController::Timing timing;
    timing.recordingLimit = 30ms;
    Rig rig(timing);
    Gate gate;
    rig.transcriber.transcribeGate = &gate;
    rig.record(570s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.state() == TarvelState::processing; }));
    EXPECT_EQ(rig.overlay.showsAndHides(),
              (QStringList{"show(recording,-,success)",
                           "show(idle,Recording limit reached, transcribing,warning)"}));
    gate.open();
    rig.waitForIdle();
    EXPECT_EQ(rig.overlay.showsAndHides().mid(2),
              (QStringList{"show(idle,-,success)", "hide(0.9)"}));
    EXPECT_DOUBLE_EQ(rig.history->records().first().durationSeconds, 570.0);
}

TEST(TarvelController, PipelineOutlivingItsControllerStillDeletesTheTake) {
    Rig rig;
    Gate gate;
    rig.transcriber.transcribeGate = &gate;
    rig.dictate();
    ASSERT_EQ(rig.state(), TarvelState::processing);
    ASSERT_TRUE(rig.recorder.anyFileLeft());
    rig.controller.reset();
    gate.open();
    QCoreApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.recorder.anyFileLeft(); }));
    EXPECT_TRUE(rig.inserter.texts.isEmpty());
}

TEST(TarvelController, TranscriptionFailingAfterItsControllerIsGoneReportsNothing) {
    Rig rig;
    Gate gate;
    rig.transcriber.transcribeGate = &gate;
    rig.transcriber.transcribeError = error(PlatformError(QStringLiteral("offline")));
    rig.dictate();
    ASSERT_EQ(rig.state(), TarvelState::processing);
    const QStringList overlayBefore = rig.overlay.showsAndHides();
    rig.controller.reset();
    gate.open();
    QCoreApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.recorder.anyFileLeft(); }));
    EXPECT_EQ(rig.sounds.played, (QStringList{"Pop", "Tink"}));
    EXPECT_EQ(rig.overlay.showsAndHides(), overlayBefore);
}
