#include <gtest/gtest.h>

#include <QCoreApplication>
#include <set>

#include "engine/hotkey/HotkeyMonitor.h"

namespace {

constexpr quint64 kFn = HotkeySpec::kFunctionFlag;
constexpr quint64 kCommand = HotkeySpec::kCommandFlag;
constexpr quint64 kOption = HotkeySpec::kOptionFlag;
constexpr quint64 kControl = HotkeySpec::kControlFlag;
constexpr quint64 kShift = HotkeySpec::kShiftFlag;
constexpr quint64 kCaps = KeyGrabs::kCapsLockFlag;
constexpr qint64 kSpace = 49;
constexpr qint64 kEscape = 53;

// Key grabs without a display: records what is held and hands events to the monitor.
class FakeGrabs : public KeyGrabs {
public:
    struct State {
        std::set<KeyCombo> held;
        std::set<KeyCombo> takenElsewhere;
        Handler handler;
    };
    explicit FakeGrabs(State* state) : m_state(state) {}
    void setHandler(Handler handler) override { m_state->handler = std::move(handler); }
    bool grab(const KeyCombo& combo) override {
        if (m_state->takenElsewhere.count(combo)) {
            return false;
        }
        m_state->held.insert(combo);
        return true;
    }
    void ungrab(const KeyCombo& combo) override { m_state->held.erase(combo); }

private:
    State* m_state;
};

struct Fixture {
    explicit Fixture(HotkeySpec spec = HotkeySpec::defaultSpec())
        : monitor(
              spec, [this] { ++triggers; }, [this] { ++cancels; },
              std::make_unique<FakeGrabs>(&grabs)) {}

    // Delivers one event as the platform would and lets the posted actions run.
    bool send(qint64 keyCode, quint64 flags, bool down, bool autorepeat = false) {
        const int before = triggers + cancels;
        const bool swallowed = grabs.handler(KeyEvent{keyCode, flags, down, autorepeat});
        EXPECT_EQ(triggers + cancels, before) << "an action ran inside the event handling";
        QCoreApplication::processEvents();
        return swallowed;
    }

    FakeGrabs::State grabs;
    int triggers = 0;
    int cancels = 0;
    HotkeyMonitor monitor;
};

TEST(HotkeyMonitor, JudgesEachEvent) {
    const HotkeySpec fnSpace = HotkeySpec::defaultSpec();
    const HotkeySpec bareSpace{kSpace, false, false, false, false, false};
    const HotkeySpec commandShiftD{2, false, true, false, false, true};
    struct Case {
        const char* name;
        HotkeySpec spec;
        bool interceptEscape;
        bool suspended;
        KeyEvent event;
        bool swallowed;
        int triggers;
        int cancels;
    };
    const Case cases[] = {
        {"shortcut down", fnSpace, false, false, {kSpace, kFn, true, false}, true, 1, 0},
        {"shortcut repeat", fnSpace, false, false, {kSpace, kFn, true, true}, true, 0, 0},
        {"shortcut up", fnSpace, false, false, {kSpace, kFn, false, false}, true, 0, 0},
        {"up after Fn let go", fnSpace, false, false, {kSpace, 0, false, false}, false, 0, 0},
        {"extra Shift", fnSpace, false, false, {kSpace, kFn | kShift, true, false}, false, 0, 0},
        {"Caps Lock on", fnSpace, false, false, {kSpace, kFn | kCaps, true, false}, true, 1, 0},
        {"no Fn", fnSpace, false, false, {kSpace, 0, true, false}, false, 0, 0},
        {"other key with Fn", fnSpace, false, false, {0, kFn, true, false}, false, 0, 0},
        {"bare spec, bare key", bareSpace, false, false, {kSpace, kCaps, true, false}, true, 1, 0},
        {"bare spec, Control",
         bareSpace,
         false,
         false,
         {kSpace, kControl, true, false},
         false,
         0,
         0},
        {"Command+Shift+D",
         commandShiftD,
         false,
         false,
         {2, kCommand | kShift, true, false},
         true,
         1,
         0},
        {"Command+D only", commandShiftD, false, false, {2, kCommand, true, false}, false, 0, 0},
        {"Escape while recording", fnSpace, true, false, {kEscape, 0, true, false}, true, 0, 1},
        {"Escape with Fn", fnSpace, true, false, {kEscape, kFn | kCaps, true, false}, true, 0, 1},
        {"Escape repeat", fnSpace, true, false, {kEscape, 0, true, true}, true, 0, 0},
        {"Escape up", fnSpace, true, false, {kEscape, 0, false, false}, true, 0, 0},
        {"Shift+Escape", fnSpace, true, false, {kEscape, kShift, true, false}, false, 0, 0},
        {"Control+Escape", fnSpace, true, false, {kEscape, kControl, true, false}, false, 0, 0},
        {"Option+Escape", fnSpace, true, false, {kEscape, kOption, true, false}, false, 0, 0},
        {"Command+Escape", fnSpace, true, false, {kEscape, kCommand, true, false}, false, 0, 0},
        {"Escape not recording", fnSpace, false, false, {kEscape, 0, true, false}, false, 0, 0},
        {"suspended shortcut", fnSpace, false, true, {kSpace, kFn, true, false}, false, 0, 0},
        {"suspended Escape", fnSpace, true, true, {kEscape, 0, true, false}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.spec);
        ASSERT_TRUE(f.monitor.start());
        f.monitor.setInterceptEscape(c.interceptEscape);
        f.monitor.setSuspended(c.suspended);
        EXPECT_EQ(f.send(c.event.keyCode, c.event.flags, c.event.down, c.event.autorepeat),
                  c.swallowed);
        EXPECT_EQ(f.triggers, c.triggers);
        EXPECT_EQ(f.cancels, c.cancels);
    }
}

TEST(HotkeyMonitor, HoldingTheShortcutTriggersOnce) {
    Fixture f;
    ASSERT_TRUE(f.monitor.start());
    EXPECT_TRUE(f.send(kSpace, kFn, true));
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(f.send(kSpace, kFn, true, true));
    }
    EXPECT_TRUE(f.send(kSpace, kFn, false));
    EXPECT_EQ(f.triggers, 1);
}

