// The settings window's account section and shortcut recorder on a real (virtual) desktop: the
// program as its own process with the hosted service played by an https server of ours (its CA
// trusted through TARVEL_EXTRA_CA_FILE), the window read and driven over AT-SPI, keys pressed
// through XTest, and a target window of our own for the shortcut and the paste.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include "DesktopHarness.h"
#include "FakeServer.h"

namespace {

const QString kWindow = QStringLiteral("Dovrane Tarvel Settings");
const QString kToken = QStringLiteral("tok-e2e-0123");
const QString kTranscript = QStringLiteral("Hello from the hosted service.");
const QString kCapture = QStringLiteral("Press your shortcut");
const QString kDefaultSpec = QStringLiteral(
    R"({"keyCode":49,"fn":true,"command":false,"option":false,"control":false,"shift":false})");
const QString kCtrlAltD = QStringLiteral(
    R"({"keyCode":2,"fn":false,"command":false,"option":true,"control":true,"shift":false})");
constexpr unsigned kControlMask = 1u << 2;
constexpr unsigned kAltMask = 1u << 3;  // Mod1 under Xvfb's keyboard map
const char* const kButton = "push button";
const char* const kLabel = "label";

QString env(const char* name) {
    return qEnvironmentVariable(name);
}

QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject bodyOf(const FakeServer::Request& request) {
    return QJsonDocument::fromJson(request.body).object();
}

// The session token as the keyring holds it; empty when there is none.
QString storedSession() {
    QProcess lookup;
    lookup.start(QStringLiteral("secret-tool"),
                 {"lookup", "service", "com.dovrane.tarvel", "account", "dovranetarvel_session"});
    e2e::waitFor([&] { return lookup.state() == QProcess::NotRunning; }, 10000);
    return QString::fromUtf8(lookup.readAllStandardOutput());
}

QString storedSetting(const QString& key) {
    QFile file(env("XDG_CONFIG_HOME") + "/Dovrane Tarvel/settings.ini");
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(key.toUtf8() + '=')) {
            QString value = QString::fromUtf8(line.mid(key.size() + 1));
            // QSettings quotes a text with commas and escapes its quotes.
            if (value.startsWith('"') && value.endsWith('"')) {
                value = value.mid(1, value.size() - 2).replace(QStringLiteral("\\\""), "\"");
            }
            return value;
        }
    }
    return {};
}

QByteArray sessionsList(bool withOtherDevice) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QJsonArray sessions{
        QJsonObject{{"id", "s1"},
                    {"device", "Work laptop"},
                    {"current", true},
                    {"lastUsedAt", now.addSecs(-3 * 3600 - 60).toString(Qt::ISODate)}}};
    if (withOtherDevice) {
        sessions.append(QJsonObject{{"id", "s2"},
                                    {"device", "Office desktop"},
                                    {"current", false},
                                    {"createdAt", now.addSecs(-30 * 3600).toString(Qt::ISODate)}});
    }
    return json({{"sessions", sessions}});
}

class SettingsWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new FakeServer(FakeServer::Scheme::Https);
        // The first code request is refused for three seconds.
        server->enqueue("POST", "/v1/auth/request-code",
                        FakeServer::Reply::json(
                            429, R"({"error":{"code":"rate_limited","message":"Slow down."}})")
                            .header("Retry-After", "3"));
        server->setReply("POST", "/v1/auth/request-code",
                         FakeServer::Reply::json(200, R"({"expiresInSeconds":600})"));
        server->setReply(
            "POST", "/v1/auth/verify",
            FakeServer::Reply::json(200, json({{"token", kToken},
                                               {"expiresAt", "2031-01-01T00:00:00Z"},
                                               {"user", QJsonObject{{"email", "ann@example.com"},
                                                                    {"plan", "trial"},
                                                                    {"dailyMinutes", 20}}}})));
        server->setReply("GET", "/v1/me",
                         FakeServer::Reply::json(
                             200, R"({"email":"ann@example.com","plan":"trial","status":"active",)"
                                  R"("dailyMinutes":20,"usedTodaySeconds":60,)"
                                  R"("remainingSeconds":1140})"));
        server->setReply("GET", "/v1/auth/sessions",
                         FakeServer::Reply::json(200, sessionsList(true)));
        server->setReply("POST", "/v1/auth/sessions/revoke", FakeServer::Reply::json(200, "{}"));
        server->setReply("POST", "/v1/auth/logout", FakeServer::Reply::json(200, "{}"));
        server->setReply("POST", "/v1/transcribe",
                         FakeServer::Reply::json(200, json({{"text", kTranscript}})));

        const QString config = env("XDG_CONFIG_HOME") + "/Dovrane Tarvel";
        QDir().mkpath(config);
        QFile settings(config + "/settings.ini");
        settings.open(QIODevice::WriteOnly);
        settings.write(
            ("[General]\nprovider=dovraneTarvel\naccountBaseURL=" + server->base().toUtf8() +
             "\ncleanupEnabled=false\nsoundsEnabled=false\nrestoreClipboard=true\n"));
        settings.close();

        target = new e2e::Target;
        atspi = new e2e::Atspi(env("E2E_ATSPI_BRIDGE"));
        program = new e2e::Program(env("E2E_BINARY"), env("E2E_TMP"),
                                   {QStringLiteral("TARVEL_EXTRA_CA_FILE=") + FakeServer::caFile(),
                                    QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"),
                                    QStringLiteral("QT_LOGGING_RULES=tarvel.*.debug=true")});
        ASSERT_TRUE(atspi->started());
        ASSERT_TRUE(program->start());
        ASSERT_TRUE(program->waitUntilReady()) << program->output().toStdString();
    }
    static void TearDownTestSuite() {
        delete program;
        delete atspi;
        delete target;
        delete server;
    }

    void SetUp() override { atspi->clearLastError(); }
    void TearDown() override {
        if (HasFailure()) {
            std::cerr << "--- AT-SPI: " << atspi->lastError().toStdString() << "\n"
                      << "--- program output ---\n"
                      << program->output().toStdString() << "\n";
        }
    }

    // "Settings…" is the second item from the bottom of the tray menu.
    static bool openSettings() {
        if (!e2e::openTrayMenu()) {
            ADD_FAILURE() << "the tray menu did not open";
            return false;
        }
        e2e::chord({"Up"});
        e2e::chord({"Up"});
        e2e::chord({"Return"});
        if (!atspi->find(kWindow, kButton, "Change")) {
            ADD_FAILURE() << "no settings window";
            return false;
        }
        if (!e2e::focusWindowNamed(kWindow)) {
            ADD_FAILURE() << "the settings window did not get the focus";
            return false;
        }
        return true;
    }
    // Starts a capture from the window, with the keyboard focus in the window.
    static bool beginCapture() {
        return atspi->press(kWindow, kButton, "Change") && atspi->find(kWindow, kLabel, kCapture) &&
               e2e::focusWindowNamed(kWindow);
    }
    // Target::focus asks with our own last event time, which the server ignores once another
    // client changed the focus later; this asks as a window manager would.
    static bool focusTarget() {
        target->show();
        target->raise();
        return e2e::focusWindowNamed(target->windowTitle()) &&
               e2e::waitFor([] { return target->hasFocus(); }, 5000);
    }
    static QStringList wavs() { return e2e::recordings(env("E2E_TMP")); }
    static int recordingsStarted() {
        return int(program->output().count("state idle -> recording"));
    }
    static bool ctrlAltDLive() { return e2e::keyGrabbedElsewhere("d", kControlMask | kAltMask); }

    static inline FakeServer* server = nullptr;
    static inline e2e::Target* target = nullptr;
    static inline e2e::Atspi* atspi = nullptr;
    static inline e2e::Program* program = nullptr;
};

