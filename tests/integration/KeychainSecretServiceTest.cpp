#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <QThread>

#include "QtPrinters.h"
#include "engine/core/Keychain.h"
#include "platform/secrets/LibsecretStore.h"

// Against the desktop's Secret Service of the test session (scripts/with-keyring.sh).
namespace {

const QString kAccount = QStringLiteral("groq_api_key");
constexpr auto kApiKey = Keychain::Accessibility::afterFirstUnlock;

QByteArray secretTool(const QStringList& arguments, const QByteArray& input = {},
                      int* exitCode = nullptr) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), arguments);
    tool.write(input);
    tool.closeWriteChannel();
    EXPECT_TRUE(tool.waitForFinished(20'000));
    if (exitCode) {
        *exitCode = tool.exitCode();
    }
    return tool.readAllStandardOutput();
}

void seed(const QString& account, const QByteArray& secret) {
    int exitCode = -1;
    secretTool({QStringLiteral("store"), QStringLiteral("--label=L"), QStringLiteral("service"),
                Keychain::kService, QStringLiteral("account"), account},
               secret, &exitCode);
    ASSERT_EQ(exitCode, 0);
}

// Every item of the account, whatever its other attributes.
int itemCount(const QString& account) {
    const QByteArray out =
        secretTool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("service"),
                    Keychain::kService, QStringLiteral("account"), account});
    return static_cast<int>(out.count("\nsecret = ") + (out.startsWith("secret = ") ? 1 : 0));
}