TEST(HotkeyMonitor, HoldsExactlyTheGrabsItsStateNeeds) {
    Fixture f;
    const KeyCombo shortcut{kSpace, kFn};
    const std::set<KeyCombo> withEscape{shortcut, {kEscape, 0}, {kEscape, kFn}};

    EXPECT_TRUE(f.grabs.held.empty()) << "a new monitor is stopped";
    ASSERT_TRUE(f.monitor.start());
    EXPECT_EQ(f.grabs.held, std::set<KeyCombo>{shortcut});
    f.monitor.setInterceptEscape(true);
    EXPECT_EQ(f.grabs.held, withEscape);
    f.monitor.setSuspended(true);
    EXPECT_TRUE(f.grabs.held.empty());
    f.monitor.setSuspended(false);
    EXPECT_EQ(f.grabs.held, withEscape);
    f.monitor.setInterceptEscape(false);
    EXPECT_EQ(f.grabs.held, std::set<KeyCombo>{shortcut});
    f.monitor.stop();
    EXPECT_TRUE(f.grabs.held.empty());
    f.monitor.stop();
    f.monitor.setInterceptEscape(true);
    EXPECT_TRUE(f.grabs.held.empty()) << "a stopped monitor grabs nothing";

    FakeGrabs::State state;
    auto dropped = std::make_unique<HotkeyMonitor>(HotkeySpec::defaultSpec(), nullptr, nullptr,
                                                   std::make_unique<FakeGrabs>(&state));
    ASSERT_TRUE(dropped->start());
    dropped.reset();
    EXPECT_TRUE(state.held.empty()) << "a dropped monitor releases its grabs";
}

TEST(HotkeyMonitor, KnowsWhenAnotherClientTookTheShortcutWhileSuspended) {
    Fixture f;
    EXPECT_FALSE(f.monitor.holdsShortcut()) << "not started";
    ASSERT_TRUE(f.monitor.start());
    EXPECT_TRUE(f.monitor.holdsShortcut());
    f.monitor.setSuspended(true);
    EXPECT_FALSE(f.monitor.holdsShortcut()) << "released for a capture";

    f.grabs.takenElsewhere.insert(KeyCombo{kSpace, kFn});
    testing::internal::CaptureStderr();
    f.monitor.setSuspended(false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "DovraneTarvel: could not grab the shortcut. Is another program holding it?\n");
    EXPECT_FALSE(f.monitor.holdsShortcut());
    f.monitor.stop();
    EXPECT_FALSE(f.monitor.holdsShortcut());
}

TEST(HotkeyMonitor, ShortcutHeldElsewhereFailsStartWithTheConsoleLine) {
    Fixture f;
    f.grabs.takenElsewhere.insert(KeyCombo{kSpace, kFn});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(f.monitor.start());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "DovraneTarvel: could not grab the shortcut. Is another program holding it?\n");
    EXPECT_FALSE(f.monitor.isRunning());
    f.monitor.setInterceptEscape(true);
    EXPECT_TRUE(f.grabs.held.empty());

    f.grabs.takenElsewhere.clear();
    EXPECT_TRUE(f.monitor.start()) << "a later start tries again";
}

}  // namespace
