// The settings form's model driven as its controls would drive it, over a fresh settings file, an
// in-memory keyring and fakes of the shared objects.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>
#include <vector>

#include "Gate.h"
#include "TestEnvironment.h"
#include "account/AccountApi.h"
#include "account/AccountSignIn.h"
#include "account/AccountStatus.h"
#include "engine/core/Keychain.h"
#include "engine/core/Prefs.h"
#include "engine/core/TarvelError.h"
#include "engine/dictation/ports/MicrophoneAuthorization.h"
#include "engine/paste/AccessibilityTrust.h"
#include "engine/paste/ClipboardService.h"
#include "settings/SettingsView.h"
#include "settings/ShortcutCapture.h"

namespace {

const QString kGroqAccount = QStringLiteral("groq_api_key");
const QString kOpenAIAccount = QStringLiteral("openai_api_key");
const QString kGroqTranscription = QStringLiteral("whisper-large-v3-turbo");
const QString kGroqChat = QStringLiteral("openai/gpt-oss-120b");
const QString kOpenAITranscription = QStringLiteral("gpt-4o-mini-transcribe");
const QString kOpenAIChat = QStringLiteral("gpt-4o-mini");
const QString kBuiltIn = QStringLiteral("https://api.dovrane-tarvel.com");
constexpr int kLocked = -25308;
constexpr int kFailure = -25293;

class FakeTrust final : public AccessibilityTrust {
public:
    bool trusted = true;
    bool isTrusted() override { return trusted; }
};

class FakeMic final : public MicrophoneAuthorization {
public:
    bool authorized = true;
    bool isAuthorized() const override { return authorized; }
    void requestAccess() override {}
};

class FakeClipboard final : public ClipboardService {
public:
    QString contents;
    Gate* hold = nullptr;

    QCoro::Task<Snapshot> snapshot() override { co_return Snapshot{}; }
    QCoro::Task<QString> text() override {
        if (hold) {
            co_await hold->wait();
        }
        co_return contents;
    }
    void setText(const QString& text) override { contents = text; }
    void restore(const Snapshot&) override {}
    quint64 changeCount() const override { return 0; }
    bool ownsClipboard() const override { return false; }
    bool isBeingRead() const override { return false; }
};

class FakeCapture final : public ShortcutCapture {
public:
    bool running = false;
    QStringList calls;
    bool capturing() const override { return running; }
    void begin() override {
        calls << QStringLiteral("begin");
        running = true;
        emit capturingChanged();
    }
    void cancel() override {
        calls << QStringLiteral("cancel");
        running = false;
        emit capturingChanged();
    }
};

// One model listing; held ones wait for the test to answer.
struct Listing {
    Provider provider;
    Gate gate;
    QStringList ids;
    std::optional<QString> error;
    void answer(const QStringList& offered) {
        ids = offered;
        gate.open();
    }
    void fail(const QString& message) {
        error = message;
        gate.open();
    }
};

class FakeLister {
public:
    bool hold = false;
    QStringList offered;
    std::vector<std::shared_ptr<Listing>> calls;

    QCoro::Task<QStringList> list(Provider provider) {
        auto call = std::make_shared<Listing>();
        call->provider = provider;
        call->ids = offered;
        calls.push_back(call);
        if (hold) {
            co_await call->gate.wait();
        }
        if (call->error) {
            throw PlatformError(*call->error);
        }
        co_return call->ids;
    }
};

// Account calls succeed at once; each records the account address in force when it was made.
class FakeAccountApi final : public AccountApi {
public:
    struct Call {
        QString op;
        QString token;
        QString address;
    };
    std::vector<Call> calls;

    QCoro::Task<int> requestCode(QString, QString) override { co_return 600; }
    QCoro::Task<AccountSession> verify(QString, QString, QString) override {
        co_return AccountSession{};
    }
    QCoro::Task<AccountInfo> me(QString token) override {
        record(QStringLiteral("me"), token);
        co_return AccountInfo{};
    }
    QCoro::Task<> logout(QString token) override {
        record(QStringLiteral("logout"), token);
        co_return;
    }
    QCoro::Task<QList<DeviceSession>> sessions(QString token) override {
        record(QStringLiteral("sessions"), token);
        co_return QList<DeviceSession>{};
    }
    QCoro::Task<> revokeSession(QString, QString) override { co_return; }

    QStringList ops() const {
        QStringList names;
        for (const Call& call : calls) {
            names << call.op;
        }
        return names;
    }

private:
    void record(const QString& op, const QString& token) {
        calls.push_back({op, token, Prefs::accountBaseURL()});
    }
};

class SettingsViewTest : public ::testing::Test {
protected:
    void SetUp() override { Prefs::registerDefaults(); }

    void TearDown() override {
        views.clear();
        signIn.reset();
        status.reset();
    }

    // Settings and keys are seeded before the view is built, as they would be on disk.
    void store(const QString& key, const QVariant& value) { env.settings->setValue(key, value); }

    SettingsView& make() {
        if (!status) {
            status = std::make_unique<AccountStatus>();
            signIn = std::make_unique<AccountSignIn>(api, *status, [] { return QString(); });
        }
        SettingsView::Services services;
        services.settings = env.settings.get();
        services.account = status.get();
        services.signIn = signIn.get();
        services.trust = &trust;
        services.microphone = &mic;
        services.shortcutGrabbed = [this] { return grabbed; };
        services.watchPermissions = [this](QObject*, std::function<void()> changed) {
            permissionsChanged = std::move(changed);
        };
        services.clipboard = &clipboard;
        services.capture = withCapture ? &capture : nullptr;
        services.updateHotkey = [this](const HotkeySpec& spec) { hotkeys.push_back(spec); };
        services.listModels = [this](Provider p) { return lister.list(p); };
        services.openUrl = [this](const QUrl& url) { opened << url; };
        services.tickInterval = tick;
        views.push_back(std::make_unique<SettingsView>(services));
        return *views.back();
    }

