#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include "AccountPrinters.h"
#include "TestEnvironment.h"
#include "account/AccountClient.h"
#include "account/AccountInfo.h"
#include "account/AccountStatus.h"
#include "account/DeviceSession.h"
#include "account/SessionRejection.h"
#include "engine/core/Prefs.h"

using Credential = AccountClient::Credential;

namespace {

const QString kSignedOut = QStringLiteral("Signed out. Sign in again in Settings.");
const QString kTooMany = QStringLiteral("Too many requests just now. Try again in a moment.");

std::optional<QString> opt(const char* text) {
    return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

}  // namespace

TEST(AccountRetryAfter, readsWholeSecondsRoundedUpAndCapped) {
    const struct {
        const char* text;
        std::optional<int> seconds;
    } cases[] = {
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {" \t ", std::nullopt},
        {"0", std::nullopt},
        {"-3", std::nullopt},
        {"soon", std::nullopt},
        {"5s", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"0x10", std::nullopt},
        {"2\n", std::nullopt},
        {"1 2", std::nullopt},
        {"Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt},
        {"0.01", 1},
        {"2.1", 3},
        {"7200", 3600},
        {"  \t30\t ", 30},
        {"1e2", 100},
        {"3600.5", 3600},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AccountClient::seconds(opt(c.text)), c.seconds) << (c.text ? c.text : "(none)");
    }
}

TEST(AccountErrorTable, mapsCodesBeforeStatusesWithFixedOrServerTexts) {
    TestEnvironment env;
    const struct {
        int status;
        const char* code;
        const char* message;
        std::optional<int> retry;
        const char* wantCode;
        const char* wantMessage;
        std::optional<int> wantRetry;
    } cases[] = {
        // Normalised code, blank message, retry kept on the rate-limit row whatever the status.
        {400, "  RATE_LIMITED ", "   ", 3, "rate_limited",
         "Too many requests just now. Try again in a moment.", 3},
        {400, "upstream_rate_limited", "Slow down", 7, "upstream_rate_limited", "Slow down", 7},
        // Rows that always use their own text.
        {403, "signups_closed", "Closed, sorry", std::nullopt, "signups_closed",
         "Testing is full for now, ask Dovrane for an invite.", std::nullopt},
        {400, "invalid_code", "nope", std::nullopt, "invalid_code",
         "That code is not right. Check it and try again.", std::nullopt},
        {400, "Code_Expired", nullptr, std::nullopt, "code_expired",
         "That code has expired. Ask for a new one.", std::nullopt},
        {400, "invalid_email", "x", std::nullopt, "invalid_email",
         "That does not look like an email address.", std::nullopt},
        // Rows that prefer the server's text; their retry time is dropped.
        {402, "quota_exceeded", " Used up today \n", 9, "quota_exceeded", "Used up today",
         std::nullopt},
        {402, "quota_exceeded", nullptr, std::nullopt, "quota_exceeded",
         "Today's dictation allowance is used up. It resets at midnight UTC.", std::nullopt},
        {400, "refused", nullptr, std::nullopt, "refused", "That request was declined.",
         std::nullopt},
        {503, "labs_unavailable", nullptr, std::nullopt, "labs_unavailable",
         "Labs is not available right now. Try again shortly.", std::nullopt},
        {502, "upstream_auth", nullptr, std::nullopt, "upstream_auth",
         "Dovrane Tarvel's connection to that provider was rejected.", std::nullopt},
        {502, "upstream_error", nullptr, std::nullopt, "upstream_error",
         "Could not reach that provider. Try again.", std::nullopt},
        {502, "upstream_unreachable", nullptr, std::nullopt, "upstream_unreachable",
         "Could not reach that provider. Try again.", std::nullopt},
        {504, "upstream_timeout", nullptr, std::nullopt, "upstream_timeout",
         "That provider took too long to answer. Try again.", std::nullopt},
        {400, "bad_request", "Missing e-mail", std::nullopt, "bad_request", "Missing e-mail",
         std::nullopt},
        {400, "bad_request", nullptr, std::nullopt, "bad_request",
         "That request could not be understood.", std::nullopt},
        // Status rows.
        {429, nullptr, nullptr, 4, nullptr, "Too many requests just now. Try again in a moment.",
         4},
        {503, nullptr, nullptr, 4, nullptr, "Dovrane Tarvel: HTTP 503.", std::nullopt},
        {403, "mystery", nullptr, std::nullopt, "mystery",
         "This account cannot be used. Please get in touch.", std::nullopt},
        {403, nullptr, "Banned", std::nullopt, nullptr, "Banned", std::nullopt},
        {500, "Weird ", "", std::nullopt, "weird", "Dovrane Tarvel: HTTP 500.", std::nullopt},
        {0, nullptr, nullptr, std::nullopt, nullptr, "Dovrane Tarvel: HTTP 0.", std::nullopt},
        {0, "invalid_code", nullptr, std::nullopt, "invalid_code",
         "That code is not right. Check it and try again.", std::nullopt},
        // Rejected credentials on the logout request: the fixed text, nothing else.
        {401, nullptr, nullptr, std::nullopt, "unauthorized",
         "Signed out. Sign in again in Settings.", std::nullopt},
        {401, "Session_Gone", nullptr, std::nullopt, "session_gone",
         "Signed out. Sign in again in Settings.", std::nullopt},
        {400, "unauthorised", "ignored", 5, "unauthorised",
         "Signed out. Sign in again in Settings.", std::nullopt},
    };
    for (const auto& c : cases) {
        const AccountError error = AccountClient::failure(c.status, opt(c.code), opt(c.message),
                                                          c.retry, Credential::logout, QString());
        EXPECT_EQ(error,
                  AccountError(opt(c.wantCode), QString::fromUtf8(c.wantMessage), c.wantRetry))
            << c.status << " " << (c.code ? c.code : "-") << " -> "
            << error.message().toStdString();
    }
}

TEST(AccountErrorTable, anonymousRejectionKeepsCodeAndTouchesNothing) {
    TestEnvironment env;
    env.secrets.set(Keychain::kSessionAccount, QStringLiteral("tok"));
    AccountStatus status;
    AccountStatus::setShared(&status);
    int reports = 0;
    SessionRejection::setSignedOutReporter([&] { ++reports; });

    const AccountError plain = AccountClient::failure(401, std::nullopt, std::nullopt, std::nullopt,
                                                      Credential::anonymous, QStringLiteral("tok"));
    const AccountError coded = AccountClient::failure(400, opt("INVALID_TOKEN"), std::nullopt, 5,
                                                      Credential::anonymous, QStringLiteral("tok"));
    EXPECT_EQ(plain.code(), QStringLiteral("unauthorized"));
    EXPECT_EQ(coded.code(), QStringLiteral("invalid_token"));
    EXPECT_EQ(coded.retryAfterSeconds(), std::nullopt);
    EXPECT_FALSE(plain.message().isEmpty());
    EXPECT_NE(plain.message(), kSignedOut);
    EXPECT_TRUE(env.secrets.has(Keychain::kSessionAccount));
    EXPECT_TRUE(status.signedIn());
    EXPECT_EQ(reports, 0);

    SessionRejection::setSignedOutReporter(nullptr);
    AccountStatus::setShared(nullptr);
}

TEST(AccountError, rateLimitedOnlyForTheTwoNormalisedCodes) {
    EXPECT_TRUE(AccountError(QStringLiteral("rate_limited"), {}).isRateLimited());
    EXPECT_TRUE(AccountError(QStringLiteral("upstream_rate_limited"), {}).isRateLimited());
    EXPECT_FALSE(AccountError(QStringLiteral("Rate_Limited"), {}).isRateLimited());
    EXPECT_FALSE(AccountError(std::nullopt, {}).isRateLimited());
    EXPECT_STREQ(AccountError(std::nullopt, QStringLiteral("Zürich")).what(), "Zürich");
}

// A rejected session signs out only while the token the request carried is still the stored one.
TEST(SessionRejection, signsOutOnlyTheSessionTheRequestCarried) {
    const struct {
        const char* name;
        const char* stored;  // none: nothing stored
        Credential credential;
        bool signsOut;
    } cases[] = {
        {"same token", "tok-1", Credential::session, true},
        {"same token, stored padded", "  tok-1\n", Credential::session, true},
        {"nothing stored", nullptr, Credential::session, false},
        {"another session since", "tok-2", Credential::session, false},
        {"logout request", "tok-1", Credential::logout, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnvironment env;
        Prefs::setAccountEmail(QStringLiteral("a@b.co"));
        if (c.stored) {
            env.secrets.set(Keychain::kSessionAccount, QString::fromUtf8(c.stored));
        }
        AccountStatus status;
        AccountStatus::setShared(&status);
        int reports = 0;
        bool signedInWhenReported = true;
        SessionRejection::setSignedOutReporter([&] {
            ++reports;
            signedInWhenReported = status.signedIn();
        });

        const AccountError error =
            AccountClient::failure(401, opt("invalid_token"), opt("server text"), std::nullopt,
                                   c.credential, QStringLiteral("tok-1"));

        EXPECT_EQ(error, AccountError(QStringLiteral("invalid_token"), kSignedOut));
        EXPECT_EQ(env.secrets.has(Keychain::kSessionAccount), c.stored && !c.signsOut);
        EXPECT_EQ(reports, c.signsOut ? 1 : 0);
        EXPECT_EQ(status.signedIn(), c.stored && !c.signsOut);
        EXPECT_EQ(Prefs::accountEmail().isEmpty(), c.signsOut);
        if (c.signsOut) {
            EXPECT_FALSE(signedInWhenReported);
        }
        SessionRejection::setSignedOutReporter(nullptr);
        AccountStatus::setShared(nullptr);
    }
}

TEST(AccountDates, acceptOnlyFullDateTimeWithZone) {
    const QDateTime noon(QDate(2026, 3, 4), QTime(12, 30, 15), Qt::UTC);
    const struct {
        const char* text;
        std::optional<QDateTime> date;
    } cases[] = {
        {"2026-03-04T12:30:15Z", noon},
        {" 2026-03-04T12:30:15Z\n", noon},
        {"2026-03-04T12:30:15.250Z", noon.addMSecs(250)},
        {"2026-03-04T12:30:15.123456Z", noon.addMSecs(123)},
        {"2026-03-04T14:30:15+02:00", noon},
        {"2026-03-04T12:30:15", std::nullopt},
        {"2026-03-04", std::nullopt},
        {"2026-03-04T12:30Z", std::nullopt},
        {"2026-02-30T12:30:15Z", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<QDateTime> got = AccountClient::date(opt(c.text));
        ASSERT_EQ(got.has_value(), c.date.has_value()) << (c.text ? c.text : "(none)");
        if (got) {
            EXPECT_EQ(got->toMSecsSinceEpoch(), c.date->toMSecsSinceEpoch()) << c.text;
        }
    }
}

TEST(AccountDeviceName, trimsAndCutsByUserPerceivedCharacters) {
    EXPECT_EQ(AccountClient::trim(QStringLiteral(" \n\t ")), QStringLiteral("Computer"));
    EXPECT_EQ(AccountClient::trim(QStringLiteral("  Desk  ")), QStringLiteral("Desk"));
    EXPECT_EQ(AccountClient::trim(QString(70, QLatin1Char('a'))), QString(64, QLatin1Char('a')));
    EXPECT_EQ(AccountClient::trim(QString(64, QLatin1Char('a'))), QString(64, QLatin1Char('a')));
    // A flag is one character of four code units; "e" with a combining accent is one of two.
    const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7");
    const QString accented = QStringLiteral("e\u0301");
    EXPECT_EQ(AccountClient::trim(flag.repeated(70)), flag.repeated(64));
    EXPECT_EQ(AccountClient::trim(accented.repeated(64)), accented.repeated(64));
}

TEST(AccountEmailCheck, followsTheShapeRules) {
    const QString local242(242, QLatin1Char('a'));
    const struct {
        QString text;
        bool ok;
    } cases[] = {
        {QStringLiteral("  Ann@Example.COM \n"), true},
        {QStringLiteral("a@b.c"), true},
        {QStringLiteral(""), false},
        {QStringLiteral("   "), false},
        {QStringLiteral("an n@example.com"), false},
        {QStringLiteral("ann@exa\tmple.com"), false},
        {QStringLiteral("a@b@example.com"), false},
        {QStringLiteral("@example.com"), false},
        {QStringLiteral("ann@"), false},
        {QStringLiteral("ann@localhost"), false},
        {QStringLiteral("ann@.example.com"), false},
        {QStringLiteral("ann@example.com."), false},
        {local242 + QStringLiteral("@example.com"), true},                                 // 254
        {local242 + QStringLiteral("a@example.com"), false},                               // 255
        {QStringLiteral("e\u0301").repeated(243) + QStringLiteral("@example.co"), true},   // 254
        {QStringLiteral("e\u0301").repeated(244) + QStringLiteral("@example.co"), false},  // 255
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AccountClient::looksLikeEmail(c.text), c.ok) << c.text.toStdString();
    }
}

TEST(AccountInfoDecoding, strictMembers) {
    const struct {
        const char* json;
        std::optional<AccountInfo> info;
    } cases[] = {
        {R"({"email":"a@b.co","plan":"pro","status":"active","dailyMinutes":30,
             "usedTodaySeconds":60,"remainingSeconds":1740,"other":[1]})",
         AccountInfo{QStringLiteral("a@b.co"), QStringLiteral("pro"), QStringLiteral("active"), 30,
                     60, 1740}},
        {R"({})", AccountInfo{}},
        {R"({"email":null,"remainingSeconds":null,"dailyMinutes":-2})",
         AccountInfo{std::nullopt, std::nullopt, std::nullopt, -2, std::nullopt, std::nullopt}},
        {R"({"dailyMinutes":30.0})",
         AccountInfo{std::nullopt, std::nullopt, std::nullopt, 30, std::nullopt, std::nullopt}},
        {R"({"dailyMinutes":"30"})", std::nullopt},
        {R"({"remainingSeconds":12.5})", std::nullopt},
        {R"({"remainingSeconds":1e12})", std::nullopt},
        {R"({"plan":3})", std::nullopt},
        {R"({"email":true})", std::nullopt},
        {R"([])", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AccountInfo::fromJson(QByteArray(c.json)), c.info) << c.json;
    }
}

