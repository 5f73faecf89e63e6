#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "LiteralText.h"
#include "TestEnvironment.h"
#include "account/AccountSignIn.h"
#include "account/AccountStatus.h"
#include "engine/core/Keychain.h"
#include "fakes/FakeAccountApi.h"
#include "settings/SettingsAccountSection.h"
#include "settings/SettingsAccountSectionWidget.h"

using namespace std::chrono_literals;

namespace {

struct Rig {
    explicit Rig(const QString& token = {}) {
        if (!token.isEmpty()) {
            env.secrets.set(Keychain::kSessionAccount, token);
        }
        status = std::make_unique<AccountStatus>();
        signIn = std::make_unique<AccountSignIn>(
            api, *status, [] { return QStringLiteral("Desk"); }, 10ms);
        section = std::make_unique<SettingsAccountSection>(*signIn, *status);
        widget = std::make_unique<SettingsAccountSectionWidget>(*section);
        widget->show();
    }
    template <typename T>
    T* find(const QString& accessibleName) const {
        for (T* child : widget->findChildren<T*>()) {
            if (child->accessibleName() == accessibleName) {
                return child;
            }
        }
        return nullptr;
    }
    QPushButton* button(const QString& text) const {
        for (QPushButton* child : widget->findChildren<QPushButton*>()) {
            if (child->text() == text && child->isVisible()) {
                return child;
            }
        }
        return nullptr;
    }
    bool shows(const QString& text) const {
        for (QLabel* label : widget->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text() == text) {
                return true;
            }
        }
        return false;
    }

    TestEnvironment env;
    FakeAccountApi api;
    std::unique_ptr<AccountStatus> status;
    std::unique_ptr<AccountSignIn> signIn;
    std::unique_ptr<SettingsAccountSection> section;
    std::unique_ptr<SettingsAccountSectionWidget> widget;
};

TEST(SettingsAccountSectionWidget, SignsInWithTheFieldsShowingWhatTheModelHolds) {
    Rig rig;
    QLineEdit* email = rig.find<QLineEdit>(QStringLiteral("Email address"));
    ASSERT_TRUE(email && email->isVisible());
    QTest::keyClicks(email, QStringLiteral("Ann@Example.com"));
    EXPECT_EQ(rig.signIn->email(), "Ann@Example.com");
    QTest::mouseClick(rig.button(QStringLiteral("Send code")), Qt::LeftButton);
    ASSERT_EQ(rig.api.of(QStringLiteral("requestCode")).size(), 1u);
    EXPECT_EQ(rig.api.last(QStringLiteral("requestCode"))->args.value(0), "ann@example.com");
    EXPECT_EQ(email->text(), "ann@example.com") << "the field follows the model";
    EXPECT_TRUE(rig.shows(QStringLiteral("We sent a code to ann@example.com")));
    EXPECT_FALSE(email->isVisible());
    ASSERT_TRUE(rig.button(QStringLiteral("Resend in 30s")));
    EXPECT_FALSE(rig.button(QStringLiteral("Resend in 30s"))->isEnabled());

    QLineEdit* code = rig.find<QLineEdit>(QStringLiteral("Code"));
    ASSERT_TRUE(code && code->isVisible());
    rig.api.held.insert(QStringLiteral("verify"));
    QTest::keyClicks(code, QStringLiteral("1a2 3"));
    EXPECT_EQ(code->text(), "123") << "refused characters leave the field";
    code->setText(QStringLiteral("12x3456"));  // as an accessibility client sets it
    EXPECT_EQ(code->text(), "123456");
    ASSERT_EQ(rig.api.of(QStringLiteral("verify")).size(), 1u);
    EXPECT_FALSE(code->isEnabled()) << "no typing while the code is checked";
    rig.api.last(QStringLiteral("verify"))->succeed();
    EXPECT_TRUE(rig.shows(QStringLiteral("ann@example.com")));
    EXPECT_TRUE(rig.shows(QStringLiteral("Trial")));
    EXPECT_TRUE(rig.shows(QStringLiteral("20 minutes a day")));
    EXPECT_FALSE(code->isVisible());
}

TEST(SettingsAccountSectionWidget, DeviceRows) {
    Rig rig(QStringLiteral("tok"));
    EXPECT_TRUE(rig.shows(QStringLiteral("No devices listed yet.")));
    rig.api.devices = {DeviceSession{"1", "Desk", std::nullopt, std::nullopt, true},
                       DeviceSession{"2", "Laptop", std::nullopt, std::nullopt, false}};
    QTest::mouseClick(rig.button(QStringLiteral("Refresh")), Qt::LeftButton);
    EXPECT_FALSE(rig.shows(QStringLiteral("No devices listed yet.")));
    EXPECT_TRUE(rig.shows(QStringLiteral("This computer")));
    EXPECT_TRUE(rig.shows(QStringLiteral("Laptop")));
    QList<QPushButton*> signOuts;
    for (QPushButton* b : rig.widget->findChildren<QPushButton*>()) {
        if (b->text() == QLatin1String("Sign out") && b->isVisible()) {
            signOuts.append(b);
        }
    }
    ASSERT_EQ(signOuts.size(), 2);
    QTest::mouseClick(signOuts[1], Qt::LeftButton);
    EXPECT_EQ(rig.api.last(QStringLiteral("revokeSession"))->args, (QStringList{"tok", "2"}));
    // The list was reloaded: the rows are new widgets.
    QTest::mouseClick(rig.button(QStringLiteral("Sign out on this computer")), Qt::LeftButton);
    EXPECT_TRUE(rig.find<QLineEdit>(QStringLiteral("Email address"))->isVisible());
    EXPECT_FALSE(rig.env.secrets.has(Keychain::kSessionAccount));
}

// Text from the user or the server shows as it came: markup in it is never drawn as markup.
TEST(OutsideText, AccountLabelsShowItLiterally) {
    struct Case {
        const char* what;
        std::function<void(Rig&)> feed;
    };
    const std::vector<Case> cases{
        {"e-mail address", [](Rig& rig) { rig.status->setEmail(kTagLikeText); }},
        {"plan",
         [](Rig& rig) {
             AccountInfo info;
             info.plan = kTagLikeText;
             rig.status->setInfo(info);
         }},
        {"device name",
         [](Rig& rig) {
             rig.api.devices = {
                 DeviceSession{"1", kTagLikeText, std::nullopt, std::nullopt, false}};
             QTest::mouseClick(rig.button(QStringLiteral("Refresh")), Qt::LeftButton);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(QStringLiteral("tok"));
        c.feed(rig);
        QCoreApplication::processEvents();
        const QStringList labels = labelsShowing(rig.widget.get(), kTagLikeText);
        ASSERT_FALSE(labels.isEmpty());
        for (const QString& label : labels) {
            EXPECT_TRUE(label.endsWith(QStringLiteral(": plain"))) << label.toStdString();
        }
    }
}

}  // namespace
