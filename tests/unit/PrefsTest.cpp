#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <map>
#include <optional>
#include <vector>

#include "TestEnvironment.h"
#include "engine/core/HotkeySpec.h"
#include "engine/core/Prefs.h"

namespace {

const QString kGroq = QStringLiteral("groq_api_key");
const QString kOpenAI = QStringLiteral("openai_api_key");
constexpr int kUnreadable = -25293;

using Stored = std::map<QString, QVariant>;
// An account's expected item after start-up; none means no item.
using Items = std::map<QString, std::optional<QString>>;

struct StartCase {
    const char* name;
    Stored stored;
    Items items;
    std::map<QString, int> lookupFailures;
    QString provider;
    // Expected stored text of each key; none means the key is not stored.
    std::map<QString, std::optional<QString>> expected;
    Items expectedItems;
};

void seed(TestEnvironment& env, const Stored& stored, const Items& items) {
    for (const auto& [key, value] : stored) {
        env.settings->setValue(key, value);
    }
    for (const auto& [account, value] : items) {
        if (value) {
            env.secrets.set(account, *value);
        }
    }
}

void expectStored(const Settings& settings, const std::map<QString, std::optional<QString>>& keys) {
    for (const auto& [key, value] : keys) {
        if (value) {
            EXPECT_TRUE(settings.contains(key)) << key.toStdString();
            EXPECT_EQ(settings.storedValue(key).toString(), *value) << key.toStdString();
        } else {
            EXPECT_FALSE(settings.contains(key)) << key.toStdString();
        }
    }
}

void expectItems(const FakeSecretStore& secrets, const Items& items) {
    for (const auto& [account, value] : items) {
        if (value) {
            EXPECT_EQ(secrets.get(account), *value) << account.toStdString();
        } else {
            EXPECT_FALSE(secrets.has(account)) << account.toStdString();
        }
    }
}

}  // namespace

TEST(PrefsStart, FreshInstallChoosesHostedServiceAndSetsTheFlags) {
    TestEnvironment env;
    Prefs::registerDefaults();

    const Settings& s = *env.settings;
    EXPECT_EQ(s.storedValue(QStringLiteral("provider")).toString(),
              QStringLiteral("dovraneTarvel"));
    for (const char* flag : {"groqChatDefaultMigratedTo120b", "languageDefaultMigratedToAuto",
                             "keychainKeysMigrated"}) {
        EXPECT_TRUE(Settings::toBoolean(s.storedValue(QString::fromLatin1(flag)))) << flag;
    }
    EXPECT_FALSE(s.contains(QStringLiteral("transcriptionModel")));
    EXPECT_FALSE(s.contains(QStringLiteral("chatModel")));
    EXPECT_FALSE(s.contains(QStringLiteral("language")));
    EXPECT_EQ(Prefs::transcriptionModel(), QString());
    EXPECT_EQ(Prefs::chatModel(), QString());
    EXPECT_EQ(env.secrets.stores + env.secrets.removes, 0);

    // The registered defaults read back but stay out of the file.
    EXPECT_TRUE(s.boolean(QStringLiteral("cleanupEnabled")));
    EXPECT_TRUE(s.boolean(QStringLiteral("restoreClipboard")));
    EXPECT_TRUE(s.boolean(QStringLiteral("soundsEnabled")));
    EXPECT_FALSE(s.boolean(QStringLiteral("showDashboardOnLaunch")));
    EXPECT_EQ(s.string(QStringLiteral("vocabulary")),
              QStringLiteral("Dovrane, Obrelle, Pellingford"));
    EXPECT_EQ(s.string(QStringLiteral("hotkeySpec")), HotkeySpec::defaultSpec().jsonString());
    EXPECT_EQ(s.string(QStringLiteral("accountBaseURL")), Prefs::kBuiltInAccountBaseURL);
    EXPECT_FALSE(s.contains(QStringLiteral("vocabulary")));
    EXPECT_FALSE(s.contains(QStringLiteral("hotkeySpec")));

    // A second start changes nothing.
    Prefs::registerDefaults();
    EXPECT_EQ(Prefs::provider(), Provider::dovraneTarvel);
}