TEST_F(SettingsWindow, SignInWithAnEmailCode) {
    ASSERT_TRUE(openSettings());
    ASSERT_TRUE(atspi->find(kWindow, kLabel, "Sign in"));
    ASSERT_TRUE(atspi->setText(kWindow, "text", "Email address", "  Ann@Example.COM "));
    ASSERT_TRUE(atspi->press(kWindow, kButton, "Send code"));

    // 429 with Retry-After 3: the notice counts down and the button waits for it.
    ASSERT_TRUE(server->waitForRequests(1));
    EXPECT_EQ(bodyOf(server->requests().last())["email"].toString(), "ann@example.com");
    for (const char* seconds : {"3", "2", "1"}) {
        EXPECT_TRUE(atspi->find(
            kWindow, kLabel,
            QStringLiteral("Too many requests just now. Try again in %1s.").arg(seconds)))
            << seconds;
    }
    EXPECT_EQ(atspi->enabled(kWindow, kButton, "Send code"), false);
    ASSERT_TRUE(atspi->find(kWindow, kLabel, "Too many requests just now."));
    EXPECT_TRUE(
        e2e::waitFor([] { return atspi->enabled(kWindow, kButton, "Send code") == true; }, 5000));

    ASSERT_TRUE(atspi->press(kWindow, kButton, "Send code"));
    ASSERT_TRUE(atspi->find(kWindow, kLabel, "We sent a code to ann@example.com"));
    EXPECT_TRUE(atspi->findContaining(kWindow, kButton, "Resend in "));
    EXPECT_EQ(server->count("POST", "/v1/auth/request-code"), 2);

    // Typed key by key: what is not a digit never stays in the field.
    ASSERT_TRUE(e2e::focusWindowNamed(kWindow));
    ASSERT_TRUE(atspi->focus(kWindow, "text", "Code"));
    ASSERT_TRUE(e2e::typeText("12 "));
    EXPECT_TRUE(atspi
                    ->call({{"op", "wait_text"},
                            {"window", kWindow},
                            {"role", "text"},
                            {"name", "Code"},
                            {"equals", "12"}})["ok"]
                    .toBool());
    ASSERT_TRUE(e2e::typeText("34 56"));
    ASSERT_TRUE(e2e::waitFor([] { return server->count("POST", "/v1/auth/verify") == 1; }, 10000));
    for (const auto& request : server->requests()) {
        if (request.path == "/v1/auth/verify") {
            EXPECT_EQ(bodyOf(request)["code"].toString(), "123456");
            EXPECT_EQ(bodyOf(request)["email"].toString(), "ann@example.com");
        }
    }

    EXPECT_TRUE(e2e::waitFor([] { return storedSession() == kToken; }, 10000))
        << "the session is not in the keyring";
    EXPECT_TRUE(atspi->find(kWindow, kLabel, "ann@example.com"));
    EXPECT_TRUE(atspi->find(kWindow, kLabel, "Trial"));
    EXPECT_TRUE(atspi->find(kWindow, kLabel, "20 minutes a day"));
    EXPECT_TRUE(atspi->find(kWindow, kLabel, "19 minutes")) << "the account query's minutes left";
    EXPECT_TRUE(atspi->find(kWindow, kLabel, "Work laptop"));
    EXPECT_TRUE(atspi->find(kWindow, kLabel, "This computer"));
    EXPECT_TRUE(atspi->find(kWindow, kButton, "Sign out on this computer"));
    EXPECT_TRUE(atspi->find(kWindow, kLabel, "Last used 3 hours ago"));
    EXPECT_TRUE(atspi->find(kWindow, kLabel, "Office desktop"));
    EXPECT_TRUE(atspi->find(kWindow, kLabel, "Last used yesterday"));
    for (const auto& request : server->requests()) {
        if (request.path == "/v1/auth/sessions") {
            EXPECT_EQ(request.header("Authorization"), "Bearer " + kToken.toUtf8());
        }
    }

    // Another device's "Sign out" revokes that session and reloads the list.
    server->setReply("GET", "/v1/auth/sessions", FakeServer::Reply::json(200, sessionsList(false)));
    const int lists = server->count("GET", "/v1/auth/sessions");
    ASSERT_TRUE(atspi->pressDescribed(kWindow, kButton, "Sign out", "Office desktop"));
    ASSERT_TRUE(
        e2e::waitFor([] { return server->count("POST", "/v1/auth/sessions/revoke") == 1; }, 5000));
    for (const auto& request : server->requests()) {
        if (request.path == "/v1/auth/sessions/revoke") {
            EXPECT_EQ(bodyOf(request)["id"].toString(), "s2");
        }
    }
    EXPECT_TRUE(atspi->gone(kWindow, kLabel, "Office desktop"));
    EXPECT_GT(server->count("GET", "/v1/auth/sessions"), lists);
    EXPECT_EQ(storedSession(), kToken);
}