int lockCollection() {
    QProcess bus;
    bus.start(QStringLiteral("gdbus"),
              {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
               QStringLiteral("org.freedesktop.secrets"), QStringLiteral("--object-path"),
               QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("--method"),
               QStringLiteral("org.freedesktop.Secret.Service.Lock"),
               QStringLiteral("['/org/freedesktop/secrets/aliases/default']")});
    bus.waitForFinished(20'000);
    return bus.exitCode();
}

// Unlocks the collection again for the tests that follow in this D-Bus session: a replacing daemon
// reopens the keyring with the session's throwaway password. This process keeps its connection to
// the replaced daemon, so it looks through secret-tool afterwards and must be the last test of its
// program (ctest runs every test in a process of its own).
QByteArray unlockCollectionAndLookUp() {
    const QByteArray password = qgetenv("TARVEL_TEST_KEYRING_PASSWORD");
    EXPECT_FALSE(password.isEmpty()) << "run under scripts/with-keyring.sh";
    QProcess daemon;
    daemon.start(QStringLiteral("gnome-keyring-daemon"),
                 {QStringLiteral("--replace"), QStringLiteral("--unlock"),
                  QStringLiteral("--components=secrets")});
    daemon.write(password);
    daemon.closeWriteChannel();
    EXPECT_TRUE(daemon.waitForFinished(20'000));
    for (int attempt = 0; attempt < 50; ++attempt) {
        int exitCode = -1;
        const QByteArray value =
            secretTool({QStringLiteral("lookup"), QStringLiteral("service"), Keychain::kService,
                        QStringLiteral("account"), kAccount},
                       {}, &exitCode);
        if (exitCode == 0) {
            return value;
        }
        QThread::msleep(100);
    }
    ADD_FAILURE() << "the keyring stayed locked";
    return {};
}

class KeychainSecretService : public ::testing::Test {
protected:
    LibsecretStore desktopStore;

    void SetUp() override {
        Keychain::setStore(&desktopStore);
        for (const char* account : {"groq_api_key", "openai_api_key", "dovranetarvel_session"}) {
            secretTool({QStringLiteral("clear"), QStringLiteral("service"), Keychain::kService,
                        QStringLiteral("account"), QString::fromLatin1(account)});
        }
    }
    void TearDown() override { Keychain::setStore(nullptr); }
};

}  // namespace

TEST_F(KeychainSecretService, SeededItemIsReadReplacedInPlaceAndDeleted) {
    seed(kAccount, "gsk_seeded");
    Keychain::ReadResult read = Keychain::read(kAccount);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.value, QStringLiteral("gsk_seeded"));

    EXPECT_EQ(Keychain::save(QStringLiteral("gsk_new"), kAccount, kApiKey), 0);
    EXPECT_EQ(Keychain::read(kAccount).value, QStringLiteral("gsk_new"));
    EXPECT_EQ(itemCount(kAccount), 1);
    EXPECT_EQ(secretTool({QStringLiteral("lookup"), QStringLiteral("service"), Keychain::kService,
                          QStringLiteral("account"), kAccount}),
              QByteArray("gsk_new"));

    EXPECT_EQ(Keychain::save(QString(), kAccount, kApiKey), 0);
    read = Keychain::read(kAccount);
    EXPECT_EQ(read.status, Keychain::errSecItemNotFound);
    EXPECT_EQ(read.value, std::nullopt);
    EXPECT_EQ(itemCount(kAccount), 0);
    // Deleting what is not there is no failure.
    EXPECT_EQ(Keychain::save(QString(), kAccount, kApiKey), 0);
}

TEST_F(KeychainSecretService, ReadStatuses) {
    const QString session = Keychain::kSessionAccount;
    EXPECT_EQ(Keychain::read(session).status, Keychain::errSecItemNotFound);

    const QString text = QStringLiteral("tök\u2713 en");
    ASSERT_EQ(
        Keychain::save(text, session, Keychain::Accessibility::afterFirstUnlockThisDeviceOnly), 0);
    EXPECT_EQ(Keychain::read(session).value, text);
    // Items are told apart by account alone.
    EXPECT_EQ(Keychain::read(QStringLiteral("openai_api_key")).status,
              Keychain::errSecItemNotFound);

    seed(QStringLiteral("openai_api_key"), QByteArray("\xff\xfe\x80", 3));
    const Keychain::ReadResult binary = Keychain::read(QStringLiteral("openai_api_key"));
    EXPECT_EQ(binary.status, 0);
    EXPECT_EQ(binary.value, std::nullopt);
}

TEST_F(KeychainSecretService, LockedCollectionIsThereButUnreadable) {
    seed(kAccount, "gsk_kept");
    ASSERT_EQ(lockCollection(), 0);

    const Keychain::ReadResult read = Keychain::read(kAccount);
    EXPECT_NE(read.status, 0);
    EXPECT_NE(read.status, Keychain::errSecItemNotFound);
    EXPECT_EQ(read.value, std::nullopt);

    const int saved = Keychain::save(QStringLiteral("gsk_other"), kAccount, kApiKey);
    EXPECT_NE(saved, 0);
    EXPECT_FALSE(Keychain::message(saved).isEmpty());
    EXPECT_FALSE(Keychain::message(saved).startsWith(QStringLiteral("Keychain error")))
        << Keychain::message(saved).toStdString();

    // The failed replace kept the item.
    EXPECT_EQ(unlockCollectionAndLookUp(), QByteArray("gsk_kept"));
}

// The windows' periodic reads must never put an unlock prompt in front of the user.
TEST_F(KeychainSecretService, ReadWithoutPromptNeverAsksToUnlock) {
    seed(kAccount, "gsk_quiet");
    EXPECT_EQ(Keychain::readWithoutPrompt(kAccount).value, QStringLiteral("gsk_quiet"));
    EXPECT_EQ(Keychain::readWithoutPrompt(QStringLiteral("openai_api_key")).status,
              Keychain::errSecItemNotFound);
    ASSERT_EQ(lockCollection(), 0);

    // The bus shows every unlock request; a marker call tells when it has shown all up to now.
    QProcess monitor;
    monitor.setProcessChannelMode(QProcess::MergedChannels);
    monitor.start(
        QStringLiteral("dbus-monitor"),
        {QStringLiteral("--session"), QStringLiteral("type='method_call',member='Unlock'"),
         QStringLiteral("type='method_call',member='GetId'")});
    QByteArray seen;
    const auto waitFor = [&](const QByteArray& what) {
        for (int i = 0; i < 200 && !seen.contains(what); ++i) {
            monitor.waitForReadyRead(100);
            seen += monitor.readAll();
        }
        return seen.contains(what);
    };
    const auto marker = [] {
        QProcess::execute(QStringLiteral("dbus-send"),
                          {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                           QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
                           QStringLiteral("org.freedesktop.DBus.GetId")});
    };
    marker();
    ASSERT_TRUE(waitFor("member=GetId")) << seen.toStdString();
    seen.clear();

    const Keychain::ReadResult quiet = Keychain::readWithoutPrompt(kAccount);
    EXPECT_EQ(quiet.status, LibsecretStore::kLocked);
    EXPECT_EQ(quiet.value, std::nullopt);
    marker();
    ASSERT_TRUE(waitFor("member=GetId"));
    EXPECT_FALSE(seen.contains("member=Unlock")) << seen.toStdString();

    // The prompting read, as a control that the watch sees an unlock request.
    Keychain::read(kAccount);
    EXPECT_TRUE(waitFor("member=Unlock"));
    monitor.kill();
    monitor.waitForFinished();

    EXPECT_EQ(unlockCollectionAndLookUp(), QByteArray("gsk_quiet"));
}