TEST(PrefsStart, EarlierInstallsAreMigrated) {
    const std::vector<StartCase> cases = {
        {"settings without a key make a Groq install and drop OpenAI models",
         {{"cleanupEnabled", false},
          {"chatModel", "gpt-4o-mini"},
          {"transcriptionModel", "whisper-1"}},
         {},
         {},
         "groq",
         {{"chatModel", std::nullopt}, {"transcriptionModel", std::nullopt}},
         {}},
        {"a Groq model and a blank one",
         {{"transcriptionModel", "whisper-large-v3"}, {"chatModel", "  "}},
         {},
         {},
         "groq",
         {{"transcriptionModel", "whisper-large-v3"}, {"chatModel", std::nullopt}},
         {}},
        {"a migration flag alone is an earlier install",
         {{"languageDefaultMigratedToAuto", true}},
         {},
         {},
         "groq",
         {},
         {}},
        {"a correctly filed OpenAI key keeps its models",
         {{"chatModel", "gpt-4o-mini"}, {"transcriptionModel", "whisper-1"}},
         {{kOpenAI, "sk-live"}},
         {},
         "openai",
         {{"chatModel", "gpt-4o-mini"}, {"transcriptionModel", "whisper-1"}},
         {{kOpenAI, "sk-live"}, {kGroq, std::nullopt}}},
        {"a Groq key in the OpenAI slot is a Groq install and moves",
         {},
         {{kOpenAI, " gsk_live "}},
         {},
         "groq",
         {{"keychainKeysMigrated", "true"}},
         {{kGroq, "gsk_live"}, {kOpenAI, std::nullopt}}},
        {"a Groq key alone", {}, {{kGroq, "gsk_live"}}, {}, "groq", {}, {{kGroq, "gsk_live"}}},
        {"a blank Groq item counts untrimmed",
         {},
         {{kGroq, "  "}},
         {},
         "groq",
         {},
         {{kGroq, "  "}}},
        {"a blank OpenAI item counts untrimmed and is not misfiled",
         {},
         {{kOpenAI, " \n"}},
         {},
         "openai",
         {{"keychainKeysMigrated", "true"}},
         {{kOpenAI, " \n"}}},
        {"an unreadable item is a Groq install and postpones the key migration",
         {},
         {{kOpenAI, "sk-live"}},
         {{kGroq, kUnreadable}},
         "groq",
         {{"keychainKeysMigrated", std::nullopt}, {"languageDefaultMigratedToAuto", "true"}},
         {{kOpenAI, "sk-live"}}},
        {"a stored provider is kept",
         {{"provider", "openai"}, {"chatModel", "gpt-4o-mini"}},
         {{kGroq, "gsk_live"}},
         {},
         "openai",
         {{"chatModel", "gpt-4o-mini"}},
         {{kGroq, "gsk_live"}}},
        {"an unknown stored provider is kept as it is",
         {{"provider", "Groq"}, {"transcriptionModel", "whisper-1"}},
         {},
         {},
         "Groq",
         {{"transcriptionModel", "whisper-1"}},
         {}},
        {"a retired chat model goes before the install test",
         {{"chatModel", " llama-3.3-70b-versatile "}},
         {},
         {},
         "dovraneTarvel",
         {{"chatModel", std::nullopt}},
         {}},
        {"a retired chat model goes at every start",
         {{"provider", "groq"},
          {"chatModel", "llama-3.1-8b-instant"},
          {"groqChatDefaultMigratedTo120b", true}},
         {},
         {},
         "groq",
         {{"chatModel", std::nullopt}},
         {}},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnvironment env;
        seed(env, c.stored, c.items);
        for (const auto& [account, status] : c.lookupFailures) {
            env.secrets.lookupStatus.insert(account, status);
        }
        Prefs::registerDefaults();
        EXPECT_EQ(env.settings->storedValue(QStringLiteral("provider")).toString(), c.provider);
        expectStored(*env.settings, c.expected);
        expectItems(env.secrets, c.expectedItems);
    }
}

