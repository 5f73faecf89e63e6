#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <coroutine>
#include <memory>
#include <stdexcept>
#include <vector>

#include "TestEnvironment.h"
#include "account/AccountApi.h"
#include "account/AccountError.h"
#include "account/AccountSignIn.h"
#include "account/AccountStatus.h"
#include "account/ComputerName.h"
#include "engine/core/TarvelError.h"
#include "fakes/FakeAccountApi.h"

using namespace std::chrono_literals;

namespace {

const QString kTooMany = QStringLiteral("Too many requests just now.");
const QString kBadAddress = QStringLiteral("That does not look like an email address.");

DeviceSession device(const QString& id, bool current = false) {
    return DeviceSession{id, QStringLiteral("Laptop ") + id, std::nullopt, std::nullopt, current};
}

class SignInTest : public ::testing::Test {
protected:
    // A short second keeps the countdowns quick.
    static constexpr auto kTick = 10ms;

    void SetUp() override { makeModel(); }
    // Requests still waiting come back to a model that is gone, and end.
    void TearDown() override {
        signIn.reset();
        for (const auto& call : api.calls) {
            if (!call->settled) {
                call->succeed();
            }
        }
    }

    void makeModel(const QString& storedToken = {}) {
        signIn.reset();
        if (!storedToken.isEmpty()) {
            env.secrets.set(Keychain::kSessionAccount, storedToken);
        }
        status = std::make_unique<AccountStatus>();
        signIn = std::make_unique<AccountSignIn>(
            api, *status, [this] { return deviceName; }, kTick);
    }

    // Sends a code to ann@example.com and lands in the code step.
    void toCodeStep() {
        signIn->setEmail(QStringLiteral("ann@example.com"));
        api.held.insert(QStringLiteral("requestCode"));
        signIn->sendCode();
        api.last(QStringLiteral("requestCode"))->succeed();
        ASSERT_EQ(signIn->stage(), AccountSignIn::Stage::code);
    }

    QString stored() const { return env.secrets.get(Keychain::kSessionAccount); }

    TestEnvironment env;
    FakeAccountApi api;
    QString deviceName = QStringLiteral(" Ann's Laptop \n");
    std::unique_ptr<AccountStatus> status;
    std::unique_ptr<AccountSignIn> signIn;
};

}  // namespace

TEST_F(SignInTest, SendCodeNormalisesTheAddressAndMovesToTheCodeStep) {
    api.held.insert(QStringLiteral("requestCode"));
    signIn->setEmail(QStringLiteral("  Ann@Example.COM \n"));
    signIn->sendCode();
    EXPECT_TRUE(signIn->busy());
    EXPECT_FALSE(signIn->canResend());
    ASSERT_EQ(api.calls.size(), 1u);
    EXPECT_EQ(api.calls[0]->args, (QStringList{"ann@example.com", "Ann's Laptop"}));

    // Busy: a second send does nothing.
    signIn->sendCode();
    EXPECT_EQ(api.calls.size(), 1u);

    api.calls[0]->succeed();
    EXPECT_FALSE(signIn->busy());
    EXPECT_EQ(signIn->email(), "ann@example.com");
    EXPECT_EQ(signIn->sentTo(), "ann@example.com");
    EXPECT_EQ(signIn->stage(), AccountSignIn::Stage::code);
    EXPECT_EQ(signIn->code(), "");
    EXPECT_EQ(signIn->countdown(), 30);
    EXPECT_FALSE(signIn->rateLimited());
    EXPECT_EQ(signIn->errorText(), std::nullopt);
    EXPECT_FALSE(signIn->canResend());
}

TEST_F(SignInTest, DeviceNameIsReadAtEachRequestAndTrimmed) {
    const struct {
        QString name;
        QString sent;
    } cases[] = {
        {QStringLiteral("Desk"), QStringLiteral("Desk")},
        {QStringLiteral(" \n "), QStringLiteral("Computer")},
        {QString(70, u'x'), QString(64, u'x')},
    };
    signIn->setEmail(QStringLiteral("ann@example.com"));
    for (const auto& c : cases) {
        deviceName = c.name;
        signIn->useDifferentEmail();
        signIn->sendCode();
        EXPECT_EQ(api.calls.back()->args.value(1), c.sent);
    }
}

