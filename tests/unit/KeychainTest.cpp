#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "engine/core/Keychain.h"

namespace {
const QString kAccount = QStringLiteral("openai_api_key");
constexpr auto kApiKey = Keychain::Accessibility::afterFirstUnlock;
constexpr int kLocked = -25308;
}  // namespace

TEST(Keychain, FailedReplaceKeepsTheWorkingItem) {
    TestEnvironment env;
    env.secrets.set(kAccount, QStringLiteral("sk-working"));
    env.secrets.storeStatus.insert(kAccount, kLocked);

    EXPECT_EQ(Keychain::save(QStringLiteral("sk-new"), kAccount, kApiKey), kLocked);
    EXPECT_EQ(env.secrets.removes, 0);
    EXPECT_EQ(Keychain::read(kAccount).value, QStringLiteral("sk-working"));

    env.secrets.storeStatus.clear();
    EXPECT_EQ(Keychain::save(QStringLiteral("sk-new"), kAccount, kApiKey), 0);
    EXPECT_EQ(Keychain::read(kAccount).value, QStringLiteral("sk-new"));
    EXPECT_EQ(env.secrets.removes, 0);
}

TEST(Keychain, EmptySaveDeletes) {
    struct Case {
        const char* name;
        bool present;
        int removeStatus;
        int expected;
    };
    const Case cases[] = {
        {"an item goes", true, 0, 0},
        {"no item is no failure", false, 0, 0},
        {"a failed delete reports its status", true, kLocked, kLocked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnvironment env;
        if (c.present) {
            env.secrets.set(kAccount, QStringLiteral("sk-a"));
        }
        if (c.removeStatus) {
            env.secrets.removeStatus.insert(kAccount, c.removeStatus);
        }
        EXPECT_EQ(Keychain::save(QString(), kAccount, kApiKey), c.expected);
        EXPECT_EQ(env.secrets.stores, 0);
        EXPECT_EQ(env.secrets.has(kAccount), c.present && c.removeStatus != 0);
    }
    // A blank value is a value, not a delete.
    TestEnvironment env;
    EXPECT_EQ(Keychain::save(QStringLiteral(" "), kAccount, kApiKey), 0);
    EXPECT_EQ(env.secrets.get(kAccount), QStringLiteral(" "));
}

TEST(Keychain, ReadResults) {
    struct Case {
        const char* name;
        std::optional<QByteArray> data;
        int lookupStatus;
        int status;
        std::optional<QString> value;
    };
    const Case cases[] = {
        {"found", QByteArray("gsk_\xc3\xa9"), 0, 0, QStringLiteral("gsk_\u00e9")},
        {"empty data", QByteArray(), 0, 0, QString()},
        {"not found", std::nullopt, 0, -25300, std::nullopt},
        {"unreadable", QByteArray("gsk_a"), kLocked, kLocked, std::nullopt},
        {"not UTF-8", QByteArray("gsk_\xff", 5), 0, 0, std::nullopt},
        {"a lone continuation byte", QByteArray("\x80"), 0, 0, std::nullopt},
        {"an overlong encoding", QByteArray("\xc0\xaf"), 0, 0, std::nullopt},
        {"a truncated sequence", QByteArray("ab\xe2\x82"), 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnvironment env;
        if (c.data) {
            env.secrets.items.insert(kAccount, *c.data);
        }
        if (c.lookupStatus) {
            env.secrets.lookupStatus.insert(kAccount, c.lookupStatus);
        }
        const Keychain::ReadResult result = Keychain::read(kAccount);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.value, c.value);
    }
}

TEST(Keychain, Messages) {
    TestEnvironment env;
    env.secrets.messages.insert(kLocked,
                                QStringLiteral("Cannot create an item in a locked collection"));
    env.secrets.messages.insert(-1, QString());
    EXPECT_EQ(Keychain::message(kLocked),
              QStringLiteral("Cannot create an item in a locked collection"));
    EXPECT_EQ(Keychain::message(-1), QStringLiteral("Keyring error -1"));
    EXPECT_EQ(Keychain::message(-25293), QStringLiteral("Keyring error -25293"));
    EXPECT_EQ(Keychain::message(7), QStringLiteral("Keyring error 7"));
}