TEST_F(SettingsWindow, ChangeTakesTheNextShortcutPressed) {
    ASSERT_TRUE(openSettings());
    EXPECT_TRUE(atspi->find(kWindow, kLabel, "Super+Space")) << "the key cap";
    EXPECT_EQ(atspi->enabled(kWindow, kButton, "Reset to Super+Space"), false);
    const int started = recordingsStarted();

    ASSERT_TRUE(beginCapture());
    EXPECT_EQ(atspi->enabled(kWindow, kButton, "Change"), false);
    EXPECT_EQ(atspi->enabled(kWindow, kButton, "Reset to Super+Space"), true);
    EXPECT_FALSE(e2e::superSpaceGrabbedElsewhere())
        << "the live shortcut is still grabbed during the capture";

    // The current shortcut is recorded, not dictated with.
    e2e::chord({"Super_L", "space"});
    ASSERT_TRUE(atspi->gone(kWindow, kLabel, kCapture));
    EXPECT_EQ(storedSetting("hotkeySpec"), kDefaultSpec);
    EXPECT_TRUE(e2e::superSpaceGrabbedElsewhere()) << "not live again";
    EXPECT_EQ(recordingsStarted(), started);
    EXPECT_TRUE(wavs().isEmpty());

    // A bare letter is refused and the capture goes on.
    ASSERT_TRUE(beginCapture());
    e2e::chord({"a"});
    EXPECT_TRUE(atspi->find(
        kWindow, kLabel,
        QStringLiteral("A on its own would be taken from every app. Hold Super, Ctrl, Alt, Shift "
                       "or Hyper as well, or choose a function key.")));
    EXPECT_TRUE(atspi->find(kWindow, kLabel, kCapture));

    e2e::chord({"Control_L", "Alt_L", "d"});
    ASSERT_TRUE(atspi->gone(kWindow, kLabel, kCapture));
    EXPECT_EQ(storedSetting("hotkeySpec"), kCtrlAltD);
    EXPECT_TRUE(atspi->find(kWindow, kLabel, "Ctrl+Alt+D")) << "the key cap";
    EXPECT_TRUE(ctrlAltDLive());
    EXPECT_FALSE(e2e::superSpaceGrabbedElsewhere()) << "the old shortcut is still held";
    EXPECT_EQ(recordingsStarted(), started);

    // Super+Space is the focused window's again; Ctrl+Alt+D dictates.
    ASSERT_TRUE(focusTarget());
    target->clear();
    target->presses.clear();
    e2e::chord({"Super_L", "space"});
    ASSERT_TRUE(e2e::waitFor(
        [] {
            const auto keys = target->nonModifierPresses();
            return !keys.isEmpty() && keys.first().key == Qt::Key_Space;
        },
        5000))
        << "Super+Space did not reach the focused window";
    e2e::chord({"Control_L", "Alt_L", "d"});
    ASSERT_TRUE(e2e::waitFor([] { return wavs().size() == 1; }, 5000)) << "no recording";
    ASSERT_TRUE(e2e::playIntoSink(env("E2E_SPEECH_WAV"), env("E2E_SINK")));
    e2e::chord({"Control_L", "Alt_L", "d"});
    ASSERT_TRUE(e2e::waitFor([] { return server->count("POST", "/v1/transcribe") == 1; }, 10000));
    for (const auto& request : server->requests()) {
        if (request.path == "/v1/transcribe") {
            EXPECT_EQ(request.header("Authorization"), "Bearer " + kToken.toUtf8());
        }
    }
    EXPECT_TRUE(e2e::waitFor([] { return target->toPlainText().contains(kTranscript); }, 10000))
        << "target holds: " << target->toPlainText().toStdString();
    EXPECT_TRUE(e2e::waitFor([] { return wavs().isEmpty(); }, 5000));
}