TEST(PrefsStart, ModelDefaultsFollowTheBackEndAfterMigration) {
    {
        TestEnvironment env;
        env.settings->setValue(QStringLiteral("provider"), QStringLiteral("groq"));
        env.settings->setValue(QStringLiteral("chatModel"),
                               QStringLiteral("llama-3.3-70b-versatile"));
        Prefs::registerDefaults();
        EXPECT_EQ(Prefs::chatModel(), QStringLiteral("openai/gpt-oss-120b"));
        EXPECT_EQ(Prefs::transcriptionModel(), QStringLiteral("whisper-large-v3-turbo"));
        // Choosing another back end later keeps the registered defaults.
        env.settings->setValue(QStringLiteral("provider"), QStringLiteral("openai"));
        EXPECT_EQ(Prefs::chatModel(), QStringLiteral("openai/gpt-oss-120b"));
    }
    {
        TestEnvironment env;
        env.secrets.set(kOpenAI, QStringLiteral("sk-live"));
        Prefs::registerDefaults();
        EXPECT_EQ(Prefs::chatModel(), QStringLiteral("gpt-4o-mini"));
        EXPECT_EQ(Prefs::transcriptionModel(), QStringLiteral("gpt-4o-mini-transcribe"));
    }
}

TEST(PrefsStart, OneTimeMigrationsOfChatModelAndLanguage) {
    struct Case {
        const char* name;
        Stored stored;
        std::map<QString, std::optional<QString>> expected;
    };
    const std::vector<Case> cases = {
        {"padded 20b becomes 120b",
         {{"chatModel", " openai/gpt-oss-20b "}},
         {{"chatModel", "openai/gpt-oss-120b"}}},
        {"20b chosen after the migration stays",
         {{"chatModel", "openai/gpt-oss-20b"}, {"groqChatDefaultMigratedTo120b", true}},
         {{"chatModel", "openai/gpt-oss-20b"}}},
        {"English in capitals becomes auto-detect", {{"language", " EN "}}, {{"language", ""}}},
        {"a regional English code stays", {{"language", "en-GB"}}, {{"language", "en-GB"}}},
        {"English chosen after the migration stays",
         {{"language", "en"}, {"languageDefaultMigratedToAuto", true}},
         {{"language", "en"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnvironment env;
        env.settings->setValue(QStringLiteral("provider"), QStringLiteral("groq"));
        seed(env, c.stored, {});
        Prefs::registerDefaults();
        expectStored(*env.settings, c.expected);
        expectStored(*env.settings, {{"groqChatDefaultMigratedTo120b", "true"},
                                     {"languageDefaultMigratedToAuto", "true"}});
    }
}

TEST(PrefsStart, MisfiledKeysMoveOneWayAtATime) {
    struct Case {
        const char* name;
        Items items;
        std::map<QString, int> storeFailures;
        std::map<QString, int> removeFailures;
        Items expected;
        bool flag;
    };
    const std::vector<Case> cases = {
        {"Groq key in the OpenAI slot moves, trimmed",
         {{kOpenAI, "\tgsk_a \n"}},
         {},
         {},
         {{kGroq, "gsk_a"}, {kOpenAI, std::nullopt}},
         true},
        {"the same key in both slots drops the misfiled copy",
         {{kOpenAI, "gsk_a"}, {kGroq, " gsk_a"}},
         {},
         {},
         {{kGroq, " gsk_a"}, {kOpenAI, std::nullopt}},
         true},
        {"a different Groq key is a conflict: both stay",
         {{kOpenAI, "gsk_a"}, {kGroq, "gsk_b"}},
         {},
         {},
         {{kGroq, "gsk_b"}, {kOpenAI, "gsk_a"}},
         true},
        {"OpenAI key in the Groq slot moves",
         {{kGroq, "sk-proj-a"}},
         {},
         {},
         {{kOpenAI, "sk-proj-a"}, {kGroq, std::nullopt}},
         true},
        {"a different OpenAI key is a conflict",
         {{kGroq, "sk-a"}, {kOpenAI, "sk-b"}},
         {},
         {},
         {{kGroq, "sk-a"}, {kOpenAI, "sk-b"}},
         true},
        {"with both slots misfiled only the OpenAI slot is looked at",
         {{kOpenAI, "gsk_a"}, {kGroq, "sk-b"}},
         {},
         {},
         {{kGroq, "sk-b"}, {kOpenAI, "gsk_a"}},
         true},
        {"keys in their own slots stay",
         {{kOpenAI, "sk-a"}, {kGroq, "gsk_b"}},
         {},
         {},
         {{kGroq, "gsk_b"}, {kOpenAI, "sk-a"}},
         true},
        {"a failed save keeps the misfiled key and the migration pending",
         {{kOpenAI, "gsk_a"}},
         {{kGroq, kUnreadable}},
         {},
         {{kGroq, std::nullopt}, {kOpenAI, "gsk_a"}},
         false},
        {"a failed delete keeps the migration pending",
         {{kOpenAI, "gsk_a"}},
         {},
         {{kOpenAI, kUnreadable}},
         {{kGroq, "gsk_a"}, {kOpenAI, "gsk_a"}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnvironment env;
        env.settings->setValue(QStringLiteral("provider"), QStringLiteral("groq"));
        seed(env, {}, c.items);
        for (const auto& [account, status] : c.storeFailures) {
            env.secrets.storeStatus.insert(account, status);
        }
        for (const auto& [account, status] : c.removeFailures) {
            env.secrets.removeStatus.insert(account, status);
        }
        Prefs::registerDefaults();
        expectItems(env.secrets, c.expected);
        EXPECT_EQ(
            Settings::toBoolean(env.settings->storedValue(QStringLiteral("keychainKeysMigrated"))),
            c.flag);
    }
}

TEST(PrefsStart, PendingKeyMigrationRunsAgainOnceTheItemIsReadable) {
    TestEnvironment env;
    env.settings->setValue(QStringLiteral("provider"), QStringLiteral("groq"));
    env.secrets.set(kOpenAI, QStringLiteral("gsk_a"));
    env.secrets.lookupStatus.insert(kGroq, kUnreadable);
    Prefs::registerDefaults();
    EXPECT_EQ(env.secrets.get(kOpenAI), QStringLiteral("gsk_a"));
    EXPECT_FALSE(env.settings->contains(QStringLiteral("keychainKeysMigrated")));

    env.secrets.lookupStatus.clear();
    Prefs::registerDefaults();
    EXPECT_EQ(env.secrets.get(kGroq), QStringLiteral("gsk_a"));
    EXPECT_FALSE(env.secrets.has(kOpenAI));
    EXPECT_TRUE(env.settings->boolean(QStringLiteral("keychainKeysMigrated")));
}

TEST(Prefs, ValidAccountBaseURL) {
    struct Case {
        QString input;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases = {
        {" \thttps://svc.example.org/// \n", QStringLiteral("https://svc.example.org")},
        {"HTTPS://Svc.Example.org/Base/Path", QStringLiteral("HTTPS://Svc.Example.org/Base/Path")},
        {"https://svc.example.org:8443/v", QStringLiteral("https://svc.example.org:8443/v")},
        {"https://127.0.0.1:4443", QStringLiteral("https://127.0.0.1:4443")},
        {"https://svc.example.org?", QStringLiteral("https://svc.example.org?")},
        {"https://svc.example.org#", QStringLiteral("https://svc.example.org#")},
        {"http://svc.example.org", std::nullopt},
        {"ftp://svc.example.org", std::nullopt},
        {"svc.example.org", std::nullopt},
        {"https://", std::nullopt},
        {"https:/svc.example.org", std::nullopt},
        {"https:svc.example.org", std::nullopt},
        {"https://:443", std::nullopt},
        {"https://svc.example.org?x=1", std::nullopt},
        {"https://svc.example.org/#top", std::nullopt},
        {"https://svc example.org", std::nullopt},
        {"/", std::nullopt},
        {"  ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Prefs::validAccountBaseURL(c.input), c.expected) << c.input.toStdString();
    }
}

TEST(Prefs, AccountBaseURLFallsBackWithoutRewritingTheSetting) {
    TestEnvironment env;
    Prefs::registerDefaults();
    EXPECT_EQ(Prefs::accountBaseURL(), Prefs::kBuiltInAccountBaseURL);
    EXPECT_TRUE(Prefs::kBuiltInAccountBaseURL.startsWith(QStringLiteral("https://")));
    EXPECT_FALSE(Prefs::kBuiltInAccountBaseURL.endsWith(u'/'));

    env.settings->setValue(QStringLiteral("accountBaseURL"),
                           QStringLiteral("http://svc.example.org"));
    EXPECT_EQ(Prefs::accountBaseURL(), Prefs::kBuiltInAccountBaseURL);
    EXPECT_EQ(env.settings->storedValue(QStringLiteral("accountBaseURL")).toString(),
              QStringLiteral("http://svc.example.org"));

    env.settings->setValue(QStringLiteral("accountBaseURL"),
                           QStringLiteral(" https://svc.example.org/v2/ "));
    EXPECT_EQ(Prefs::accountBaseURL(), QStringLiteral("https://svc.example.org/v2"));
}

TEST(Prefs, TypedSettersAndGetters) {
    TestEnvironment env;
    Prefs::registerDefaults();
    Settings& s = *env.settings;

    Prefs::setAccountEmail(QStringLiteral("  ana@example.org\n"));
    EXPECT_EQ(s.storedValue(QStringLiteral("accountEmail")).toString(),
              QStringLiteral("ana@example.org"));
    s.setValue(QStringLiteral("accountEmail"), QStringLiteral(" bo@example.org "));
    EXPECT_EQ(Prefs::accountEmail(), QStringLiteral("bo@example.org"));
    Prefs::setAccountEmail(QStringLiteral(" \t"));
    EXPECT_FALSE(s.contains(QStringLiteral("accountEmail")));
    EXPECT_EQ(Prefs::accountEmail(), QString());

    const QDateTime oneMinuteIn(QDate(2001, 1, 1), QTime(0, 1, 0, 500), QTimeZone::utc());
    Prefs::setLabsAnswerModeExpiresAt(oneMinuteIn);
    EXPECT_DOUBLE_EQ(s.number(QStringLiteral("labsAnswerModeExpiresAt")), 60.5);
    Prefs::setLabsAnswerModeExpiresAt(std::nullopt);
    EXPECT_FALSE(s.contains(QStringLiteral("labsAnswerModeExpiresAt")));

    Prefs::setModel(QStringLiteral(" whisper-large-v3\n"), ModelPurpose::transcription);
    Prefs::setModel(QStringLiteral("openai/gpt-oss-20b"), ModelPurpose::cleanup);
    Prefs::setModel(QStringLiteral("  "), ModelPurpose::cleanup);
    EXPECT_EQ(s.storedValue(QStringLiteral("transcriptionModel")).toString(),
              QStringLiteral("whisper-large-v3"));
    EXPECT_EQ(Prefs::chatModel(), QStringLiteral("openai/gpt-oss-20b"));

    // A stored model text is returned as it is, empty and padded included.
    s.setValue(QStringLiteral("chatModel"), QString());
    s.setValue(QStringLiteral("provider"), QStringLiteral("groq"));
    EXPECT_EQ(Prefs::chatModel(), QString());
    s.setValue(QStringLiteral("transcriptionModel"), QStringLiteral(" m "));
    EXPECT_EQ(Prefs::transcriptionModel(), QStringLiteral(" m "));
}

TEST(Prefs, ModelGettersWithoutRegistrationUseTheBackEndDefaults) {
    TestEnvironment env;
    env.settings->setValue(QStringLiteral("provider"), QStringLiteral("openai"));
    EXPECT_EQ(Prefs::transcriptionModel(), QStringLiteral("gpt-4o-mini-transcribe"));
    EXPECT_EQ(Prefs::chatModel(), QStringLiteral("gpt-4o-mini"));
    env.settings->setValue(QStringLiteral("provider"), QStringLiteral("OPENAI"));
    EXPECT_EQ(Prefs::provider(), Provider::dovraneTarvel);
    EXPECT_EQ(Prefs::chatModel(), QString());
}

TEST(Provider, RawValuesAndCredentials) {
    EXPECT_EQ(providerFromRaw(QStringLiteral("groq")), Provider::groq);
    EXPECT_EQ(providerFromRaw(QStringLiteral("Groq")), std::nullopt);
    EXPECT_EQ(providerFromRaw(QString()), std::nullopt);
    for (Provider p : allProviders()) {
        EXPECT_EQ(providerFromRaw(rawValue(p)), p);
    }

    TestEnvironment env;
    EXPECT_FALSE(hasCredential(Provider::groq));
    env.secrets.set(kGroq, QStringLiteral(" "));  // untrimmed: counts
    EXPECT_TRUE(hasCredential(Provider::groq));
    env.secrets.set(kOpenAI, QString());
    EXPECT_FALSE(hasCredential(Provider::openai));
    env.secrets.set(Keychain::kSessionAccount, QStringLiteral(" \n"));  // trimmed: does not
    EXPECT_FALSE(hasCredential(Provider::dovraneTarvel));
    env.secrets.set(Keychain::kSessionAccount, QStringLiteral(" tok "));
    EXPECT_TRUE(hasCredential(Provider::dovraneTarvel));
}
