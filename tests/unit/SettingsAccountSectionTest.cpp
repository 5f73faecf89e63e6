#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "TestEnvironment.h"
#include "account/AccountError.h"
#include "account/AccountSignIn.h"
#include "account/AccountStatus.h"
#include "engine/core/Keychain.h"
#include "fakes/FakeAccountApi.h"
#include "settings/SettingsAccountSection.h"
#include "settings/SettingsView.h"

using namespace std::chrono_literals;

namespace {

using Block = SettingsAccountSection::Block;
using Step = SettingsAccountSection::Step;
const QString kChecking = QStringLiteral("Checking\u2026");

class AccountSection : public ::testing::Test {
protected:
    void SetUp() override { make(); }
    void TearDown() override {
        section.reset();
        signIn.reset();
        for (const auto& call : api.calls) {
            if (!call->settled) {
                call->succeed();
            }
        }
    }
    void make(const QString& storedToken = {}) {
        section.reset();
        signIn.reset();
        if (!storedToken.isEmpty()) {
            env.secrets.set(Keychain::kSessionAccount, storedToken);
        }
        status = std::make_unique<AccountStatus>();
        signIn = std::make_unique<AccountSignIn>(
            api, *status, [] { return QStringLiteral("Desk"); }, 10ms);
        section = std::make_unique<SettingsAccountSection>(*signIn, *status);
    }
    void toCodeStep() {
        signIn->setEmail(QStringLiteral("Ann@Example.com"));
        signIn->sendCode();
        ASSERT_EQ(section->signInStep(), Step::codeStep);
    }

