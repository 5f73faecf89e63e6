// The form as a widget in any parent (the settings window, the dashboard's page): its appearance
// and disappearance, the slots other classes fill, and fields that follow the model both ways.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

#include "TestEnvironment.h"
#include "account/AccountApi.h"
#include "account/AccountSignIn.h"
#include "account/AccountStatus.h"
#include "engine/core/Keychain.h"
#include "engine/core/Prefs.h"
#include "engine/dictation/ports/MicrophoneAuthorization.h"
#include "engine/paste/AccessibilityTrust.h"
#include "engine/paste/ClipboardService.h"
#include "settings/SectionStyle.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsWindow.h"
#include "settings/ShortcutCapture.h"

namespace {

class Trusted final : public AccessibilityTrust {
public:
    bool isTrusted() override { return true; }
};

class Microphone final : public MicrophoneAuthorization {
public:
    bool isAuthorized() const override { return true; }
    void requestAccess() override {}
};

class NoClipboard final : public ClipboardService {
public:
    QCoro::Task<Snapshot> snapshot() override { co_return Snapshot{}; }
    void setText(const QString&) override {}
    void restore(const Snapshot&) override {}
    quint64 changeCount() const override { return 0; }
    bool ownsClipboard() const override { return false; }
    bool isBeingRead() const override { return false; }
};

class Recorder final : public ShortcutCapture {
public:
    bool running = false;
    int cancels = 0;
    bool capturing() const override { return running; }
    void begin() override {
        running = true;
        emit capturingChanged();
    }
    void cancel() override {
        ++cancels;
        running = false;
        emit capturingChanged();
    }
};

class NoAccount final : public AccountApi {
public:
    QCoro::Task<int> requestCode(QString, QString) override { co_return 0; }
    QCoro::Task<AccountSession> verify(QString, QString, QString) override {
        co_return AccountSession{};
    }
    QCoro::Task<AccountInfo> me(QString) override { co_return AccountInfo{}; }
    int logouts = 0;
    QCoro::Task<> logout(QString) override {
        ++logouts;
        co_return;
    }
    QCoro::Task<QList<DeviceSession>> sessions(QString) override {
        co_return QList<DeviceSession>{};
    }
    QCoro::Task<> revokeSession(QString, QString) override { co_return; }
};

class SettingsFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        Prefs::registerDefaults();
        status = std::make_unique<AccountStatus>();
        signIn = std::make_unique<AccountSignIn>(api, *status, [] { return QString(); });
        services.settings = env.settings.get();
        services.account = status.get();
        services.signIn = signIn.get();
        services.trust = &trust;
        services.microphone = &mic;
        services.shortcutGrabbed = [] { return true; };
        services.clipboard = &clipboard;
        services.capture = &recorder;
        services.updateHotkey = [](const HotkeySpec&) {};
        services.listModels = [](Provider) -> QCoro::Task<QStringList> { co_return {}; };
        services.openUrl = [](const QUrl&) {};
    }

    template <typename T>
    static T* child(QWidget* root, const QString& text) {
        for (T* widget : root->findChildren<T*>()) {
            if (widget->text() == text || widget->accessibleName() == text) {
                return widget;
            }
        }
        return nullptr;
    }

    TestEnvironment env;
    Trusted trust;
    Microphone mic;
    NoClipboard clipboard;
    Recorder recorder;
    NoAccount api;
    std::unique_ptr<AccountStatus> status;
    std::unique_ptr<AccountSignIn> signIn;
    SettingsView::Services services;
};

TEST_F(SettingsFormTest, AsAPageItAppearsWhileShownAndEndsACaptureWhenLeft) {
    QStackedWidget pages;
    auto* other = new QWidget;
    auto* form = new SettingsForm(services, {});
    pages.addWidget(other);
    pages.addWidget(form);
    pages.setCurrentWidget(form);
    pages.show();
    EXPECT_TRUE(form->view().ticking());

    recorder.begin();
    pages.setCurrentWidget(other);
    EXPECT_FALSE(form->view().ticking());
    EXPECT_FALSE(recorder.running) << "leaving the page ends the capture";

    pages.setCurrentWidget(form);
    EXPECT_TRUE(form->view().ticking());

    recorder.begin();
    delete form;
    EXPECT_FALSE(recorder.running) << "a form deleted on screen goes away like a hidden one";
}

