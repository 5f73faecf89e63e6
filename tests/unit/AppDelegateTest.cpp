#include <gtest/gtest.h>

#include <QTest>

#include "app/AppDelegate.h"

namespace {

constexpr int kTick = 40;

// The platform and the controller as the delegate sees them, with a call log.
struct Fake {
    bool trusted = true;
    bool grabWorks = true;  // start() makes the shortcut live when trusted
    bool hotkeyActive = false;
    bool showOnLaunch = false;
    bool hasCredential = true;
    int starts = 0;
    int permissionLost = 0;
    int dashboards = 0;
    QStringList log;

    AppDelegate::Dependencies dependencies() {
        AppDelegate::Dependencies d;
        d.requestMicrophoneAccess = [this] { log << "microphone"; };
        d.isTrusted = [this](bool prompt) {
            if (prompt) {
                log << "trust prompt";
            }
            return trusted;
        };
        d.startController = [this] {
            log << "start";
            ++starts;
            if (grabWorks) {
                hotkeyActive = true;
            }
        };
        d.hotkeyActive = [this] { return hotkeyActive; };
        d.hotkeyPermissionLost = [this] {
            ++permissionLost;
            hotkeyActive = false;
        };
        d.showDashboardOnLaunch = [this] { return showOnLaunch; };
        d.providerHasCredential = [this] { return hasCredential; };
        d.showDashboard = [this] { ++dashboards; };
        return d;
    }
};

void expectOneTimer(const AppDelegate& delegate) {
    EXPECT_NE(delegate.permissionPolling(), delegate.trustWatching());
}

TEST(AppDelegate, LaunchOrderAndTrustedStart) {
    Fake fake;
    AppDelegate delegate(fake.dependencies(), kTick, kTick);
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(fake.log, QStringList({"microphone", "start", "trust prompt"}));
    EXPECT_TRUE(delegate.trustWatching());
    EXPECT_FALSE(delegate.permissionPolling());
    QTest::qWait(kTick * 4);
    EXPECT_EQ(fake.starts, 1);  // a live shortcut is left alone
}

TEST(AppDelegate, TrustedButGrabFailsPollsUntilTheShortcutIsLive) {
    Fake fake;
    fake.grabWorks = false;
    AppDelegate delegate(fake.dependencies(), kTick, kTick);
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(delegate.permissionPolling());
    EXPECT_FALSE(delegate.trustWatching());
    // The launch and each tick; a loaded machine may deliver the ticks late, never fewer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fake.starts >= 3; }, kTick * 20));
    EXPECT_TRUE(delegate.permissionPolling());
    fake.grabWorks = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate.trustWatching(); }, kTick * 4));
    EXPECT_FALSE(delegate.permissionPolling());
    EXPECT_TRUE(fake.hotkeyActive);
}

TEST(AppDelegate, UntrustedPollDoesNotStartUntilTrustIsGranted) {
    Fake fake;
    fake.trusted = false;
    AppDelegate delegate(fake.dependencies(), kTick, kTick);
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(delegate.permissionPolling());
    QTest::qWait(kTick * 3);
    EXPECT_EQ(fake.starts, 1);
    fake.trusted = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate.trustWatching(); }, kTick * 4));
    EXPECT_EQ(fake.starts, 2);
    expectOneTimer(delegate);
}

TEST(AppDelegate, WatchRestartsAnInactiveShortcutAndHandsBackWhenTrustGoes) {
    Fake fake;
    AppDelegate delegate(fake.dependencies(), kTick, kTick);
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(delegate.trustWatching());

    fake.hotkeyActive = false;  // a failed re-arm
    EXPECT_TRUE(QTest::qWaitFor([&] { return fake.starts == 2; }, kTick * 4));
    EXPECT_TRUE(fake.hotkeyActive);
    EXPECT_TRUE(delegate.trustWatching());

    fake.trusted = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate.permissionPolling(); }, kTick * 4));
    EXPECT_EQ(fake.permissionLost, 1);
    EXPECT_FALSE(fake.hotkeyActive);
    expectOneTimer(delegate);

    // Granting trust again brings the shortcut back within a tick or two.
    fake.trusted = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate.trustWatching(); }, kTick * 4));
    EXPECT_TRUE(fake.hotkeyActive);
    EXPECT_EQ(fake.permissionLost, 1);
    expectOneTimer(delegate);
}

TEST(AppDelegate, DashboardAtLaunch) {
    struct Case {
        const char* name;
        bool showOnLaunch;
        bool hasCredential;
        int atOnce;
        int later;
    };
    const Case cases[] = {
        {"asked for, no credential: once, at once", true, false, 1, 1},
        {"asked for, with credential", true, true, 1, 1},
        {"no credential: after the delay", false, false, 0, 1},
        {"credential and not asked for: never", false, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fake fake;
        fake.showOnLaunch = c.showOnLaunch;
        fake.hasCredential = c.hasCredential;
        // The delay leaves room for a slow first check on a loaded machine.
        AppDelegate delegate(fake.dependencies(), 10'000, kTick * 5);
        delegate.applicationDidFinishLaunching();
        EXPECT_EQ(fake.dashboards, c.atOnce);
        QTest::qWait(kTick);
        EXPECT_EQ(fake.dashboards, c.atOnce);
        // A credential stored during the wait changes nothing.
        fake.hasCredential = true;
        QTest::qWait(kTick * 8);
        EXPECT_EQ(fake.dashboards, c.later);
    }
}

}  // namespace