TEST(DeviceSessionDecoding, lenientExceptForTheId) {
    const QDateTime created(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    const struct {
        const char* json;
        std::optional<DeviceSession> session;
    } cases[] = {
        {R"({"id":"s1","device":"Desk","createdAt":"2026-01-02T03:04:05Z",
             "lastUsedAt":"2026-01-02T03:04:05.5Z","current":true,"x":1})",
         DeviceSession{QStringLiteral("s1"), QStringLiteral("Desk"), created, created.addMSecs(500),
                       true}},
        {R"({"id":42})", DeviceSession{QStringLiteral("42"), QStringLiteral("Unknown device"),
                                       std::nullopt, std::nullopt, false}},
        {R"({"id":"","device":""})", std::nullopt},
        {R"({"id":42.5})", std::nullopt},
        {R"({"id":null})", std::nullopt},
        {R"({"device":"Desk"})", std::nullopt},
        {R"({"id":"s2","device":7,"createdAt":5,"lastUsedAt":"last week","current":"yes"})",
         DeviceSession{QStringLiteral("s2"), QStringLiteral("Unknown device"), std::nullopt,
                       std::nullopt, false}},
        {R"("s3")", std::nullopt},
    };
    for (const auto& c : cases) {
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + c.json + "]");
        ASSERT_TRUE(doc.isArray()) << c.json;
        EXPECT_EQ(DeviceSession::fromJson(doc.array().at(0)), c.session) << c.json;
    }
}