    QString stored(const QString& key) const { return env.settings->string(key); }
    // Lets queued work (replies resumed by a gate) run.
    static void settle() { QCoreApplication::processEvents(); }

    TestEnvironment env;
    FakeTrust trust;
    FakeMic mic;
    bool grabbed = true;
    // What the newest view has called when an input device or the shortcut's grab changes.
    std::function<void()> permissionsChanged;
    FakeClipboard clipboard;
    FakeCapture capture;
    bool withCapture = true;
    FakeLister lister;
    FakeAccountApi api;
    std::unique_ptr<AccountStatus> status;
    std::unique_ptr<AccountSignIn> signIn;
    std::vector<HotkeySpec> hotkeys;
    QList<QUrl> opened;
    std::chrono::milliseconds tick{2000};
    std::vector<std::unique_ptr<SettingsView>> views;
};

// --- Language ---------------------------------------------------------------------------------

TEST_F(SettingsViewTest, LanguagePickerAndCodeField) {
    enum class Act { pick, type };
    struct Step {
        Act act;
        QString text;
    };
    const struct {
        const char* name;
        QString language;
        std::vector<Step> steps;
        QString expectStored;
        QString expectSelection;
        bool expectField;
        // What the field shows when it showed the last typed text.
        QString expectFieldText;
    } cases[] = {
        {"built-in code in capitals with spaces",
         QStringLiteral("  FR "),
         {},
         QStringLiteral("  FR "),
         QStringLiteral("fr"),
         false,
         QStringLiteral("  FR ")},
        {"unlisted code shows other",
         QStringLiteral("ne"),
         {},
         QStringLiteral("ne"),
         QStringLiteral("other"),
         true,
         QStringLiteral("ne")},
        {"empty is auto-detect", QString(), {}, QString(), QString(), false, QString()},
        {"other while empty keeps auto-detect",
         QString(),
         {{Act::pick, "other"}},
         QString(),
         QStringLiteral("other"),
         true,
         QString()},
        {"typed code is stored cleaned, shown as typed",
         QString(),
         {{Act::pick, "other"}, {Act::type, "Ne "}},
         QStringLiteral("ne"),
         QStringLiteral("other"),
         true,
         QStringLiteral("Ne ")},
        {"chosen other stays other for a built-in code",
         QString(),
         {{Act::pick, "other"}, {Act::type, "fr"}},
         QStringLiteral("fr"),
         QStringLiteral("other"),
         true,
         QStringLiteral("fr")},
        {"shown for an unlisted code, a built-in one moves the picker",
         QStringLiteral("ne"),
         {{Act::type, "fr"}},
         QStringLiteral("fr"),
         QStringLiteral("fr"),
         false,
         QStringLiteral("fr")},
        {"picking a language after other",
         QString(),
         {{Act::pick, "other"}, {Act::pick, "de"}},
         QStringLiteral("de"),
         QStringLiteral("de"),
         false,
         QStringLiteral("de")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(QStringLiteral("language"), c.language);
        SettingsView& view = make();
        QString shown = view.otherLanguageFieldText(QString());
        for (const Step& step : c.steps) {
            if (step.act == Act::pick) {
                view.setLanguageSelection(step.text);
            } else {
                shown = step.text;
                view.setOtherLanguageCode(step.text);
            }
            shown = view.otherLanguageFieldText(shown);
        }
        EXPECT_EQ(stored(QStringLiteral("language")), c.expectStored);
        EXPECT_EQ(view.languageSelection(), c.expectSelection);
        EXPECT_EQ(view.showingOtherLanguage(), c.expectField);
        EXPECT_EQ(shown, c.expectFieldText);
    }
}

// --- Back-end change --------------------------------------------------------------------------

TEST_F(SettingsViewTest, ProviderChangeReplacesOnlyModelsNobodyChose) {
    const struct {
        const char* name;
        std::vector<QString> path;  // raw provider texts written in turn, the first seeded
        QString transcription, chat;
        QString expectTranscription, expectChat;
        bool expectExpanded;
    } cases[] = {
        {"groq to openai with groq defaults",
         {"groq", "openai"},
         kGroqTranscription,
         kGroqChat,
         kOpenAITranscription,
         kOpenAIChat,
         true},
        {"a custom id stays",
         {"groq", "openai"},
         "whisper-large-v3",
         kGroqChat,
         "whisper-large-v3",
         kOpenAIChat,
         true},
        {"openai to groq with openai defaults",
         {"openai", "groq"},
         kOpenAITranscription,
         kOpenAIChat,
         kGroqTranscription,
         kGroqChat,
         true},
        {"to the hosted service nothing is touched",
         {"groq", "dovraneTarvel"},
         kGroqTranscription,
         kGroqChat,
         kGroqTranscription,
         kGroqChat,
         false},
        {"openai to the hosted service", {"openai", "dovraneTarvel"}, "x", "y", "x", "y", false},
        {"hosted to groq with empty models",
         {"dovraneTarvel", "groq"},
         "",
         " ",
         kGroqTranscription,
         kGroqChat,
         true},
        {"an id typed under the hosted service survives",
         {"dovraneTarvel", "openai"},
         "my-model",
         "",
         "my-model",
         kOpenAIChat,
         true},
        {"groq through the hosted service to openai",
         {"groq", "dovraneTarvel", "openai"},
         kGroqTranscription,
         kGroqChat,
         kOpenAITranscription,
         kOpenAIChat,
         true},
        {"openai through the hosted service to groq",
         {"openai", "dovraneTarvel", "groq"},
         kOpenAITranscription,
         kOpenAIChat,
         kGroqTranscription,
         kGroqChat,
         true},
        {"hosted to an unknown raw value is no change",
         {"dovraneTarvel", "nonsense"},
         "",
         "",
         "",
         "",
         false},
        {"an unknown raw value reads as hosted",
         {"nonsense", "groq"},
         "",
         "",
         kGroqTranscription,
         kGroqChat,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(QStringLiteral("provider"), c.path.front());
        store(QStringLiteral("transcriptionModel"), c.transcription);
        store(QStringLiteral("chatModel"), c.chat);
        store(QStringLiteral("advancedExpanded"), false);
        SettingsView& view = make();
        for (size_t i = 1; i < c.path.size(); ++i) {
            store(QStringLiteral("provider"), c.path[i]);
        }
        EXPECT_EQ(stored(QStringLiteral("transcriptionModel")), c.expectTranscription);
        EXPECT_EQ(stored(QStringLiteral("chatModel")), c.expectChat);
        EXPECT_EQ(view.advancedExpanded(), c.expectExpanded);
        views.clear();
    }
}

TEST_F(SettingsViewTest, ProviderChangeClearsTheKeyEditorAndKeepsAdvancedShutWithAKey) {
    store(QStringLiteral("provider"), QStringLiteral("groq"));
    store(QStringLiteral("advancedExpanded"), false);
    env.secrets.set(kOpenAIAccount, QStringLiteral("sk-stored-wxyz"));
    SettingsView& view = make();
    view.applyResolvedModels({kGroqTranscription}, Provider::groq);
    view.setApiKey(QStringLiteral("sk-wrong"));
    view.toggleShowKey();
    view.saveKey();
    ASSERT_TRUE(view.keyError());
    ASSERT_TRUE(view.connectionStatus());

    view.setProvider(Provider::openai);
    EXPECT_EQ(view.apiKey(), QString());
    EXPECT_FALSE(view.showKey());
    EXPECT_FALSE(view.keySaved());
    EXPECT_EQ(view.keyError(), std::nullopt);
    EXPECT_EQ(view.keyNotice(), std::nullopt);
    EXPECT_EQ(view.connectionStatus(), std::nullopt);
    EXPECT_EQ(view.connectionDetail(), std::nullopt);
    EXPECT_FALSE(view.testingConnection());
    EXPECT_TRUE(view.keyStored());
    EXPECT_EQ(view.keyStatusText(), QStringLiteral("Key saved (sk-…wxyz)"));
    EXPECT_FALSE(view.advancedExpanded()) << "a stored key needs no attention";
    EXPECT_EQ(view.advancedLabel(), QStringLiteral("Advanced: bring your own API key"));
}

TEST_F(SettingsViewTest, TwoFormsFollowEachOther) {
    store(QStringLiteral("provider"), QStringLiteral("groq"));
    SettingsView& window = make();
    SettingsView& page = make();
    page.setApiKey(QStringLiteral("gsk_typed-in-the-page"));
    QSignalSpy pageChanged(&page, &SettingsView::changed);

    window.setSounds(false);
    EXPECT_FALSE(page.sounds());
    EXPECT_GT(pageChanged.count(), 0);

    window.setProvider(Provider::openai);
    EXPECT_EQ(page.provider(), Provider::openai);
    EXPECT_EQ(page.apiKey(), QString()) << "the page ran its own back-end change";
}

TEST_F(SettingsViewTest, AdvancedLabelFollowsTheStoredBackEnd) {
    const struct {
        QString raw;
        QString label;
    } cases[] = {
        {"groq", "Advanced: bring your own API key"},
        {"openai", "Advanced: bring your own API key"},
        {"dovraneTarvel", "Advanced: use your own API key instead"},
        {"Groq", "Advanced: use your own API key instead"},
    };
    SettingsView& view = make();
    for (const auto& c : cases) {
        store(QStringLiteral("provider"), c.raw);
        EXPECT_EQ(view.advancedLabel(), c.label) << c.raw.toStdString();
    }
}

// --- Keys -------------------------------------------------------------------------------------

TEST_F(SettingsViewTest, WrongCredentialNamesTheOtherOwnKeyBackEnd) {
    const struct {
        QString key;
        Provider provider;
        std::optional<Provider> expected;
    } cases[] = {
        {"gsk_abc", Provider::groq, std::nullopt},
        {"sk-abc", Provider::groq, Provider::openai},
        {"sk-proj-abc", Provider::groq, Provider::openai},
        {"gsk_abc", Provider::openai, Provider::groq},
        {"sk-abc", Provider::openai, std::nullopt},
        {"abc", Provider::groq, std::nullopt},
        {"GSK_abc", Provider::openai, std::nullopt},
        {"gsk_abc", Provider::dovraneTarvel, Provider::groq},
        {"sk-abc", Provider::dovraneTarvel, Provider::openai},
        {"", Provider::groq, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SettingsView::wrongCredential(c.key, c.provider), c.expected)
            << c.key.toStdString() << " for " << rawValue(c.provider).toStdString();
    }
}

TEST_F(SettingsViewTest, KeyButtonsOutcomes) {
    enum class Op { save, remove, paste };
    const struct {
        const char* name;
        QString provider;
        std::optional<QString> storedKey;  // the item before
        QString typed;
        Op op;
        QString clipboard;
        int storeStatus = 0;
        int removeStatus = 0;
        // After:
        std::optional<QString> expectItem;
        QString expectApiKey;
        bool expectSaved;
        std::optional<QString> expectError;
        std::optional<QString> expectNotice;
        bool expectTested;
    } cases[] = {
        {"nothing typed, nothing stored", "groq", std::nullopt, "", Op::save, "", 0, 0,
         std::nullopt, "", false, std::nullopt, "Type or paste a key first.", false},
        {"nothing typed keeps the stored key", "groq", "gsk_kept", "  \n", Op::save, "", 0, 0,
         "gsk_kept", "  \n", false, std::nullopt,
         "Nothing typed. The saved key is unchanged. Use Remove key to delete it.", false},
        {"an OpenAI key while Groq is chosen", "groq", std::nullopt, "sk-proj-123", Op::save, "", 0,
         0, std::nullopt, "sk-proj-123", false,
         "This looks like a OpenAI key. Switch Provider to OpenAI or paste a Groq key.",
         std::nullopt, false},
        {"a Groq key while OpenAI is chosen", "openai", std::nullopt, "gsk_123", Op::save, "", 0, 0,
         std::nullopt, "gsk_123", false,
         "This looks like a Groq key. Switch Provider to Groq or paste a OpenAI key.", std::nullopt,
         false},
        {"a key is saved trimmed and tested", "groq", std::nullopt, " gsk_new-abcd\n", Op::save, "",
         0, 0, "gsk_new-abcd", "", true, std::nullopt, std::nullopt, true},
        {"a failed save", "groq", "gsk_old", "gsk_new", Op::save, "", kLocked, 0, "gsk_old",
         "gsk_new", false, "Couldn't save to the keyring: The keyring is locked.", std::nullopt,
         false},
        {"remove", "openai", "sk-gone", "", Op::remove, "", 0, 0, std::nullopt, "", false,
         std::nullopt, "Key removed.", false},
        {"a failed removal", "openai", "sk-kept", "", Op::remove, "", 0, kLocked, "sk-kept", "",
         false, "Couldn't remove from the keyring: The keyring is locked.", std::nullopt, false},
        {"paste puts the trimmed text in the field only", "groq", std::nullopt, "", Op::paste,
         "  gsk_pasted \n", 0, 0, std::nullopt, "gsk_pasted", false, std::nullopt, std::nullopt,
         false},
        {"paste from an empty clipboard", "groq", std::nullopt, "gsk_typed", Op::paste, " \n", 0, 0,
         std::nullopt, "gsk_typed", false, std::nullopt, "The clipboard has no text on it.", false},
    };
    env.secrets.messages.insert(kLocked, QStringLiteral("The keyring is locked."));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString account = c.provider == "groq" ? kGroqAccount : kOpenAIAccount;
        env.secrets.items.clear();
        env.secrets.storeStatus.clear();
        env.secrets.removeStatus.clear();
        if (c.storedKey) {
            env.secrets.set(account, *c.storedKey);
        }
        if (c.storeStatus) {
            env.secrets.storeStatus.insert(account, c.storeStatus);
        }
        if (c.removeStatus) {
            env.secrets.removeStatus.insert(account, c.removeStatus);
        }
        store(QStringLiteral("provider"), c.provider);
        lister.calls.clear();
        clipboard.contents = c.clipboard;
        SettingsView& view = make();
        view.appear();
        view.setApiKey(c.typed);
        QSignalSpy focus(&view, &SettingsView::keyFieldFocusRequested);
        switch (c.op) {
            case Op::save:
                view.saveKey();
                break;
            case Op::remove:
                view.removeKey();
                break;
            case Op::paste: {
                QSignalSpy pasted(&view, &SettingsView::pasteFinished);
                view.pasteKey();
                ASSERT_TRUE(pasted.count() == 1 || pasted.wait(2000));
                break;
            }
        }
        if (c.expectItem) {
            EXPECT_EQ(env.secrets.get(account), *c.expectItem);
        } else {
            EXPECT_FALSE(env.secrets.has(account));
        }
        EXPECT_EQ(view.keyStored(), c.expectItem.has_value()) << "shown as stored";
        EXPECT_EQ(view.apiKey(), c.expectApiKey);
        EXPECT_EQ(view.keySaved(), c.expectSaved);
        EXPECT_EQ(view.keyError(), c.expectError);
        EXPECT_EQ(view.keyNotice(), c.expectNotice);
        EXPECT_EQ(lister.calls.size(), c.expectTested ? 1u : 0u);
        if (c.op == Op::paste && !c.expectApiKey.isEmpty() && c.expectApiKey != c.typed) {
            ASSERT_EQ(focus.count(), 1);
            EXPECT_TRUE(focus.at(0).at(0).toBool());
        }
        if (c.op == Op::save && c.expectSaved) {
            ASSERT_EQ(focus.count(), 1);
            EXPECT_FALSE(focus.at(0).at(0).toBool());
        }
        views.clear();
    }
}

TEST_F(SettingsViewTest, KeyStateComesFromTheTrimmedStoredKey) {
    const struct {
        QString provider;
        std::optional<QString> item;
        int lookupStatus;
        bool stored;
        QString placeholder;
        QString status;
    } cases[] = {
        {"groq", std::nullopt, 0, false, "gsk_…", "No Groq key saved yet"},
        {"groq", "gsk_0123456789abcd", 0, true,
         "Key saved (gsk_…abcd). Enter a new key to replace it", "Key saved (gsk_…abcd)"},
        {"groq", "  gsk_xy12 \n", 0, true, "Key saved (gsk_…xy12). Enter a new key to replace it",
         "Key saved (gsk_…xy12)"},
        {"groq", " \n", 0, false, "gsk_…", "No Groq key saved yet"},
        {"openai", "abc", 0, true, "Key saved (sk-…abc). Enter a new key to replace it",
         "Key saved (sk-…abc)"},
        // A read without a prompt may not unlock the keyring: what it holds reads as absent.
        {"openai", "sk-locked", kLocked, false, "sk-…", "No OpenAI key saved yet"},
        // A keyring that cannot be read at all is no missing key.
        {"groq", "gsk_stored", kFailure, false, "gsk_…",
         "Couldn't read the keyring: Could not connect: No such file or directory"},
        {"dovraneTarvel", std::nullopt, 0, false, "…", "No Dovrane Tarvel key saved yet"},
    };
    env.secrets.messages.insert(kFailure,
                                QStringLiteral("Could not connect: No such file or directory"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.provider.toStdString() + " " + c.item.value_or("none").toStdString());
        env.secrets.items.clear();
        env.secrets.lookupStatus.clear();
        const QString account = c.provider == "openai" ? kOpenAIAccount : kGroqAccount;
        if (c.item) {
            env.secrets.set(account, *c.item);
        }
        if (c.lookupStatus) {
            env.secrets.lookupStatus.insert(account, c.lookupStatus);
        }
        store(QStringLiteral("provider"), c.provider);
        SettingsView& view = make();
        view.refreshKeyState();
        EXPECT_EQ(view.keyStored(), c.stored);
        EXPECT_EQ(view.keyPlaceholder(), c.placeholder);
        EXPECT_EQ(view.keyStatusText(), c.status);
        views.clear();
    }
}

TEST_F(SettingsViewTest, PasteWaitsForTheClipboardWithoutHoldingTheForm) {
    store(QStringLiteral("provider"), QStringLiteral("groq"));
    Gate slowOwner;
    clipboard.hold = &slowOwner;
    clipboard.contents = QStringLiteral("gsk_late");
    SettingsView& view = make();
    QSignalSpy pasted(&view, &SettingsView::pasteFinished);
    view.pasteKey();
    EXPECT_EQ(pasted.count(), 0);
    view.setApiKey(QStringLiteral("typed meanwhile"));
    EXPECT_EQ(view.apiKey(), QStringLiteral("typed meanwhile"));
    slowOwner.open();
    ASSERT_TRUE(pasted.count() == 1 || pasted.wait(2000));
    EXPECT_EQ(view.apiKey(), QStringLiteral("gsk_late"));
    EXPECT_TRUE(view.keyFieldFocused());
}

TEST_F(SettingsViewTest, ConsolePagesOpenForOwnKeyBackEnds) {
    SettingsView& view = make();
    store(QStringLiteral("provider"), QStringLiteral("groq"));
    view.openConsole();
    EXPECT_EQ(view.consoleHelp(), QStringLiteral("Opens https://console.groq.com/keys"));
    store(QStringLiteral("provider"), QStringLiteral("openai"));
    view.openConsole();
    store(QStringLiteral("provider"), QStringLiteral("dovraneTarvel"));
    view.openConsole();
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://console.groq.com/keys")),
                                   QUrl(QStringLiteral("https://platform.openai.com/api-keys"))}));
}

