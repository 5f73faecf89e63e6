#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>
#include <optional>
#include <vector>

#include "FakeAudioRecorder.h"
#include "FakeHotkeyMonitor.h"
#include "FakeLabsAnswer.h"
#include "FakeLocalKeyEvents.h"
#include "FakeMicrophone.h"
#include "FakeOverlay.h"
#include "FakeSoundPlayer.h"
#include "FakeTextInserter.h"
#include "FakeTranscriber.h"
#include "TestEnvironment.h"
#include "engine/core/HotkeySpec.h"
#include "engine/dictation/TarvelController.h"
#include "engine/history/HistoryStore.h"
#include "engine/hotkey/KeyGrabs.h"
#include "settings/HotkeyRecorder.h"

namespace {

constexpr quint64 kFn = HotkeySpec::kFunctionFlag;
constexpr quint64 kCommand = HotkeySpec::kCommandFlag;
constexpr quint64 kOption = HotkeySpec::kOptionFlag;
constexpr quint64 kControl = HotkeySpec::kControlFlag;
constexpr quint64 kShift = HotkeySpec::kShiftFlag;
constexpr quint64 kCapsLock = KeyGrabs::kCapsLockFlag;

const QString kRefusal = QStringLiteral(
    " on its own would be taken from every app. Hold Super, Ctrl, Alt, Shift or Hyper as well, "
    "or choose a function key.");

LocalKeyEvent key(qint64 code, quint64 flags = 0) {
    return LocalKeyEvent{LocalKeyEvent::Type::keyDown, code, flags, {}};
}
LocalKeyEvent unknownKey(const QString& name, quint64 flags = 0) {
    return LocalKeyEvent{LocalKeyEvent::Type::keyDown, std::nullopt, flags, name};
}
LocalKeyEvent modifiers(quint64 flags) {
    return LocalKeyEvent{LocalKeyEvent::Type::flagsChanged, std::nullopt, flags, {}};
}

// A controller over fakes with its shortcut monitor started, and the recorder over it.
struct Rig {
    Rig() {
        controller = std::make_unique<TarvelController>(
            TarvelController::Dependencies{&audio, &overlay, &inserter, &transcriber, &labs,
                                           &microphone, &sounds, &hotkeys, &history});
        controller->start();
        recorder = std::make_unique<HotkeyRecorder>(*controller, keys);
    }
    std::shared_ptr<FakeHotkeyRecord> live() const { return hotkeys.last(); }
    HotkeySpec stored() const {
        return HotkeySpec::decode(env.settings->string(QStringLiteral("hotkeySpec")));
    }