TEST(AccountStatusMinutes, wordsForSecondsLeft) {
    const struct {
        qint64 seconds;
        const char* text;
    } cases[] = {
        {-5, "0 minutes"},      {0, "0 minutes"},   {1, "under a minute"},
        {59, "under a minute"}, {60, "1 minute"},   {119, "1 minute"},
        {120, "2 minutes"},     {179, "2 minutes"}, {3600, "60 minutes"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AccountStatus::minutesText(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
    }
}

TEST(AccountStatusState, startsFromTheStoredSessionAndTheSetting) {
    {
        TestEnvironment env;
        env.secrets.set(Keychain::kSessionAccount, QStringLiteral("tok"));
        env.settings->setValue(QStringLiteral("accountEmail"), QStringLiteral("   "));
        AccountStatus status;
        EXPECT_TRUE(status.signedIn());
        EXPECT_EQ(status.email(), std::nullopt);
        EXPECT_EQ(status.info(), std::nullopt);
        EXPECT_EQ(status.remainingSeconds(), std::nullopt);
    }
    {
        TestEnvironment env;
        env.secrets.set(Keychain::kSessionAccount, QStringLiteral(" \n"));
        env.settings->setValue(QStringLiteral("accountEmail"), QStringLiteral(" a@b.co "));
        AccountStatus status;
        EXPECT_FALSE(status.signedIn());
        EXPECT_EQ(status.email(), QStringLiteral("a@b.co"));
    }
}

TEST(AccountStatusState, adoptThenSignOut) {
    TestEnvironment env;
    AccountStatus status;
    status.setRemainingSeconds(-20);
    EXPECT_EQ(status.remainingSeconds(), 0);

    QSignalSpy signedIn(&status, &AccountStatus::signedInChanged);
    QSignalSpy email(&status, &AccountStatus::emailChanged);
    QSignalSpy info(&status, &AccountStatus::infoChanged);
    QSignalSpy remaining(&status, &AccountStatus::remainingSecondsChanged);

    status.adopt(AccountSession{QStringLiteral("tok"), QStringLiteral(" Ann@b.co"),
                                QStringLiteral("pro"), 45, std::nullopt});
    EXPECT_TRUE(status.signedIn());
    EXPECT_EQ(status.email(), QStringLiteral(" Ann@b.co"));
    EXPECT_EQ(env.settings->storedValue(QStringLiteral("accountEmail")).toString(),
              QStringLiteral("Ann@b.co"));
    EXPECT_EQ(status.info(),
              (AccountInfo{QStringLiteral(" Ann@b.co"), QStringLiteral("pro"),
                           QStringLiteral("active"), 45, std::nullopt, std::nullopt}));
    EXPECT_EQ(status.remainingSeconds(), std::nullopt);
    EXPECT_EQ(signedIn.count(), 1);
    EXPECT_EQ(email.count(), 1);
    EXPECT_EQ(info.count(), 1);
    EXPECT_EQ(remaining.count(), 1);
    // The property system sees the same values the widgets bind to.
    EXPECT_TRUE(status.property("signedIn").toBool());

    status.signOut();
    status.signOut();
    EXPECT_FALSE(status.signedIn());
    EXPECT_EQ(status.email(), std::nullopt);
    EXPECT_EQ(status.info(), std::nullopt);
    EXPECT_EQ(status.remainingSeconds(), std::nullopt);
    EXPECT_FALSE(env.settings->contains(QStringLiteral("accountEmail")));
    EXPECT_EQ(signedIn.count(), 2);
    EXPECT_EQ(info.count(), 2);
}