TEST_F(SettingsFormTest, SlotsHoldTheContentsOfOtherClasses) {
    SettingsForm::Sections sections;
    sections.account = [](SettingsView&) { return new QLabel(QStringLiteral("account content")); };
    sections.captureRow = [](SettingsView&) {
        return new QLabel(QStringLiteral("Press your shortcut"));
    };
    SettingsWindow window(new SettingsForm(services, sections));
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Dovrane Tarvel Settings"));
    EXPECT_GE(window.form()->width(), SettingsWindow::kMinimumFormWidth);
    QLabel* account = child<QLabel>(&window, QStringLiteral("account content"));
    ASSERT_NE(account, nullptr);
    EXPECT_TRUE(account->isVisible());

    QLabel* row = child<QLabel>(&window, QStringLiteral("Press your shortcut"));
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->isVisible());
    QPushButton* change = child<QPushButton>(&window, QStringLiteral("Change"));
    ASSERT_NE(change, nullptr);
    EXPECT_TRUE(change->isEnabled());
    change->click();
    EXPECT_TRUE(row->isVisible());
    EXPECT_FALSE(change->isEnabled());
    child<QPushButton>(&window, QStringLiteral("Reset to Super+Space"))->click();
    EXPECT_FALSE(row->isVisible());
}

TEST_F(SettingsFormTest, FieldsShowWhatIsTypedAndFollowOtherWriters) {
    env.settings->setValue(QStringLiteral("language"), QStringLiteral("ne"));
    env.settings->setValue(QStringLiteral("provider"), QStringLiteral("groq"));
    env.settings->setValue(QStringLiteral("transcriptionModel"),
                           QStringLiteral("whisper-large-v3-turbo"));
    SettingsForm form(services, {});
    form.show();
    QLineEdit* code = child<QLineEdit>(&form, QStringLiteral("Language code"));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->text(), QStringLiteral("ne"));
    QTest::keyClick(code, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(code, QStringLiteral("Gu "));
    EXPECT_EQ(env.settings->string(QStringLiteral("language")), QStringLiteral("gu"));
    EXPECT_EQ(code->text(), QStringLiteral("Gu ")) << "the field keeps what was typed";
    EXPECT_FALSE(code->isVisible()) << "a built-in code moves the picker to its row";

    QLineEdit* model = child<QLineEdit>(&form, QStringLiteral("Transcription model"));
    ASSERT_NE(model, nullptr);
    QTest::keyClicks(model, QStringLiteral("-x"));
    EXPECT_EQ(env.settings->string(QStringLiteral("transcriptionModel")),
              QStringLiteral("whisper-large-v3-turbo-x"));
    // Another form (or any writer) changes the setting: this field follows, and that is no edit.
    env.settings->setValue(QStringLiteral("transcriptionModel"),
                           QStringLiteral("whisper-large-v3"));
    EXPECT_EQ(model->text(), QStringLiteral("whisper-large-v3"));

    QCheckBox* sounds = child<QCheckBox>(&form, QStringLiteral("Play sounds"));
    ASSERT_NE(sounds, nullptr);
    env.settings->setValue(QStringLiteral("soundsEnabled"), false);
    EXPECT_FALSE(sounds->isChecked());
    sounds->toggle();
    EXPECT_TRUE(env.settings->boolean(QStringLiteral("soundsEnabled")));
}