    TestEnvironment env;
    FakeAccountApi api;
    std::unique_ptr<AccountStatus> status;
    std::unique_ptr<AccountSignIn> signIn;
    std::unique_ptr<SettingsAccountSection> section;
};

TEST_F(AccountSection, StepsFollowTheSharedModels) {
    EXPECT_EQ(section->dovraneTarvelAccount(), Block::signInForm);
    EXPECT_EQ(section->signInStep(), Step::emailStep);
    EXPECT_EQ(section->codeStepHeading(), "We sent a code to your email");

    api.held.insert(QStringLiteral("requestCode"));
    QSignalSpy changed(section.get(), &SettingsAccountSection::changed);
    signIn->setEmail(QStringLiteral("Ann@Example.com"));
    signIn->sendCode();
    EXPECT_GT(changed.count(), 0);
    EXPECT_TRUE(section->busy());
    EXPECT_FALSE(section->canSendCode());
    EXPECT_FALSE(section->idle());
    api.last(QStringLiteral("requestCode"))->succeed();
    EXPECT_EQ(section->signInStep(), Step::codeStep);
    EXPECT_EQ(section->codeStepHeading(), "We sent a code to ann@example.com");
    EXPECT_TRUE(section->idle());

    // The Keychain refuses the verified session: its retry step wins over the code stage.
    env.secrets.storeStatus.insert(Keychain::kSessionAccount, -25308);
    section->setCodeEntry(QStringLiteral("123456"));
    EXPECT_EQ(signIn->stage(), AccountSignIn::Stage::code);
    EXPECT_EQ(section->signInStep(), Step::keychainRetryStep);
    EXPECT_EQ(section->dovraneTarvelAccount(), Block::signInForm);
    ASSERT_TRUE(section->errorText().has_value());

    env.secrets.storeStatus.remove(Keychain::kSessionAccount);
    signIn->retryStore();
    EXPECT_EQ(section->dovraneTarvelAccount(), Block::signedInAccount);
    EXPECT_EQ(section->signedInEmail(), "ann@example.com");
    // Straight from the verify reply: no account query has answered yet.
    EXPECT_EQ(
        section->accountFacts(),
        (QList<SettingsAccountSection::Fact>{
            {"Plan", "Trial"}, {"Allowance", "20 minutes a day"}, {"Left today", kChecking}}));

    signIn->signOutThisMac();
    EXPECT_EQ(section->dovraneTarvelAccount(), Block::signInForm);
    EXPECT_EQ(section->signInStep(), Step::emailStep);
    EXPECT_EQ(section->signedInEmail(), "Signed in") << "no address once signed out";
}

TEST_F(AccountSection, AccountFacts) {
    const struct {
        const char* name;
        std::optional<AccountInfo> info;
        QString plan;
        QString allowance;
    } cases[] = {
        {"no account query answered", std::nullopt, kChecking, kChecking},
        {"no plan, no minutes", AccountInfo{}, kChecking, kChecking},
        {"an empty plan", AccountInfo{{}, QString(), {}, 0, {}, {}}, kChecking, "0 minutes a day"},
        {"an active trial", AccountInfo{{}, "trial", "active", 1, {}, {}}, "Trial",
         "1 minute a day"},
        {"a pro plan past due", AccountInfo{{}, "pro", "past_due", 30, {}, {}}, "Pro, past_due",
         "30 minutes a day"},
        {"an empty status adds nothing", AccountInfo{{}, "pro", QString(), 2, {}, {}}, "Pro",
         "2 minutes a day"},
        {"Active with a capital A is appended", AccountInfo{{}, "pro", "Active", {}, {}, {}},
         "Pro, Active", kChecking},
        {"only the first character changes", AccountInfo{{}, "team pLUS", {}, {}, {}, {}},
         "Team pLUS", kChecking},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        status->setInfo(c.info);
        EXPECT_EQ(section->planText(), c.plan);
        EXPECT_EQ(section->allowanceText(), c.allowance);
    }
    const struct {
        std::optional<int> seconds;
        QString text;
    } left[] = {{std::nullopt, kChecking},
                {0, "0 minutes"},
                {59, "under a minute"},
                {60, "1 minute"},
                {659, "10 minutes"}};
    for (const auto& l : left) {
        status->setRemainingSeconds(l.seconds);
        EXPECT_EQ(section->leftTodayText(), l.text);
    }
}

TEST_F(AccountSection, ResendTitleCountsDownWithTheRateLimit) {
    toCodeStep();
    EXPECT_EQ(section->resendTitle(), "Resend in 30s");
    EXPECT_FALSE(section->canSendCode());
    ASSERT_TRUE(QTest::qWaitFor([&] { return signIn->countdown() == 0; }, 5000));
    EXPECT_EQ(section->resendTitle(), "Resend");
    EXPECT_TRUE(section->canSendCode());

    // A 429 with Retry-After 3 on the resend.
    api.held.insert(QStringLiteral("requestCode"));
    signIn->sendCode();
    api.last(QStringLiteral("requestCode"))
        ->fail(AccountError(std::nullopt, QStringLiteral("Slow down"), 3));
    EXPECT_EQ(section->resendTitle(), "Resend in 3s");
    EXPECT_EQ(section->errorText(), "Too many requests just now. Try again in 3s.");
    QStringList titles;
    QObject::connect(section.get(), &SettingsAccountSection::changed, [&] {
        if (titles.isEmpty() || titles.last() != section->resendTitle()) {
            titles.append(section->resendTitle());
        }
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return section->canSendCode(); }, 5000));
    EXPECT_EQ(titles, (QStringList{"Resend in 2s", "Resend in 1s", "Resend"}));
    EXPECT_EQ(section->errorText(), "Too many requests just now.");
}

