#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>

#include "QtPrinters.h"
#include "engine/core/Keychain.h"
#include "engine/core/Provider.h"
#include "platform/secrets/LibsecretStore.h"

// Against the desktop's Secret Service of the test session (scripts/with-keyring.sh), inside a
// display of its own (with-xvfb.sh) where the keyring's unlock prompt can really appear.
namespace {

int run(const QString& program, const QStringList& arguments, const QByteArray& input = {},
        QByteArray* output = nullptr) {
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(20'000);
    if (output) {
        *output = process.readAllStandardOutput();
    }
    return process.exitCode();
}

const QString kCollection = QStringLiteral("/org/freedesktop/secrets/aliases/default");

bool collectionLocked() {
    QByteArray out;
    run(QStringLiteral("gdbus"),
        {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
         QStringLiteral("org.freedesktop.secrets"), QStringLiteral("--object-path"), kCollection,
         QStringLiteral("--method"), QStringLiteral("org.freedesktop.DBus.Properties.Get"),
         QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")},
        {}, &out);
    return out.contains("true");
}

// Whether a window titled like the keyring's unlock prompt is on the display.
bool promptShown() {
    QByteArray out;
    run(QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("Unlock")}, {}, &out);
    return !out.trimmed().isEmpty();
}

}  // namespace

TEST(KeychainWithoutPrompt, ALockedKeyringIsNeverAskedToUnlock) {
    ASSERT_FALSE(qEnvironmentVariable("DISPLAY").isEmpty()) << "run under with-xvfb.sh";
    LibsecretStore desktopStore;
    Keychain::setStore(&desktopStore);
    ASSERT_EQ(run(QStringLiteral("secret-tool"),
                  {QStringLiteral("store"), QStringLiteral("--label=L"), QStringLiteral("service"),
                   Keychain::kService, QStringLiteral("account"), QStringLiteral("groq_api_key")},
                  "gsk_locked"),
              0);
    // The prompt is a program the session bus starts: give it this display, as a desktop does.
    ASSERT_EQ(run(QStringLiteral("dbus-update-activation-environment"),
                  {QStringLiteral("DISPLAY=") + qEnvironmentVariable("DISPLAY")}),
              0);
    ASSERT_EQ(run(QStringLiteral("gdbus"),
                  {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                   QStringLiteral("org.freedesktop.secrets"), QStringLiteral("--object-path"),
                   QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("--method"),
                   QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                   QStringLiteral("['") + kCollection + QStringLiteral("']")}),
              0);
    ASSERT_TRUE(collectionLocked());

    // A read that prompted would wait for the user; this one must come back by itself.
    auto read = std::async(std::launch::async, [] {
        return std::make_pair(Keychain::readWithoutPrompt(QStringLiteral("groq_api_key")),
                              credentialWithoutPrompt(Provider::groq));
    });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        std::fprintf(stderr, "the read waited for an unlock prompt\n");
        std::_Exit(1);
    }
    const auto [result, credential] = read.get();
    EXPECT_NE(result.status, Keychain::errSecSuccess);
    EXPECT_NE(result.status, Keychain::errSecItemNotFound);
    EXPECT_EQ(result.value, std::nullopt);
    // Locked is no failure to report: the key reads as absent until the keyring is unlocked.
    EXPECT_EQ(credential, CredentialState{});
    EXPECT_FALSE(promptShown());
    EXPECT_TRUE(collectionLocked());

    // Unlocked again (a replacing daemon opens the keyring with the session's password) for the
    // tests that follow in this session, whose prompts must stay without a display.
    run(QStringLiteral("dbus-update-activation-environment"), {QStringLiteral("DISPLAY=")});
    run(QStringLiteral("gnome-keyring-daemon"),
        {QStringLiteral("--replace"), QStringLiteral("--unlock"),
         QStringLiteral("--components=secrets")},
        qgetenv("TARVEL_TEST_KEYRING_PASSWORD"));
    for (int attempt = 0; attempt < 50; ++attempt) {
        QByteArray value;
        if (run(QStringLiteral("secret-tool"),
                {QStringLiteral("lookup"), QStringLiteral("service"), Keychain::kService,
                 QStringLiteral("account"), QStringLiteral("groq_api_key")},
                {}, &value) == 0) {
            EXPECT_EQ(value, QByteArray("gsk_locked"));
            run(QStringLiteral("secret-tool"),
                {QStringLiteral("clear"), QStringLiteral("service"), Keychain::kService,
                 QStringLiteral("account"), QStringLiteral("groq_api_key")});
            Keychain::setStore(nullptr);
            return;
        }
        QThread::msleep(100);
    }
    ADD_FAILURE() << "the keyring stayed locked";
    Keychain::setStore(nullptr);
}