TEST_F(SettingsFormTest, TheWheelScrollsThePageUnlessThePickerHasTheFocus) {
    SettingsWindow window(new SettingsForm(services, {}));
    window.resize(window.minimumWidth(), 360);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QComboBox* picker = nullptr;
    for (QComboBox* combo : window.findChildren<QComboBox*>()) {
        if (combo->accessibleName() == QStringLiteral("Spoken language")) {
            picker = combo;
        }
    }
    auto* scroll = window.findChild<QScrollArea*>();
    ASSERT_NE(picker, nullptr);
    ASSERT_NE(scroll, nullptr);
    scroll->ensureWidgetVisible(picker);
    const auto wheel = [picker] {
        const QPointF at = QPointF(picker->rect().center());
        QWheelEvent event(at, picker->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(picker, &event);
    };

    window.setFocus();
    const int top = scroll->verticalScrollBar()->value();
    wheel();
    EXPECT_EQ(env.settings->string(QStringLiteral("language")), QString());
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_GT(scroll->verticalScrollBar()->value(), top) << "the page scrolls instead";
    EXPECT_EQ(picker->focusPolicy(), Qt::StrongFocus) << "the wheel gives it no focus either";

    picker->setFocus();
    ASSERT_TRUE(picker->hasFocus());
    wheel();
    EXPECT_EQ(env.settings->string(QStringLiteral("language")), picker->itemData(1).toString())
        << "with the focus, the wheel chooses";
}

TEST_F(SettingsFormTest, ChangingTheAddressWhileSignedInAsksFirst) {
    env.secrets.set(Keychain::kSessionAccount, QStringLiteral("token-1"));
    status = std::make_unique<AccountStatus>();
    signIn = std::make_unique<AccountSignIn>(api, *status, [] { return QString(); });
    services.account = status.get();
    services.signIn = signIn.get();
    ASSERT_TRUE(status->signedIn());
    SettingsForm form(services, {});
    form.show();
    auto* address = child<QLineEdit>(&form, QStringLiteral("Service URL"));
    ASSERT_NE(address, nullptr);

    const auto ask = [&]() -> QMessageBox* {
        address->setText(QStringLiteral("https://eu.example.com"));
        child<QPushButton>(&form, QStringLiteral("Apply"))->click();
        QMessageBox* box = nullptr;
        (void)QTest::qWaitFor([&] {
            box = form.findChild<QMessageBox*>();
            return box && box->isVisible();
        });
        return box;
    };
    QMessageBox* box = ask();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(),
              QStringLiteral("Changing the service address signs you out on this computer."));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal) << "opened with open(), not exec()";
    QPushButton* cancel = child<QPushButton>(box, QStringLiteral("Cancel"));
    ASSERT_NE(cancel, nullptr);
    ASSERT_NE(child<QPushButton>(box, QStringLiteral("Change and Sign Out")), nullptr);
    cancel->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(api.logouts, 0);
    EXPECT_TRUE(env.secrets.has(Keychain::kSessionAccount));
    EXPECT_EQ(address->text(), QStringLiteral("https://eu.example.com"));
    EXPECT_EQ(env.settings->string(QStringLiteral("accountBaseURL")),
              Prefs::kBuiltInAccountBaseURL);

    box = ask();
    ASSERT_NE(box, nullptr);
    child<QPushButton>(box, QStringLiteral("Change and Sign Out"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return api.logouts == 1; }));
    EXPECT_FALSE(env.secrets.has(Keychain::kSessionAccount));
    EXPECT_EQ(env.settings->string(QStringLiteral("accountBaseURL")),
              QStringLiteral("https://eu.example.com"));
}

TEST_F(SettingsFormTest, ChangeBringsTheCaptureRowIntoView) {
    SettingsForm::Sections sections;
    sections.captureRow = [](SettingsView&) {
        return new QLabel(QStringLiteral("Press your shortcut"));
    };
    SettingsWindow window(new SettingsForm(services, sections));
    window.resize(window.minimumWidth(), 360);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* scroll = window.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QPushButton* change = child<QPushButton>(&window, QStringLiteral("Change"));
    scroll->ensureWidgetVisible(change, 0, 0);
    change->click();
    QLabel* row = child<QLabel>(&window, QStringLiteral("Press your shortcut"));
    // The row's place once the layouts have taken it in.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ASSERT_TRUE(row->isVisible());
    const auto inView = [&] {
        const QRect shown(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
        return scroll->viewport()->rect().contains(shown);
    };
    EXPECT_TRUE(QTest::qWaitFor(inView, 2000));
}

TEST(SectionStyle, ADisabledLinkButtonKeepsThePalettesDisabledColour) {
    QWidget parent;
    QPushButton* link = SectionStyle::linkButton(QStringLiteral("Refresh"), &parent);
    const QPalette standard = parent.palette();
    EXPECT_EQ(link->palette().color(QPalette::Active, QPalette::ButtonText),
              standard.color(QPalette::Active, QPalette::Link));
    EXPECT_EQ(link->palette().color(QPalette::Inactive, QPalette::ButtonText),
              standard.color(QPalette::Inactive, QPalette::Link));
    EXPECT_EQ(link->palette().color(QPalette::Disabled, QPalette::ButtonText),
              standard.color(QPalette::Disabled, QPalette::ButtonText));
    EXPECT_NE(link->palette().color(QPalette::Disabled, QPalette::ButtonText),
              standard.color(QPalette::Active, QPalette::Link));
}

}  // namespace
