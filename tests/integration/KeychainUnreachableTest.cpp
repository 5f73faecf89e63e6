#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "QtPrinters.h"
#include "TestEnvironment.h"
#include "engine/core/Keychain.h"
#include "engine/core/Provider.h"
#include "engine/core/TarvelError.h"
#include "engine/transcription/Transcriber.h"
#include "platform/secrets/LibsecretStore.h"

// The real Secret Service client with no session bus to reach. In a process of its own: the
// library keeps the connection it makes first.
TEST(KeychainUnreachable, EveryReadSaysTheKeyringCouldNotBeReadAndWhy) {
    QTemporaryDir dir;
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            "unix:path=" + QFile::encodeName(dir.filePath(QStringLiteral("no-bus"))));
    TestEnvironment env;  // settings of its own
    LibsecretStore desktopStore;
    Keychain::setStore(&desktopStore);
    env.settings->setValue(QStringLiteral("provider"), QStringLiteral("groq"));

    const std::optional<QString> failure =
        Keychain::readFailure(Keychain::read(QStringLiteral("groq_api_key")));
    ASSERT_TRUE(failure);
    EXPECT_EQ(
        *failure,
        QStringLiteral("Couldn't read the keyring: Could not connect: No such file or directory"));

    // The dictation, the banner's tick and the settings form's tick all say so.
    try {
        Transcriber::apiKey(Provider::groq);
        ADD_FAILURE() << "a key was read";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.message(), *failure);
    } catch (const TarvelError& error) {
        ADD_FAILURE() << error.message().toStdString();
    }
    EXPECT_EQ(credentialWithoutPrompt(Provider::groq), (CredentialState{false, failure}));
    EXPECT_EQ(credentialWithoutPrompt(Provider::dovraneTarvel), (CredentialState{false, failure}));
    EXPECT_FALSE(hasCredential(Provider::groq));

    // A key entered again is not stored either, and the reason is the same.
    const int saved = Keychain::save(QStringLiteral("gsk_again"), QStringLiteral("groq_api_key"),
                                     Keychain::Accessibility::afterFirstUnlock);
    EXPECT_NE(saved, Keychain::errSecSuccess);
    EXPECT_EQ(Keychain::message(saved),
              QStringLiteral("Could not connect: No such file or directory"));
    Keychain::setStore(&env.secrets);
}