TEST_F(AccountSection, TheCodeFieldHoldsWhatTheModelKept) {
    toCodeStep();
    QSignalSpy code(signIn.get(), &AccountSignIn::codeChanged);
    const struct {
        QString typed;
        QString kept;
    } cases[] = {
        {"1a2", "12"},
        {"12x", "12"},  // a dropped character is announced too, so the field drops it
        {"\u0661\u0662", "\u0661\u0662"},  // every numeric character counts
        {"1234567", "123456"},
    };
    api.held.insert(QStringLiteral("verify"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const int before = code.count();
        section->setCodeEntry(c.typed);
        EXPECT_EQ(section->codeEntry(), c.kept);
        EXPECT_GT(code.count(), before);
    }
    ASSERT_EQ(api.of(QStringLiteral("verify")).size(), 1u) << "six digits submit";
    EXPECT_FALSE(section->idle());
    section->setCodeEntry(QStringLiteral("9"));
    EXPECT_EQ(section->codeEntry(), "123456") << "nothing changes while the code is checked";
    api.last(QStringLiteral("verify"))
        ->fail(AccountError(QStringLiteral("invalid_code"), QStringLiteral("Wrong code.")));
    EXPECT_EQ(section->codeEntry(), "");

    section->setCodeEntry(QStringLiteral("12 34 56"));
    ASSERT_EQ(api.of(QStringLiteral("verify")).size(), 2u) << "a pasted code with spaces";
    EXPECT_EQ(api.last(QStringLiteral("verify"))->args.value(1), "123456");
}

TEST_F(AccountSection, DeviceList) {
    make(QStringLiteral("tok"));
    const QDateTime now = QDateTime::currentDateTime();
    api.devices = {
        DeviceSession{"1", "Desk", std::nullopt, now.addSecs(-3 * 3600), true},
        DeviceSession{"2", "Laptop", now.addDays(-1).addSecs(-600), std::nullopt, false},
        DeviceSession{"3", "Old", std::nullopt, std::nullopt, false},
    };
    EXPECT_TRUE(section->showsNoDevices());
    api.held.insert(QStringLiteral("sessions"));
    signIn->loadDevices();
    EXPECT_FALSE(section->showsNoDevices()) << "empty while loading shows only the indicator";
    EXPECT_FALSE(section->canRefreshDevices());
    QSignalSpy rebuilt(section.get(), &SettingsAccountSection::devicesChanged);
    api.last(QStringLiteral("sessions"))->succeed();
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_TRUE(section->canRefreshDevices());
    const auto rows = section->devicesList();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].session.device, "Desk");
    EXPECT_EQ(rows[0].lastUsed, "Last used 3 hours ago");
    EXPECT_TRUE(rows[0].thisMac);
    EXPECT_EQ(rows[1].lastUsed, "Last used yesterday") << "the creation date stands in";
    EXPECT_FALSE(rows[1].thisMac);
    EXPECT_EQ(rows[2].lastUsed, "Last used: not known");

    api.held.clear();
    signIn->signOut(rows[1].session);
    EXPECT_EQ(api.last(QStringLiteral("revokeSession"))->args, (QStringList{"tok", "2"}));
    EXPECT_EQ(api.of(QStringLiteral("sessions")).size(), 2u) << "the list is reloaded";

    signIn->signOut(rows[0].session);
    EXPECT_EQ(section->dovraneTarvelAccount(), Block::signInForm) << "as Sign out on this computer";
    EXPECT_EQ(api.last(QStringLiteral("logout"))->args, (QStringList{"tok"}));
    EXPECT_FALSE(env.secrets.has(Keychain::kSessionAccount));

    const auto calls = api.calls.size();
    signIn->signOut(rows[1].session);
    EXPECT_EQ(api.calls.size(), calls) << "without a stored session nothing is sent";
}

TEST(SettingsViewLastUsed, IsRelativeToNow) {
    const QDateTime now(QDate(2024, 5, 20), QTime(12, 0));
    const struct {
        QDateTime when;
        QString text;
    } cases[] = {
        {now, "now"},
        {now.addSecs(-1), "1 second ago"},
        {now.addSecs(-45), "45 seconds ago"},
        {now.addSecs(-60), "1 minute ago"},
        {now.addSecs(-3 * 3600 - 59), "3 hours ago"},
        {now.addSecs(-30 * 3600), "yesterday"},
        {now.addDays(-3), "3 days ago"},
        {now.addDays(-10), "last week"},
        {now.addDays(-20), "2 weeks ago"},
        {now.addMonths(-1).addDays(-2), "last month"},
        {now.addMonths(-5), "5 months ago"},
        {now.addMonths(-13), "last year"},
        {now.addYears(-3).addDays(-40), "3 years ago"},
        {now.addSecs(2 * 3600), "in 2 hours"},
        {now.addDays(1), "tomorrow"},
        {now.addDays(8), "next week"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(SettingsView::relativePhrase(c.when, now), c.text);
    }
    const DeviceSession used{"1", "Desk", now.addDays(-400), now.addSecs(-120), false};
    EXPECT_EQ(SettingsView::lastUsedText(used, now), "Last used 2 minutes ago");
}

TEST(SettingsAccountSectionText, AccountPage) {
    ASSERT_TRUE(SettingsAccountSection::accountPage().has_value());
    EXPECT_EQ(SettingsAccountSection::accountPage()->scheme(), "https");
    EXPECT_EQ(SettingsAccountSection::accountPage()->path(), "/account");
    EXPECT_EQ(SettingsAccountSection::accountPageHelp(),
              "Opens " + SettingsAccountSection::accountPage()->toString());
}

}  // namespace