TEST_F(SettingsWindow, HoldingTheNewShortcutStartsNothingUntilItIsPressedAgain) {
    ASSERT_TRUE(openSettings());
    const int started = recordingsStarted();
    const qsizetype repeatsBefore = program->output().count("shortcut repeat ignored");
    ASSERT_TRUE(beginCapture());
    e2e::keyDown("Control_L");
    e2e::keyDown("Alt_L");
    e2e::keyDown("d");
    EXPECT_TRUE(atspi->gone(kWindow, kLabel, kCapture));
    // The held key repeats through the new grab.
    EXPECT_TRUE(e2e::waitFor(
        [&] { return program->output().count("shortcut repeat ignored") >= repeatsBefore + 3; },
        5000))
        << "the held key did not repeat through the new shortcut's grab";
    e2e::keyUp("d");
    e2e::keyUp("Alt_L");
    e2e::keyUp("Control_L");
    EXPECT_EQ(recordingsStarted(), started) << "holding the new shortcut started a dictation";
    EXPECT_TRUE(wavs().isEmpty());

    ASSERT_TRUE(focusTarget());
    e2e::chord({"Control_L", "Alt_L", "d"});
    ASSERT_TRUE(e2e::waitFor([] { return wavs().size() == 1; }, 5000)) << "no recording";
    // Escape is grabbed just before the overlay shows (a probe of the grab could take it from
    // the program).
    ASSERT_TRUE(e2e::waitFor([] { return e2e::windowVisible("Dovrane Tarvel overlay"); }, 5000));
    e2e::chord({"Escape"});
    EXPECT_TRUE(e2e::waitFor([] { return wavs().isEmpty(); }, 5000)) << "Escape did not cancel";
}

