#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <optional>

#include "TestEnvironment.h"
#include "account/labs/LabsAnswerMode.h"
#include "platform/clock/SystemWallClock.h"

namespace {

const QString kKey = QStringLiteral("labsAnswerModeExpiresAt");

// A wall clock the test moves by hand. ring() is what a clock change or a wake-up looks like.
class FakeWallClock final : public WallClock {
public:
    explicit FakeWallClock(QDateTime start) : current(std::move(start)) {}

    QDateTime current;
    std::optional<QDateTime> armed;

    QDateTime now() const override { return current; }
    void setAlarm(const QDateTime& at) override { armed = at; }
    void cancelAlarm() override { armed.reset(); }

    void advanceTo(const QDateTime& moment) {
        current = moment;
        if (armed && *armed <= current) {
            armed.reset();
            emit alarm();
        }
    }
    void ring() { emit alarm(); }
};

const QDateTime kStart(QDate(2026, 12, 18), QTime(22, 0), QTimeZone::utc());

// Seconds since 2001-01-01 00:00 UTC, as the setting holds them.
double stored(const QDateTime& moment) {
    return static_cast<double>(
               QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).msecsTo(moment)) /
           1000.0;
}

struct AnswerModeTest : ::testing::Test {
    TestEnvironment env;

    // The mode over a fake clock; the clock stays reachable through the returned pointer.
    std::unique_ptr<LabsAnswerMode> make(FakeWallClock*& clock, QDateTime start = kStart) {
        auto owned = std::make_unique<FakeWallClock>(std::move(start));
        clock = owned.get();
        return std::make_unique<LabsAnswerMode>(std::move(owned));
    }
};

}  // namespace

TEST_F(AnswerModeTest, StoredEndDecidesAtCreation) {
    struct Case {
        const char* name;
        std::optional<QVariant> value;
        bool on;
    };
    const Case cases[] = {
        {"absent", std::nullopt, false},
        {"zero", QVariant(0.0), false},
        {"negative", QVariant(-5.0), false},
        {"past", QVariant(stored(kStart.addSecs(-1))), false},
        {"now", QVariant(stored(kStart)), false},
        {"text", QVariant(QStringLiteral("soon")), false},
        {"ten minutes ahead", QVariant(stored(kStart.addSecs(600))), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.value) {
            env.settings->setValue(kKey, *c.value);
        } else {
            env.settings->remove(kKey);
        }
        FakeWallClock* clock = nullptr;
        auto mode = make(clock);
        EXPECT_EQ(mode->enabled(), c.on);
        EXPECT_EQ(env.settings->contains(kKey), c.on);
        EXPECT_EQ(clock->armed.has_value(), c.on);
    }
}

TEST_F(AnswerModeTest, RestoredModeEndsAtTheStoredMomentNotBefore) {
    const QDateTime end = kStart.addSecs(600);
    env.settings->setValue(kKey, stored(end));
    FakeWallClock* clock = nullptr;
    auto mode = make(clock);
    ASSERT_TRUE(mode->enabled());
    ASSERT_TRUE(clock->armed);
    EXPECT_EQ(*clock->armed, end);
    QSignalSpy changes(mode.get(), &LabsAnswerMode::enabledChanged);

    // A clock change or wake before the end rings the alarm early: the mode stays on.
    clock->current = end.addSecs(-1);
    clock->ring();
    EXPECT_TRUE(mode->enabled());
    ASSERT_TRUE(clock->armed);
    EXPECT_EQ(*clock->armed, end);

    // Asleep past the end: on waking the wall clock says it is over.
    clock->advanceTo(end.addSecs(3600));
    EXPECT_FALSE(mode->enabled());
    EXPECT_FALSE(env.settings->contains(kKey));
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(AnswerModeTest, SwitchingOnStoresThirtyMinutesAndDoesNotExtend) {
    FakeWallClock* clock = nullptr;
    auto mode = make(clock);
    QSignalSpy changes(mode.get(), &LabsAnswerMode::enabledChanged);

    mode->setEnabled(true);
    const QDateTime end = kStart.addSecs(1800);
    EXPECT_TRUE(mode->enabled());
    EXPECT_DOUBLE_EQ(env.settings->number(kKey), stored(end));
    EXPECT_EQ(clock->armed, end);

    clock->current = kStart.addSecs(600);
    mode->setEnabled(true);
    EXPECT_DOUBLE_EQ(env.settings->number(kKey), stored(end));
    EXPECT_EQ(changes.count(), 1);

    // Off and on again: a fresh thirty minutes, and the first end no longer applies.
    mode->setEnabled(false);
    EXPECT_FALSE(env.settings->contains(kKey));
    EXPECT_FALSE(clock->armed);
    mode->setEnabled(true);
    const QDateTime second = kStart.addSecs(600 + 1800);
    EXPECT_DOUBLE_EQ(env.settings->number(kKey), stored(second));
    clock->advanceTo(end);
    EXPECT_TRUE(mode->enabled());
    clock->advanceTo(second);
    EXPECT_FALSE(mode->enabled());
    EXPECT_EQ(changes.count(), 4);
}

TEST_F(AnswerModeTest, AnAlarmAfterSwitchingOffChangesNothing) {
    FakeWallClock* clock = nullptr;
    auto mode = make(clock);
    mode->setEnabled(true);
    mode->setEnabled(false);
    QSignalSpy changes(mode.get(), &LabsAnswerMode::enabledChanged);
    clock->current = kStart.addSecs(4000);
    clock->ring();
    EXPECT_FALSE(mode->enabled());
    EXPECT_EQ(changes.count(), 0);
}

// The system clock's alarm is a kernel timer at a wall-clock moment.
TEST_F(AnswerModeTest, SwitchesItselfOffOnTheSystemClock) {
    const QDateTime end = QDateTime::currentDateTimeUtc().addMSecs(1500);
    env.settings->setValue(kKey, stored(end));
    LabsAnswerMode mode(std::make_unique<SystemWallClock>());
    ASSERT_TRUE(mode.enabled());
    QSignalSpy changes(&mode, &LabsAnswerMode::enabledChanged);
    ASSERT_TRUE(changes.wait(5000));
    const QDateTime offAt = QDateTime::currentDateTimeUtc();
    EXPECT_FALSE(mode.enabled());
    EXPECT_GE(offAt, end);
    // Late by a loaded machine's scheduling at most (the sanitizer pass runs under full load),
    // never by a polling period or a coarse timer's seconds.
    EXPECT_LT(end.msecsTo(offAt), 1500);
    EXPECT_FALSE(env.settings->contains(kKey));
}

TEST(SystemWallClockTest, PastMomentRingsSoonButNotInsideTheCall) {
    SystemWallClock clock;
    QSignalSpy rings(&clock, &WallClock::alarm);
    clock.setAlarm(clock.now().addSecs(-60));
    EXPECT_EQ(rings.count(), 0);
    EXPECT_TRUE(rings.wait(1000));

    // A cancelled alarm stays silent.
    clock.setAlarm(clock.now().addMSecs(100));
    clock.cancelAlarm();
    EXPECT_FALSE(rings.wait(400));
    EXPECT_EQ(rings.count(), 1);
}