    TestEnvironment env;
    FakeAudioRecorder audio{env.dir.path()};
    FakeOverlay overlay;
    FakeTextInserter inserter;
    FakeTranscriber transcriber;
    FakeLabsAnswer labs;
    FakeMicrophone microphone;
    FakeSoundPlayer sounds;
    FakeHotkeyMonitorFactory hotkeys;
    HistoryStore history{env.dir.filePath(QStringLiteral("history.json"))};
    FakeLocalKeyEvents keys;
    std::unique_ptr<TarvelController> controller;
    std::unique_ptr<HotkeyRecorder> recorder;
};

TEST(HotkeyRecorder, JudgesThePressesOfACapture) {
    struct Step {
        LocalKeyEvent event;
        bool swallowed;
        QString pressed;
        std::optional<QString> hint;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
        bool capturing;                    // after the last step
        std::optional<HotkeySpec> stored;  // none: the shortcut is unchanged
    } cases[] = {
        {"Escape alone cancels", {{key(53), true, "", std::nullopt}}, false, std::nullopt},
        {"Shift+Escape is a shortcut",
         {{modifiers(kShift), false, "Shift", std::nullopt}, {key(53, kShift), true, "", {}}},
         false,
         HotkeySpec{53, false, false, false, false, true}},
        {"F5 alone is a shortcut",
         {{key(96), true, "", std::nullopt}},
         false,
         HotkeySpec{96, false, false, false, false, false}},
        {"A alone is refused, then Ctrl+A taken",
         {{key(0), true, "", "A" + kRefusal},
          {modifiers(kControl), false, "Ctrl", "A" + kRefusal},
          {key(0, kControl), true, "", std::nullopt}},
         false,
         HotkeySpec{0, false, false, false, true, false}},
        {"Caps Lock is no modifier",
         {{modifiers(kCapsLock), false, "", std::nullopt},
          {key(0, kCapsLock), true, "", "A" + kRefusal}},
         true,
         std::nullopt},
        {"the modifiers show in the order Ctrl, Alt, Shift, Hyper, whatever the order pressed",
         {{modifiers(kCommand), false, "Hyper", std::nullopt},
          {modifiers(kCommand | kShift), false, "Shift+Hyper", std::nullopt},
          {modifiers(kCommand | kShift | kOption), false, "Alt+Shift+Hyper", std::nullopt},
          {modifiers(kCommand | kShift | kOption | kControl), false, "Ctrl+Alt+Shift+Hyper",
           std::nullopt}},
         true,
         std::nullopt},
        {"Super shows first",
         {{modifiers(kFn | kControl), false, "Super+Ctrl", std::nullopt}},
         true,
         std::nullopt},
        {"the held flags and only those are stored",
         {{key(2, kFn | kOption | kCapsLock), true, "", std::nullopt}},
         false,
         HotkeySpec{2, true, false, true, false, false}},
        {"a media key is refused",
         {{unknownKey("Volume Up"), true, "", "Volume Up" + kRefusal}},
         true,
         std::nullopt},
        {"a media key is refused with modifiers too, and the modifiers shown are cleared",
         {{modifiers(kControl), false, "Ctrl", std::nullopt},
          {unknownKey("Volume Up", kControl), true, "", "Volume Up" + kRefusal}},
         true,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.recorder->begin();
        ASSERT_TRUE(rig.live()->suspended);
        for (const Step& step : c.steps) {
            EXPECT_EQ(rig.keys.send(step.event), step.swallowed);
            EXPECT_EQ(rig.recorder->pressed(), step.pressed);
            EXPECT_EQ(rig.recorder->hint(), step.hint);
        }
        EXPECT_EQ(rig.recorder->capturing(), c.capturing);
        EXPECT_EQ(rig.keys.installed(), c.capturing) << "the monitor lives as long as the capture";
        EXPECT_EQ(rig.live()->suspended, c.capturing);
        EXPECT_EQ(rig.stored(), c.stored.value_or(HotkeySpec::defaultSpec()));
        if (c.stored) {
            ASSERT_EQ(rig.hotkeys.built.size(), 2) << "the new shortcut is armed";
            EXPECT_EQ(rig.live()->spec, *c.stored);
        } else {
            EXPECT_EQ(rig.hotkeys.built.size(), 1);
        }
        if (!c.capturing) {
            EXPECT_FALSE(rig.keys.send(key(0))) << "after the capture every key passes";
        }
    }
}

TEST(HotkeyRecorder, BeginTwiceInstallsOneMonitor) {
    Rig rig;
    QSignalSpy capturing(rig.recorder.get(), &HotkeyRecorder::capturingChanged);
    rig.recorder->begin();
    rig.keys.send(key(0));
    rig.recorder->begin();
    EXPECT_EQ(rig.keys.added, 1);
    EXPECT_EQ(rig.keys.textFocusReleases, 1) << "the focus leaves a text field at the start";
    EXPECT_EQ(capturing.count(), 1);
    EXPECT_TRUE(rig.recorder->hint().has_value()) << "a running capture is left as it is";
}

TEST(HotkeyRecorder, CancelWhileIdleChangesNothingButLeavesTheShortcutLive) {
    Rig rig;
    rig.live()->suspended = true;  // whatever the monitor was left in
    QSignalSpy capturing(rig.recorder.get(), &HotkeyRecorder::capturingChanged);
    QSignalSpy pressed(rig.recorder.get(), &HotkeyRecorder::pressedChanged);
    QSignalSpy hint(rig.recorder.get(), &HotkeyRecorder::hintChanged);
    rig.recorder->cancel();
    EXPECT_FALSE(rig.live()->suspended);
    EXPECT_FALSE(rig.recorder->capturing());
    EXPECT_EQ(capturing.count() + pressed.count() + hint.count(), 0);
    EXPECT_EQ(rig.stored(), HotkeySpec::defaultSpec());
}

TEST(HotkeyRecorder, AMonitorMadeDuringACaptureStaysSuspended) {
    Rig rig;
    // The launch grab failed; the permission timer retries start() while the user captures.
    rig.controller->hotkeyPermissionLost();
    rig.recorder->begin();
    rig.controller->start();
    ASSERT_EQ(rig.hotkeys.built.size(), 2);
    EXPECT_TRUE(rig.live()->suspended) << "a live shortcut would take the keys from the capture";
    rig.recorder->cancel();
    EXPECT_FALSE(rig.live()->suspended);
    rig.controller->hotkeyPermissionLost();
    rig.controller->start();
    EXPECT_FALSE(rig.live()->suspended) << "after the capture monitors start live";
}

TEST(HotkeyRecorder, WithoutAMonitorTheCaptureStillEndsAndCanBeTriedAgain) {
    Rig rig;
    rig.keys.installs = false;
    rig.recorder->begin();
    EXPECT_TRUE(rig.recorder->capturing());
    EXPECT_FALSE(rig.recorder->monitoring());
    EXPECT_TRUE(rig.live()->suspended);
    rig.recorder->cancel();
    EXPECT_FALSE(rig.recorder->capturing());
    EXPECT_FALSE(rig.live()->suspended);
    rig.keys.installs = true;
    rig.recorder->begin();
    rig.recorder->begin();
    EXPECT_EQ(rig.keys.added, 2);
    EXPECT_TRUE(rig.recorder->monitoring());
}

TEST(HotkeyRecorder, AGoneRecorderPassesEveryEvent) {
    Rig rig;
    rig.recorder->begin();
    // The monitor never outlives the recorder.
    rig.recorder.reset();
    EXPECT_FALSE(rig.keys.installed());
    EXPECT_FALSE(rig.keys.send(key(53)));
}

}  // namespace