// --- Connection test --------------------------------------------------------------------------

TEST_F(SettingsViewTest, ResolvedModelsAndTheirNotes) {
    const struct {
        const char* name;
        Provider provider;
        QStringList ids;
        QString transcription, chat;
        QString expectStatus, expectDetail;
        QString expectTranscription, expectChat;
    } cases[] = {
        {"both valid",
         Provider::groq,
         {kGroqTranscription, kGroqChat},
         kGroqTranscription,
         kGroqChat,
         "Connected to Groq: 2 models available",
         "In use: whisper-large-v3-turbo for transcription, openai/gpt-oss-120b for cleanup.",
         kGroqTranscription,
         kGroqChat},
        {"one model is plural too",
         Provider::groq,
         {kGroqTranscription},
         kGroqTranscription,
         kGroqChat,
         "Connected to Groq: 1 models available",
         "No cleanup model here matches openai/gpt-oss-120b. In use: whisper-large-v3-turbo for "
         "transcription, openai/gpt-oss-120b for cleanup.",
         kGroqTranscription,
         kGroqChat},
        {"replacements are stored and named",
         Provider::groq,
         {"whisper-large-v3", "openai/gpt-oss-20b"},
         kGroqTranscription,
         kGroqChat,
         "Connected to Groq: 2 models available",
         "Transcription model updated to whisper-large-v3. Cleanup model updated to "
         "openai/gpt-oss-20b. In use: whisper-large-v3 for transcription, openai/gpt-oss-20b for "
         "cleanup.",
         "whisper-large-v3",
         "openai/gpt-oss-20b"},
        {"nothing fits",
         Provider::openai,
         {},
         "gpt-4o-transcribe",
         "gpt-4.1-mini",
         "Connected to OpenAI: 0 models available",
         "No transcription model here matches gpt-4o-transcribe. No cleanup model here matches "
         "gpt-4.1-mini. In use: gpt-4o-transcribe for transcription, gpt-4.1-mini for cleanup.",
         "gpt-4o-transcribe",
         "gpt-4.1-mini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(QStringLiteral("provider"), rawValue(c.provider));
        store(QStringLiteral("transcriptionModel"), c.transcription);
        store(QStringLiteral("chatModel"), c.chat);
        SettingsView& view = make();
        view.applyResolvedModels(c.ids, c.provider);
        EXPECT_EQ(view.connectionStatus(), c.expectStatus);
        EXPECT_EQ(view.connectionDetail(), c.expectDetail);
        EXPECT_EQ(view.connectionError(), std::nullopt);
        EXPECT_EQ(stored(QStringLiteral("transcriptionModel")), c.expectTranscription);
        EXPECT_EQ(stored(QStringLiteral("chatModel")), c.expectChat);
        views.clear();
    }
}

TEST_F(SettingsViewTest, AFailedListingShowsItsMessageAndTouchesNoModel) {
    store(QStringLiteral("provider"), QStringLiteral("groq"));
    store(QStringLiteral("transcriptionModel"), QStringLiteral("kept"));
    env.secrets.set(kGroqAccount, QStringLiteral("gsk_key"));
    lister.hold = true;
    SettingsView& view = make();
    view.testConnection();
    EXPECT_TRUE(view.testingConnection());
    lister.calls.at(0)->fail(QStringLiteral("Groq: API key rejected"));
    settle();
    EXPECT_FALSE(view.testingConnection());
    EXPECT_EQ(view.connectionError(), QStringLiteral("Groq: API key rejected"));
    EXPECT_EQ(view.connectionStatus(), std::nullopt);
    EXPECT_EQ(stored(QStringLiteral("transcriptionModel")), QStringLiteral("kept"));
}

TEST_F(SettingsViewTest, OnlyTheNewestConnectionTestIsApplied) {
    enum class Step {
        test,
        save,
        remove,
        switchAway,
        switchBack,
        answerFirst,
        failFirst,
        answerSecond
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::optional<QString> expectStatus;
        std::optional<QString> expectError;
        bool expectTesting;
        QString expectChat;
    } cases[] = {
        {"a reply after the key was removed",
         {Step::test, Step::remove, Step::answerFirst},
         std::nullopt,
         std::nullopt,
         false,
         kGroqChat},
        {"a rejection for a key replaced meanwhile lands last",
         {Step::test, Step::save, Step::answerSecond, Step::failFirst},
         "Connected to Groq: 2 models available",
         std::nullopt,
         false,
         kGroqChat},
        {"the older reply first keeps the newer test running",
         {Step::test, Step::save, Step::answerFirst},
         std::nullopt,
         std::nullopt,
         true,
         kGroqChat},
        {"a back-end change there and back",
         {Step::test, Step::switchAway, Step::switchBack, Step::answerFirst},
         std::nullopt,
         std::nullopt,
         false,
         kGroqChat},
        {"the newest test alone",
         {Step::test, Step::answerFirst},
         "Connected to Groq: 2 models available",
         std::nullopt,
         false,
         "openai/gpt-oss-20b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(QStringLiteral("provider"), QStringLiteral("groq"));
        store(QStringLiteral("chatModel"), kGroqChat);
        env.secrets.items.clear();
        env.secrets.set(kGroqAccount, QStringLiteral("gsk_first"));
        lister.hold = true;
        lister.calls.clear();
        SettingsView& view = make();
        view.appear();
        for (Step step : c.steps) {
            switch (step) {
                case Step::test:
                    view.testConnection();
                    break;
                case Step::save:
                    view.setApiKey(QStringLiteral("gsk_second"));
                    view.saveKey();
                    break;
                case Step::remove:
                    view.removeKey();
                    break;
                case Step::switchAway:
                    view.setProvider(Provider::openai);
                    break;
                case Step::switchBack:
                    view.setProvider(Provider::groq);
                    break;
                case Step::answerFirst:
                    // The old key's list would move the cleanup model.
                    lister.calls.at(0)->answer({kGroqTranscription, "openai/gpt-oss-20b"});
                    break;
                case Step::failFirst:
                    lister.calls.at(0)->fail(QStringLiteral("Groq: API key rejected"));
                    break;
                case Step::answerSecond:
                    lister.calls.at(1)->answer({kGroqTranscription, kGroqChat});
                    break;
            }
            settle();
        }
        EXPECT_EQ(view.connectionStatus(), c.expectStatus);
        EXPECT_EQ(view.connectionError(), c.expectError);
        EXPECT_EQ(view.testingConnection(), c.expectTesting);
        EXPECT_EQ(stored(QStringLiteral("chatModel")), c.expectChat);
        // Release what is still held before the view goes.
        for (const auto& call : lister.calls) {
            if (!call->gate.isOpen()) {
                call->answer({});
            }
        }
        views.clear();
        settle();
    }
}

// --- Service address --------------------------------------------------------------------------

TEST_F(SettingsViewTest, ServiceAddressIsCleanedOrRefused) {
    enum class Op { apply, reset };
    const QString refusal = QStringLiteral(
        "That is not an https address. Use one like https://api.dovrane-tarvel.com.");
    const struct {
        const char* name;
        std::optional<QString> storedAddress;
        QString typed;
        Op op;
        QString expectStored;
        QString expectDraft;
        std::optional<QString> expectError;
    } cases[] = {
        {"spaces and a trailing slash", std::nullopt, "  https://eu.example.com/ ", Op::apply,
         "https://eu.example.com", "https://eu.example.com", std::nullopt},
        {"http is refused", "https://eu.example.com", "http://eu.example.com", Op::apply,
         "https://eu.example.com", "https://eu.example.com", refusal},
        {"a query is refused", std::nullopt, "https://x.example.com?a=1", Op::apply, kBuiltIn,
         kBuiltIn, refusal},
        {"a refusal with an invalid stored address shows the built-in one", "ftp://old", "nonsense",
         Op::apply, "ftp://old", kBuiltIn, refusal},
        {"an empty field restores the default", "https://eu.example.com", "  ", Op::apply, kBuiltIn,
         kBuiltIn, std::nullopt},
        {"reset", "https://eu.example.com", "https://typed.example.com", Op::reset, kBuiltIn,
         kBuiltIn, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.storedAddress) {
            store(QStringLiteral("accountBaseURL"), *c.storedAddress);
        } else {
            env.settings->remove(QStringLiteral("accountBaseURL"));
        }
        SettingsView& view = make();
        view.appear();
        view.setServiceURLDraft(c.typed);
        c.op == Op::apply ? view.applyServiceURL() : view.resetServiceURL();
        EXPECT_EQ(stored(QStringLiteral("accountBaseURL")), c.expectStored);
        EXPECT_EQ(view.serviceURLDraft(), c.expectDraft);
        EXPECT_EQ(view.serviceURLError(), c.expectError);
        // The next edit clears the message.
        view.setServiceURLDraft(c.typed + QStringLiteral("x"));
        EXPECT_EQ(view.serviceURLError(), std::nullopt);
        views.clear();
    }
}

TEST_F(SettingsViewTest, ServiceAddressButtonsAreEnabledOnlyForAChange) {
    const struct {
        std::optional<QString> storedAddress;
        QString draft;
        bool apply, reset;
    } cases[] = {
        {std::nullopt, kBuiltIn, false, false},
        {std::nullopt, kBuiltIn + " ", false, true},
        {std::nullopt, "https://eu.example.com", true, true},
        {"https://eu.example.com", "https://eu.example.com", false, true},
        {"http://bad", kBuiltIn, false, false},
    };
    for (const auto& c : cases) {
        if (c.storedAddress) {
            store(QStringLiteral("accountBaseURL"), *c.storedAddress);
        } else {
            env.settings->remove(QStringLiteral("accountBaseURL"));
        }
        SettingsView& view = make();
        view.setServiceURLDraft(c.draft);
        EXPECT_EQ(view.canApplyServiceURL(), c.apply) << c.draft.toStdString();
        EXPECT_EQ(view.canResetServiceURL(), c.reset) << c.draft.toStdString();
        views.clear();
    }
}

TEST_F(SettingsViewTest, ChangingTheAddressWhileSignedInAsksAndThenSignsOutFirst) {
    enum class Answer { confirm, cancel };
    const struct {
        const char* name;
        std::optional<QString> storedAddress;
        QString typed;  // empty: Reset
        bool expectQuestion;
        Answer answer;
        bool expectSignOut;
        QString expectStored;
    } cases[] = {
        {"a new address, confirmed", std::nullopt, "https://eu.example.com", true, Answer::confirm,
         true, "https://eu.example.com"},
        {"a new address, cancelled", std::nullopt, "https://eu.example.com", true, Answer::cancel,
         false, kBuiltIn},
        {"the same address, cleaned", "https://eu.example.com", " https://eu.example.com/", false,
         Answer::confirm, false, "https://eu.example.com"},
        {"reset from a custom address, confirmed", "https://eu.example.com", "", true,
         Answer::confirm, true, kBuiltIn},
        {"reset from a custom address, cancelled", "https://eu.example.com", "", true,
         Answer::cancel, false, "https://eu.example.com"},
        {"reset while the default is in force", std::nullopt, "", false, Answer::confirm, false,
         kBuiltIn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.storedAddress) {
            store(QStringLiteral("accountBaseURL"), *c.storedAddress);
        } else {
            env.settings->remove(QStringLiteral("accountBaseURL"));
        }
        const QString before = Prefs::accountBaseURL();
        env.secrets.set(Keychain::kSessionAccount, QStringLiteral("token-1"));
        status.reset();
        signIn.reset();
        api.calls.clear();
        SettingsView& view = make();
        QSignalSpy asked(&view, &SettingsView::signOutConfirmationNeeded);
        ASSERT_TRUE(status->signedIn());
        view.appear();
        api.calls.clear();
        const QString draft =
            c.typed.isEmpty() ? QStringLiteral("https://typed.example.com") : c.typed;
        view.setServiceURLDraft(draft);
        if (c.typed.isEmpty()) {
            view.resetServiceURL();
        } else {
            view.applyServiceURL();
        }
        settle();
        ASSERT_EQ(asked.size(), c.expectQuestion ? 1 : 0);
        if (c.expectQuestion) {
            // Nothing happens until the question is answered.
            EXPECT_TRUE(api.calls.empty());
            EXPECT_TRUE(env.secrets.has(Keychain::kSessionAccount));
            EXPECT_EQ(stored(QStringLiteral("accountBaseURL")), before);
            EXPECT_EQ(view.serviceURLDraft(), draft);
            c.answer == Answer::confirm ? view.confirmServiceURLChange()
                                        : view.cancelServiceURLChange();
            settle();
            if (c.answer == Answer::cancel) {
                EXPECT_EQ(view.serviceURLDraft(), draft) << "the draft stays as typed";
                EXPECT_EQ(view.serviceURLError(), std::nullopt);
            }
            // A second answer finds nothing to do.
            view.confirmServiceURLChange();
            settle();
        }
        EXPECT_EQ(stored(QStringLiteral("accountBaseURL")), c.expectStored);
        if (c.expectSignOut) {
            ASSERT_EQ(api.ops(), QStringList{QStringLiteral("logout")});
            EXPECT_EQ(api.calls[0].token, QStringLiteral("token-1"));
            EXPECT_EQ(api.calls[0].address, before) << "the logout goes to the issuing host";
            EXPECT_FALSE(env.secrets.has(Keychain::kSessionAccount));
            EXPECT_FALSE(status->signedIn());
        } else {
            EXPECT_TRUE(api.calls.empty());
            EXPECT_TRUE(env.secrets.has(Keychain::kSessionAccount));
            EXPECT_TRUE(status->signedIn());
        }
        views.clear();
    }
}

TEST_F(SettingsViewTest, AnAddressChangeWaitsWhileTheSessionCannotBeRemoved) {
    env.secrets.set(Keychain::kSessionAccount, QStringLiteral("token-1"));
    env.secrets.removeStatus.insert(Keychain::kSessionAccount, kLocked);
    SettingsView& view = make();
    view.appear();
    view.setServiceURLDraft(QStringLiteral("https://eu.example.com"));
    view.applyServiceURL();
    view.confirmServiceURLChange();
    EXPECT_EQ(stored(QStringLiteral("accountBaseURL")), kBuiltIn);
    EXPECT_EQ(view.serviceURLDraft(), kBuiltIn);
    EXPECT_EQ(view.serviceURLError(),
              QStringLiteral("Couldn't sign out, so the address stays as it was."));
}

// --- Appearance, ticker, once-checks ----------------------------------------------------------

TEST_F(SettingsViewTest, AppearanceRunsTheOnceChecksOncePerInstance) {
    store(QStringLiteral("provider"), QStringLiteral("groq"));
    store(QStringLiteral("advancedExpanded"), false);
    store(QStringLiteral("accountBaseURL"), QStringLiteral("https://eu.example.com/"));
    env.secrets.set(Keychain::kSessionAccount, QStringLiteral("token-1"));
    SettingsView& first = make();
    first.appear();
    EXPECT_TRUE(first.advancedExpanded()) << "no Groq key stored";
    EXPECT_EQ(first.serviceURLDraft(), QStringLiteral("https://eu.example.com"));
    EXPECT_EQ(api.ops(), (QStringList{QStringLiteral("me"), QStringLiteral("sessions")}));
    EXPECT_EQ(api.calls[0].token, QStringLiteral("token-1"));

    // Closed by the user; appearing again opens nothing and asks nothing.
    first.setAdvancedExpanded(false);
    first.disappear();
    first.appear();
    EXPECT_FALSE(first.advancedExpanded());
    EXPECT_EQ(api.calls.size(), 2u);

    // A new instance (a new opening) starts afresh.
    SettingsView& second = make();
    second.appear();
    EXPECT_TRUE(second.advancedExpanded());
    EXPECT_EQ(api.calls.size(), 4u);
}

TEST_F(SettingsViewTest, TheAccountCheckNeedsAStoredToken) {
    SettingsView& view = make();
    ASSERT_FALSE(status->signedIn());
    view.appear();
    EXPECT_TRUE(api.calls.empty());
}

TEST_F(SettingsViewTest, TheTickerRefreshesPermissionsAndKeysWithoutPrompting) {
    store(QStringLiteral("provider"), QStringLiteral("groq"));
    tick = std::chrono::milliseconds(20);
    SettingsView& view = make();
    EXPECT_TRUE(view.axTrusted());
    view.appear();
    ASSERT_TRUE(view.ticking());
    const int prompting = env.secrets.lookups;

    trust.trusted = false;
    mic.authorized = false;
    env.secrets.set(kGroqAccount, QStringLiteral("gsk_from-secret-tool-9876"));
    QSignalSpy changed(&view, &SettingsView::changed);
    ASSERT_TRUE(changed.wait(2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.keyStored(); }, 2000));
    EXPECT_FALSE(view.axTrusted());
    EXPECT_FALSE(view.micAuthorized());
    EXPECT_EQ(view.keySuffix(), QStringLiteral("9876"));
    EXPECT_GT(env.secrets.quietLookups, 0);
    EXPECT_EQ(env.secrets.lookups, prompting) << "a tick read the keyring with a prompt";

    capture.begin();
    view.disappear();
    EXPECT_FALSE(view.ticking());
    EXPECT_FALSE(capture.running) << "leaving the screen ends a capture";
}

// The keyboard row needs the shortcut grabbed as well as XTest; a change is shown at once when
// it is signalled, without waiting for a tick.
TEST_F(SettingsViewTest, PermissionRowsReadTheInputDeviceAndTheGrab) {
    const struct {
        const char* name;
        bool trusted;
        bool grabbed;
        bool keyboard;
    } cases[] = {
        {"grabbed with XTest", true, true, true},
        {"held by another program", true, false, false},
        {"no XTest", false, true, false},
        {"neither", false, false, false},
    };
    for (const auto& c : cases) {
        trust.trusted = c.trusted;
        grabbed = c.grabbed;
        EXPECT_EQ(make().axTrusted(), c.keyboard) << c.name;
    }

    trust.trusted = true;
    grabbed = true;
    SettingsView& view = make();
    view.appear();  // the ticker runs at its 2 s
    EXPECT_TRUE(view.axTrusted());
    EXPECT_TRUE(view.micAuthorized());
    grabbed = false;
    mic.authorized = false;
    QSignalSpy changed(&view, &SettingsView::changed);
    permissionsChanged();
    EXPECT_FALSE(view.axTrusted());
    EXPECT_FALSE(view.micAuthorized());
    EXPECT_GE(changed.count(), 1);
    grabbed = true;
    mic.authorized = true;
    permissionsChanged();
    EXPECT_TRUE(view.axTrusted());
    EXPECT_TRUE(view.micAuthorized());
}

// --- Shortcut ---------------------------------------------------------------------------------

TEST_F(SettingsViewTest, ShortcutTextsFollowTheStoredSpec) {
    const struct {
        const char* name;
        QString json;
        QString display;
        bool warning;
        bool fnAdvice;
        bool canReset;
    } cases[] = {
        {"default", HotkeySpec::defaultSpec().jsonString(), "Super+Space", false, true, false},
        {"not JSON reads as the default", "{broken", "Super+Space", false, true, false},
        {"a bare key", HotkeySpec{96, false, false, false, false, false}.jsonString(), "F5", true,
         false, true},
        {"control and space", HotkeySpec{49, false, false, false, true, false}.jsonString(),
         "Ctrl+Space", false, false, true},
        {"fn with shift", HotkeySpec{49, true, false, false, false, true}.jsonString(),
         "Super+Shift+Space", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(QStringLiteral("hotkeySpec"), c.json);
        SettingsView& view = make();
        EXPECT_EQ(view.hotkeyDisplay(), c.display);
        EXPECT_EQ(view.noModifierWarning().has_value(), c.warning);
        if (c.warning) {
            EXPECT_EQ(*view.noModifierWarning(),
                      c.display +
                          " has no modifier, so Dovrane Tarvel takes that key from every "
                          "application. Change it if anything else needs it.");
        }
        EXPECT_EQ(view.hotkeyUsage(),
                  c.display + ": tap once to start listening, tap again to stop and paste.");
        EXPECT_EQ(view.showsFnAdvice(), c.fnAdvice);
        EXPECT_EQ(view.canResetHotkey(), c.canReset);
        views.clear();
    }
}

TEST_F(SettingsViewTest, ChangeAndResetDriveTheRecorder) {
    SettingsView& view = make();
    EXPECT_TRUE(view.canChangeHotkey());
    EXPECT_FALSE(view.canResetHotkey());
    view.beginHotkeyCapture();
    EXPECT_TRUE(view.capturing());
    EXPECT_FALSE(view.canChangeHotkey());
    EXPECT_TRUE(view.canResetHotkey()) << "reset ends a capture";
    view.resetHotkey();
    EXPECT_FALSE(view.capturing());
    EXPECT_EQ(capture.calls, (QStringList{QStringLiteral("begin"), QStringLiteral("cancel")}));
    ASSERT_EQ(hotkeys.size(), 1u);
    EXPECT_EQ(hotkeys[0], HotkeySpec::defaultSpec());

    withCapture = false;
    SettingsView& withoutRecorder = make();
    EXPECT_FALSE(withoutRecorder.canChangeHotkey());
    withoutRecorder.beginHotkeyCapture();
    EXPECT_FALSE(withoutRecorder.capturing());
}

}  // namespace
