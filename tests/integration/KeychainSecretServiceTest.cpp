#include <gtest/gtest.h>

#include <QDeadlineTimer>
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

QByteArray gdbusCall(const QString& objectPath, const QString& method, const QStringList& arguments,
                     int* exitCode = nullptr) {
    QProcess bus;
    bus.start(
        QStringLiteral("gdbus"),
        QStringList{QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                    QStringLiteral("org.freedesktop.secrets"), QStringLiteral("--object-path"),
                    objectPath, QStringLiteral("--method"), method} +
            arguments);
    EXPECT_TRUE(bus.waitForFinished(20'000));
    if (exitCode) {
        *exitCode = bus.exitCode();
    }
    return bus.readAllStandardOutput();
}

const QString kDefaultCollection = QStringLiteral("/org/freedesktop/secrets/aliases/default");

bool collectionIsLocked() {
    return gdbusCall(
               kDefaultCollection, QStringLiteral("org.freedesktop.DBus.Properties.Get"),
               {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")})
        .contains("<true>");
}

// Unlocks the collection again for the tests that follow in this D-Bus session: a replacing daemon
// reopens the keyring with the session's throwaway password. A process that has talked to the
// replaced daemon keeps its connection to it, so a test that calls this looks through secret-tool
// afterwards and must be the last of its program (ctest runs every test in a process of its own).
void unlockCollection() {
    const QByteArray password = qgetenv("TARVEL_TEST_KEYRING_PASSWORD");
    EXPECT_FALSE(password.isEmpty()) << "run under scripts/with-keyring.sh";
    QProcess daemon;
    daemon.start(QStringLiteral("gnome-keyring-daemon"),
                 {QStringLiteral("--replace"), QStringLiteral("--unlock"),
                  QStringLiteral("--components=secrets")});
    daemon.write(password);
    daemon.closeWriteChannel();
    EXPECT_TRUE(daemon.waitForFinished(20'000));
    // Until the new daemon has taken over the service's name, the old one answers, locked.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (!collectionIsLocked()) {
            return;
        }
        QThread::msleep(100);
    }
    ADD_FAILURE() << "the keyring stayed locked";
}

// Locks the default collection and unlocks it again on every way out of the test, a failed
// ASSERT included, so no test after it meets a locked keyring.
class CollectionLock {
public:
    CollectionLock() {
        gdbusCall(QStringLiteral("/org/freedesktop/secrets"),
                  QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                  {QStringLiteral("['%1']").arg(kDefaultCollection)}, &m_lockStatus);
    }
    ~CollectionLock() {
        if (!m_unlocked) {
            unlockCollection();
        }
    }
    CollectionLock(const CollectionLock&) = delete;
    CollectionLock& operator=(const CollectionLock&) = delete;

    int lockStatus() const { return m_lockStatus; }
    QByteArray unlockAndLookUp() {
        m_unlocked = true;
        unlockCollection();
        return secretTool({QStringLiteral("lookup"), QStringLiteral("service"), Keychain::kService,
                           QStringLiteral("account"), kAccount});
    }

private:
    int m_lockStatus = -1;
    bool m_unlocked = false;
};

// Method calls on the session bus as dbus-monitor shows them. The monitor sees only what is sent
// after it has registered with the bus, some time after it started, so sync() sends a marker call
// with a name of its own: once the marker shows, everything sent before it has shown too.
class BusWatch {
public:
    explicit BusWatch(const QStringList& members) {
        QStringList arguments{QStringLiteral("--session"),
                              QStringLiteral("type='method_call',member='NameHasOwner'")};
        for (const QString& member : members) {
            arguments << QStringLiteral("type='method_call',member='%1'").arg(member);
        }
        m_monitor.setProcessChannelMode(QProcess::MergedChannels);
        m_monitor.start(QStringLiteral("dbus-monitor"), arguments);
    }
    ~BusWatch() {
        m_monitor.kill();
        m_monitor.waitForFinished();
    }
    BusWatch(const BusWatch&) = delete;
    BusWatch& operator=(const BusWatch&) = delete;

    // Waits until the monitor is watching; markers sent before that are lost, so each try sends
    // a new one.
    bool start() {
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (sync(200)) {
                return true;
            }
        }
        return false;
    }
    bool sync(int timeoutMs = 20'000) {
        const QString marker = QStringLiteral("com.dovrane.tarvel.test.marker%1").arg(++m_markers);
        QProcess send;
        send.start(QStringLiteral("dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                    QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
                    QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                    QStringLiteral("string:") + marker});
        if (!send.waitForFinished(20'000) || send.exitCode() != 0) {
            return false;
        }
        return waitFor('"' + marker.toLatin1() + '"', timeoutMs);
    }
    bool waitFor(const QByteArray& what, int timeoutMs = 20'000) {
        const QDeadlineTimer deadline(timeoutMs);
        while (!m_seen.contains(what) && !deadline.hasExpired() &&
               m_monitor.state() != QProcess::NotRunning) {
            m_monitor.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
            m_seen += m_monitor.readAll();
        }
        m_seen += m_monitor.readAll();
        return m_seen.contains(what);
    }
    // What the monitor has shown since the last clear().
    const QByteArray& seen() const { return m_seen; }
    void clear() { m_seen.clear(); }

private:
    QProcess m_monitor;
    QByteArray m_seen;
    int m_markers = 0;
};

class KeychainSecretService : public ::testing::Test {
protected:
    LibsecretStore desktopStore;

    void SetUp() override {
        // A test that crashed or was stopped ran no destructor; unlock before this process first
        // talks to the service, so it talks to the replacing daemon.
        if (collectionIsLocked()) {
            unlockCollection();
        }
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
    CollectionLock lock;
    ASSERT_EQ(lock.lockStatus(), 0);

    const Keychain::ReadResult read = Keychain::read(kAccount);
    EXPECT_NE(read.status, 0);
    EXPECT_NE(read.status, Keychain::errSecItemNotFound);
    EXPECT_EQ(read.value, std::nullopt);

    const int saved = Keychain::save(QStringLiteral("gsk_other"), kAccount, kApiKey);
    EXPECT_NE(saved, 0);
    EXPECT_FALSE(Keychain::message(saved).isEmpty());
    EXPECT_FALSE(Keychain::message(saved).startsWith(QStringLiteral("Keyring error")))
        << Keychain::message(saved).toStdString();

    // The failed replace kept the item.
    EXPECT_EQ(lock.unlockAndLookUp(), QByteArray("gsk_kept"));
}

// The windows' periodic reads must never put an unlock prompt in front of the user.
TEST_F(KeychainSecretService, ReadWithoutPromptNeverAsksToUnlock) {
    seed(kAccount, "gsk_quiet");
    EXPECT_EQ(Keychain::readWithoutPrompt(kAccount).value, QStringLiteral("gsk_quiet"));
    EXPECT_EQ(Keychain::readWithoutPrompt(QStringLiteral("openai_api_key")).status,
              Keychain::errSecItemNotFound);
    CollectionLock lock;
    ASSERT_EQ(lock.lockStatus(), 0);

    BusWatch unlocks({QStringLiteral("Unlock")});
    ASSERT_TRUE(unlocks.start()) << unlocks.seen().toStdString();
    unlocks.clear();

    const Keychain::ReadResult quiet = Keychain::readWithoutPrompt(kAccount);
    EXPECT_EQ(quiet.status, LibsecretStore::kLocked);
    EXPECT_EQ(quiet.value, std::nullopt);
    ASSERT_TRUE(unlocks.sync()) << unlocks.seen().toStdString();
    EXPECT_FALSE(unlocks.seen().contains("member=Unlock")) << unlocks.seen().toStdString();

    // The prompting read, as a control that the watch sees an unlock request.
    Keychain::read(kAccount);
    EXPECT_TRUE(unlocks.waitFor("member=Unlock")) << unlocks.seen().toStdString();

    EXPECT_EQ(lock.unlockAndLookUp(), QByteArray("gsk_quiet"));
}