TEST_F(SettingsWindow, EscapeFocusElsewhereOrClosingEndTheCapture) {
    // Each way, and then a look that the program has handled it: the capture row gone from the
    // window. Only then is the grab probed, so that the probe never takes the key from the
    // program while it grabs it again.
    const struct {
        const char* name;
        std::function<bool()> end;
    } cases[] = {
        {"Escape",
         [] {
             e2e::chord({"Escape"});
             return atspi->gone(kWindow, kLabel, kCapture);
         }},
        {"another window takes the focus",
         [] { return focusTarget() && atspi->gone(kWindow, kLabel, kCapture); }},
        {"the window closes",
         [] {
             return e2e::closeWindowNamed(kWindow) &&
                    e2e::waitFor([] { return !e2e::windowVisible(kWindow); }, 5000) &&
                    openSettings() && atspi->gone(kWindow, kLabel, kCapture);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(openSettings());
        ASSERT_TRUE(beginCapture());
        ASSERT_FALSE(ctrlAltDLive()) << "the live shortcut is still grabbed during the capture";
        ASSERT_TRUE(c.end());
        EXPECT_TRUE(ctrlAltDLive()) << "the live shortcut did not come back";
        EXPECT_EQ(storedSetting("hotkeySpec"), kCtrlAltD);
        ASSERT_TRUE(openSettings());
        EXPECT_TRUE(atspi->gone(kWindow, kLabel, kCapture));
        EXPECT_EQ(atspi->enabled(kWindow, kButton, "Change"), true);
    }
    // Back to the default through the reset button.
    ASSERT_TRUE(atspi->press(kWindow, kButton, "Reset to Super+Space"));
    EXPECT_TRUE(atspi->find(kWindow, kLabel, "Super+Space")) << "the key cap";
    EXPECT_EQ(atspi->enabled(kWindow, kButton, "Reset to Super+Space"), false);
    EXPECT_EQ(storedSetting("hotkeySpec"), kDefaultSpec);
    EXPECT_TRUE(e2e::superSpaceGrabbedElsewhere());
}

TEST_F(SettingsWindow, SigningOutThisComputerDeletesTheSessionAndLogsOut) {
    ASSERT_TRUE(openSettings());
    ASSERT_TRUE(atspi->find(kWindow, kLabel, "This computer"));
    ASSERT_TRUE(atspi->pressDescribed(kWindow, kButton, "Sign out", "Work laptop"));
    EXPECT_TRUE(atspi->find(kWindow, kLabel, "Sign in"));
    EXPECT_TRUE(atspi->find(kWindow, "text", "Email address"));
    ASSERT_TRUE(e2e::waitFor([] { return server->count("POST", "/v1/auth/logout") == 1; }, 5000));
    for (const auto& request : server->requests()) {
        if (request.path == "/v1/auth/logout") {
            EXPECT_EQ(request.header("Authorization"), "Bearer " + kToken.toUtf8());
        }
    }
    EXPECT_TRUE(storedSession().isEmpty()) << "the keyring still holds the session";
}

TEST_F(SettingsWindow, ANewAddressWhileSignedInAsksBeforeSigningOut) {
    // Signed in again, as the first check did.
    ASSERT_TRUE(openSettings());
    ASSERT_TRUE(atspi->setText(kWindow, "text", "Email address", "ann@example.com"));
    ASSERT_TRUE(atspi->press(kWindow, kButton, "Send code"));
    ASSERT_TRUE(atspi->find(kWindow, kLabel, "We sent a code to ann@example.com"));
    ASSERT_TRUE(e2e::focusWindowNamed(kWindow));
    ASSERT_TRUE(atspi->focus(kWindow, "text", "Code"));
    ASSERT_TRUE(e2e::typeText("123456"));
    ASSERT_TRUE(e2e::waitFor([] { return storedSession() == kToken; }, 10000));
    ASSERT_TRUE(atspi->find(kWindow, kLabel, "ann@example.com"));

    // The address row is in the Advanced group.
    const QJsonObject advanced{{"window", kWindow},
                               {"role", "check box"},
                               {"name", "Advanced: use your own API key instead"}};
    QJsonObject state = advanced;
    state["op"] = "state";
    if (!atspi->call(state)["checked"].toBool()) {
        QJsonObject toggle = advanced;
        toggle["op"] = "press";
        toggle["action"] = "Toggle";
        ASSERT_TRUE(atspi->call(toggle)["ok"].toBool());
    }
    const QString question =
        QStringLiteral("Changing the service address signs you out on this computer.");
    const QString other = QStringLiteral("https://other.example.com");
    const int logouts = server->count("POST", "/v1/auth/logout");
    const auto ask = [&] {
        return atspi->setText(kWindow, "text", "Service URL", other) &&
               atspi->press(kWindow, kButton, "Apply") && atspi->find({}, kLabel, question);
    };

    // Cancel: nothing sent, nothing stored, the session kept, the typed address still there.
    ASSERT_TRUE(ask());
    ASSERT_TRUE(atspi->press({}, kButton, "Cancel"));
    EXPECT_TRUE(atspi->gone({}, kLabel, question));
    EXPECT_EQ(storedSession(), kToken);
    EXPECT_EQ(storedSetting("accountBaseURL"), server->base());
    EXPECT_EQ(atspi->text(kWindow, "text", "Service URL"), other);
    EXPECT_TRUE(atspi->find(kWindow, kLabel, "ann@example.com")) << "still signed in";
    EXPECT_EQ(server->count("POST", "/v1/auth/logout"), logouts);

    // Confirmed: the logout goes to the old address, then the new one is stored.
    ASSERT_TRUE(ask());
    ASSERT_TRUE(atspi->press({}, kButton, "Change and Sign Out"));
    EXPECT_TRUE(e2e::waitFor(
        [&] { return server->count("POST", "/v1/auth/logout") == logouts + 1; }, 5000));
    EXPECT_TRUE(e2e::waitFor([] { return storedSession().isEmpty(); }, 5000));
    EXPECT_TRUE(e2e::waitFor([&] { return storedSetting("accountBaseURL") == other; }, 5000));
    EXPECT_TRUE(atspi->find(kWindow, kLabel, "Sign in"));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