TEST_F(SignInTest, AMistypedAddressIsShownEvenWhileARequestRuns) {
    api.held.insert(QStringLiteral("requestCode"));
    signIn->setEmail(QStringLiteral("ann@example.com"));
    signIn->sendCode();
    signIn->setEmail(QStringLiteral("ann@@example.com"));
    signIn->sendCode();
    EXPECT_EQ(signIn->error(), kBadAddress);
    EXPECT_FALSE(signIn->rateLimited());
    EXPECT_EQ(api.calls.size(), 1u);

    signIn->setEmail(QStringLiteral("ann at example"));
    signIn->useDifferentEmail();  // does nothing while busy
    EXPECT_TRUE(signIn->busy());
}

TEST_F(SignInTest, FailuresOfARequestAndTheirCountdowns) {
    const struct {
        const char* name;
        std::exception_ptr error;
        int countdown;
        bool rateLimited;
        QString message;
    } cases[] = {
        {"Retry-After without a code",
         std::make_exception_ptr(AccountError(std::nullopt, QStringLiteral("Slow down"), 12)), 12,
         true, kTooMany},
        {"rate-limit code without Retry-After",
         std::make_exception_ptr(
             AccountError(QStringLiteral("rate_limited"), QStringLiteral("Slow"))),
         30, true, kTooMany},
        {"429 without code or Retry-After is not a rate limit",
         std::make_exception_ptr(AccountError(
             std::nullopt, QStringLiteral("Too many requests just now. Try again in a moment."))),
         0, false, QStringLiteral("Too many requests just now. Try again in a moment.")},
        {"another account error",
         std::make_exception_ptr(
             AccountError(QStringLiteral("signups_closed"), QStringLiteral("Full."))),
         0, false, QStringLiteral("Full.")},
        {"another error", std::make_exception_ptr(PlatformError(QStringLiteral("Disk on fire"))), 0,
         false, QStringLiteral("Disk on fire")},
    };
    api.held.insert(QStringLiteral("requestCode"));
    signIn->setEmail(QStringLiteral("ann@example.com"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        signIn->useDifferentEmail();
        signIn->sendCode();
        api.calls.back()->fail(c.error);
        EXPECT_FALSE(signIn->busy());
        EXPECT_EQ(signIn->stage(), AccountSignIn::Stage::email);
        EXPECT_EQ(signIn->countdown(), c.countdown);
        EXPECT_EQ(signIn->rateLimited(), c.rateLimited);
        EXPECT_EQ(signIn->error(), c.message);
    }
}

TEST_F(SignInTest, RateLimitCountdownTicksDownToZeroAndKeepsTheMessage) {
    api.held.insert(QStringLiteral("requestCode"));
    signIn->setEmail(QStringLiteral("ann@example.com"));
    signIn->sendCode();
    api.calls[0]->fail(AccountError(std::nullopt, QStringLiteral("Slow down"), 12));
    EXPECT_EQ(signIn->errorText(), kTooMany + QStringLiteral(" Try again in 12s."));
    QStringList texts;
    QObject::connect(signIn.get(), &AccountSignIn::countdownChanged, signIn.get(),
                     [&] { texts.append(signIn->errorText().value_or(QStringLiteral("none"))); });
    EXPECT_FALSE(signIn->canResend());
    ASSERT_TRUE(QTest::qWaitFor([&] { return signIn->countdown() == 0; }, 5000));

    QStringList want;
    for (int n = 11; n >= 1; --n) {
        want.append(kTooMany + QStringLiteral(" Try again in %1s.").arg(n));
    }
    // The last tick shows the bare message before the rate-limit flag drops.
    want.append(kTooMany);
    EXPECT_EQ(texts, want);
    EXPECT_FALSE(signIn->rateLimited());
    EXPECT_EQ(signIn->errorText(), kTooMany);
    EXPECT_TRUE(signIn->canResend());
}

TEST_F(SignInTest, EnteringTheCode) {
    const struct {
        const char* name;
        QString typed;
        QString kept;
        bool submitted;
    } cases[] = {
        {"pasted with a space", QStringLiteral("123 456"), QStringLiteral("123456"), true},
        {"seven digits", QStringLiteral("1234567"), QStringLiteral("123456"), true},
        {"letters dropped", QStringLiteral("1a2b3"), QStringLiteral("123"), false},
        {"other numeric characters", QStringLiteral("١٢٣٤٥٦"), QStringLiteral("١٢٣٤٥٦"), true},
    };
    toCodeStep();
    api.held.insert(QStringLiteral("verify"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = api.of(QStringLiteral("verify")).size();
        signIn->enter(c.typed);
        EXPECT_EQ(signIn->code(), c.kept);
        EXPECT_EQ(api.of(QStringLiteral("verify")).size(), before + (c.submitted ? 1 : 0));
        if (c.submitted) {
            EXPECT_EQ(api.last(QStringLiteral("verify"))->args,
                      (QStringList{"ann@example.com", c.kept, "Ann's Laptop"}));
            // Typing while the check runs changes nothing.
            signIn->enter(QStringLiteral("999999"));
            EXPECT_EQ(signIn->code(), c.kept);
            signIn->submit();
            EXPECT_EQ(api.of(QStringLiteral("verify")).size(), before + 1);
            api.last(QStringLiteral("verify"))
                ->fail(AccountError(QStringLiteral("invalid_code"),
                                    QStringLiteral("That code is not right.")));
            EXPECT_EQ(signIn->code(), "");
            EXPECT_EQ(signIn->error(), QStringLiteral("That code is not right."));
            EXPECT_EQ(signIn->stage(), AccountSignIn::Stage::code);
        }
    }
}

TEST_F(SignInTest, AVerifiedSessionIsStoredAndTheAccountFetched) {
    api.devices = {device("1", true), device("2")};
    toCodeStep();
    api.session.token = QStringLiteral(" new-token\n");
    signIn->enter(QStringLiteral("123456"));

    EXPECT_EQ(stored(), "new-token");
    EXPECT_TRUE(status->signedIn());
    EXPECT_EQ(status->email(), "ann@example.com");
    EXPECT_EQ(signIn->stage(), AccountSignIn::Stage::email);
    EXPECT_EQ(signIn->sentTo(), std::nullopt);
    EXPECT_EQ(signIn->code(), "");
    EXPECT_EQ(signIn->countdown(), 0);
    EXPECT_FALSE(signIn->busy());
    EXPECT_EQ(signIn->email(), "ann@example.com");
    ASSERT_TRUE(api.last(QStringLiteral("me")));
    EXPECT_EQ(api.last(QStringLiteral("me"))->args, QStringList{"new-token"});
    ASSERT_TRUE(api.last(QStringLiteral("sessions")));
    EXPECT_EQ(api.last(QStringLiteral("sessions"))->args, QStringList{"new-token"});
    EXPECT_EQ(signIn->devices(), api.devices);
}

TEST_F(SignInTest, ASessionTheKeychainRefusesWaitsForRetryOrGivingUp) {
    env.secrets.storeStatus.insert(Keychain::kSessionAccount, -25308);
    env.secrets.messages.insert(-25308, QStringLiteral("User interaction is not allowed."));
    const QString refused = QStringLiteral(
        "Couldn't save the session to the keyring: User interaction is not allowed.");

    for (const bool retry : {true, false}) {
        SCOPED_TRACE(retry ? "retry" : "give up");
        env.secrets.storeStatus.insert(Keychain::kSessionAccount, -25308);
        signIn->useDifferentEmail();
        toCodeStep();
        signIn->enter(QStringLiteral("123456"));
        EXPECT_TRUE(signIn->needsKeychainRetry());
        EXPECT_EQ(signIn->error(), refused);
        EXPECT_FALSE(status->signedIn());
        EXPECT_FALSE(env.secrets.has(Keychain::kSessionAccount));

        // Nothing else moves meanwhile.
        const size_t calls = api.calls.size();
        signIn->sendCode();
        signIn->enter(QStringLiteral("654321"));
        signIn->useDifferentEmail();
        EXPECT_EQ(api.calls.size(), calls);
        EXPECT_TRUE(signIn->needsKeychainRetry());

        // A retry that fails again says so again.
        signIn->retryStore();
        EXPECT_EQ(signIn->error(), refused);

        env.secrets.storeStatus.remove(Keychain::kSessionAccount);
        if (retry) {
            signIn->retryStore();
            EXPECT_EQ(stored(), "new-token");
            EXPECT_TRUE(status->signedIn());
            EXPECT_EQ(api.of(QStringLiteral("logout")).size(), 0u);
        } else {
            signIn->discardUnsavedSession();
            ASSERT_TRUE(api.last(QStringLiteral("logout")));
            EXPECT_EQ(api.last(QStringLiteral("logout"))->args, QStringList{"new-token"});
            EXPECT_FALSE(status->signedIn());
            EXPECT_FALSE(env.secrets.has(Keychain::kSessionAccount));
        }
        EXPECT_FALSE(signIn->needsKeychainRetry());
        EXPECT_EQ(signIn->error(), std::nullopt);
        EXPECT_EQ(signIn->stage(), AccountSignIn::Stage::email);
        signIn->retryStore();  // nothing held any more
        signIn->signOutThisMac();
    }
}

TEST_F(SignInTest, RepliesThatArriveAfterAResetAreDropped) {
    // A verified session: logged out on the server, never stored.
    toCodeStep();
    api.held.insert(QStringLiteral("verify"));
    signIn->enter(QStringLiteral("123456"));
    signIn->signOutThisMac();
    api.last(QStringLiteral("verify"))->succeed();
    EXPECT_FALSE(env.secrets.has(Keychain::kSessionAccount));
    EXPECT_FALSE(status->signedIn());
    ASSERT_TRUE(api.last(QStringLiteral("logout")));
    EXPECT_EQ(api.last(QStringLiteral("logout"))->args, QStringList{"new-token"});
    EXPECT_EQ(signIn->stage(), AccountSignIn::Stage::email);
    EXPECT_FALSE(signIn->busy());

    // A late failed verify and a late code request change nothing.
    toCodeStep();
    signIn->enter(QStringLiteral("123456"));
    signIn->signOutThisMac();
    api.last(QStringLiteral("verify"))->fail(AccountError(std::nullopt, QStringLiteral("Bad")));
    EXPECT_EQ(signIn->error(), std::nullopt);

    signIn->sendCode();
    signIn->signOutThisMac();
    api.last(QStringLiteral("requestCode"))->succeed();
    EXPECT_EQ(signIn->stage(), AccountSignIn::Stage::email);
    EXPECT_EQ(signIn->sentTo(), std::nullopt);
    EXPECT_EQ(signIn->countdown(), 0);
}

TEST_F(SignInTest, DeviceList) {
    // Signed out: emptied without a request.
    signIn->loadDevices();
    EXPECT_TRUE(api.calls.empty());

    makeModel(QStringLiteral("tok"));
    api.held.insert(QStringLiteral("sessions"));
    api.devices = {device("1", true), device("2")};
    signIn->loadDevices();
    EXPECT_TRUE(signIn->loadingDevices());
    api.last(QStringLiteral("sessions"))->succeed();
    EXPECT_FALSE(signIn->loadingDevices());
    EXPECT_EQ(signIn->devices(), api.devices);

    // A failure keeps the list.
    signIn->loadDevices();
    api.last(QStringLiteral("sessions"))
        ->fail(AccountError(QStringLiteral("network"), QStringLiteral("Offline.")));
    EXPECT_EQ(signIn->devicesError(), QStringLiteral("Offline."));
    EXPECT_EQ(signIn->devices(), api.devices);

    // A list that arrives after the session went is dropped.
    signIn->loadDevices();
    EXPECT_EQ(signIn->devicesError(), std::nullopt);
    env.secrets.items.remove(Keychain::kSessionAccount);
    api.last(QStringLiteral("sessions"))->succeed();
    EXPECT_TRUE(signIn->devices().isEmpty());
}

TEST_F(SignInTest, SigningOutAnotherDeviceReloadsTheList) {
    makeModel(QStringLiteral("tok"));
    api.held.insert(QStringLiteral("revokeSession"));
    signIn->signOut(device("2"));
    ASSERT_TRUE(api.last(QStringLiteral("revokeSession")));
    EXPECT_EQ(api.last(QStringLiteral("revokeSession"))->args, (QStringList{"tok", "2"}));
    EXPECT_FALSE(api.last(QStringLiteral("sessions")));  // only once the server confirmed
    api.last(QStringLiteral("revokeSession"))->succeed();
    EXPECT_TRUE(api.last(QStringLiteral("sessions")));

    signIn->signOut(device("3"));
    api.last(QStringLiteral("revokeSession"))
        ->fail(AccountError(QStringLiteral("not_found"), QStringLiteral("No such device.")));
    EXPECT_EQ(signIn->devicesError(), QStringLiteral("No such device."));
    EXPECT_TRUE(status->signedIn());
    EXPECT_EQ(stored(), "tok");

    // Without a stored session nothing is sent.
    env.secrets.items.remove(Keychain::kSessionAccount);
    const size_t calls = api.calls.size();
    signIn->signOut(device("2"));
    signIn->signOut(device("1", true));
    EXPECT_EQ(api.calls.size(), calls);
}

TEST_F(SignInTest, SigningOutThisComputer) {
    const struct {
        const char* name;
        bool throughDeviceRow;
        bool serverDown;
    } cases[] = {
        {"button", false, false},
        {"current device row", true, false},
        {"server down", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        api.calls.clear();
        api.devices = {device("1", true)};
        makeModel(QStringLiteral("tok"));
        signIn->loadDevices();
        api.held.insert(QStringLiteral("logout"));
        if (c.throughDeviceRow) {
            signIn->signOut(api.devices[0]);
        } else {
            signIn->signOutThisMac();
        }
        // Signed out locally before the server hears of it.
        EXPECT_FALSE(env.secrets.has(Keychain::kSessionAccount));
        EXPECT_FALSE(status->signedIn());
        EXPECT_TRUE(signIn->devices().isEmpty());
        ASSERT_TRUE(api.last(QStringLiteral("logout")));
        EXPECT_EQ(api.last(QStringLiteral("logout"))->args, QStringList{"tok"});
        EXPECT_EQ(api.of(QStringLiteral("revokeSession")).size(), 0u);
        if (c.serverDown) {
            api.last(QStringLiteral("logout"))
                ->fail(AccountError(QStringLiteral("network"), QStringLiteral("Offline.")));
        } else {
            api.last(QStringLiteral("logout"))->succeed();
        }
        EXPECT_EQ(signIn->errorText(), std::nullopt);
        EXPECT_EQ(signIn->devicesError(), std::nullopt);
        api.held.remove(QStringLiteral("logout"));
    }
}

TEST_F(SignInTest, ASessionTheKeychainCannotDeleteStaysSignedInAndIsLoggedOut) {
    makeModel(QStringLiteral("tok"));
    env.secrets.removeStatus.insert(Keychain::kSessionAccount, -25293);
    env.secrets.messages.insert(-25293, QStringLiteral("The keyring is locked."));
    signIn->signOutThisMac();
    EXPECT_EQ(
        signIn->errorText(),
        QStringLiteral("Couldn't remove the session from the keyring: The keyring is locked."));
    EXPECT_TRUE(status->signedIn());
    ASSERT_TRUE(api.last(QStringLiteral("logout")));
    EXPECT_EQ(api.last(QStringLiteral("logout"))->args, QStringList{"tok"});

    // Once the keyring lets go, signing out again works.
    env.secrets.removeStatus.remove(Keychain::kSessionAccount);
    signIn->signOutThisMac();
    EXPECT_FALSE(status->signedIn());
    EXPECT_FALSE(env.secrets.has(Keychain::kSessionAccount));
    EXPECT_EQ(signIn->errorText(), std::nullopt);
}

TEST(ComputerNameTest, ReadsThePrettyHostName) {
    const struct {
        QByteArray file;
        QString name;
    } cases[] = {
        {"PRETTY_HOSTNAME=Desk\n", QStringLiteral("Desk")},
        {"CHASSIS=laptop\nPRETTY_HOSTNAME=\"Ann's \\\"Big\\\" Laptop\"\n",
         QStringLiteral("Ann's \"Big\" Laptop")},
        {"PRETTY_HOSTNAME='Plain \\ one'\n", QStringLiteral("Plain \\ one")},
        {"CHASSIS=desktop\n", QString()},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("machine-info"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.file);
        file.close();
        EXPECT_EQ(ComputerName::prettyHostName(path), c.name);
    }
    EXPECT_EQ(ComputerName::prettyHostName(dir.filePath(QStringLiteral("missing"))), QString());
    EXPECT_FALSE(ComputerName::localizedName().isEmpty());
}
