#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

#include "account/DeviceSession.h"

class AccountSignIn;
class AccountStatus;

// The settings form's "Account" section as a model: which block and step it shows, its texts and
// which of its buttons work, over the shared sign-in model and account status. It keeps no state
// of its own; every action goes to AccountSignIn.
class SettingsAccountSection : public QObject {
    Q_OBJECT
public:
    // The two blocks of the section.
    enum class Block { signInForm, signedInAccount };
    // The step the sign-in form shows.
    enum class Step { emailStep, codeStep, keychainRetryStep };

    struct Fact {
        QString label;
        QString value;
        bool operator==(const Fact&) const = default;
    };
    struct DeviceRow {
        DeviceSession session;
        QString lastUsed;
        bool thisMac = false;  // the badge "This computer"
    };

    static constexpr const char* kAccountPageAddress = "https://dovrane-tarvel.com/account";

    SettingsAccountSection(AccountSignIn& signIn, AccountStatus& account,
                           QObject* parent = nullptr);

    AccountSignIn& signIn() const { return m_signIn; }

    // dovraneTarvelAccount: the signed-in block while an account session is held.
    Block dovraneTarvelAccount() const;
    // The step of the sign-in form; a pending Keychain retry wins over the stage.
    Step signInStep() const;

    // Texts.
    QString codeStepHeading() const;  // "We sent a code to " and the address
    QString resendTitle() const;
    QString codeEntry() const;
    // The code field's edits: the field then shows what the model kept.
    void setCodeEntry(const QString& text);
    QString signedInEmail() const;
    QString planText() const;
    QString allowanceText() const;
    QString leftTodayText() const;
    // The three fact rows of the signed-in block.
    QList<Fact> accountFacts() const;
    QList<DeviceRow> devicesList() const;
    // "No devices listed yet." shows.
    bool showsNoDevices() const;
    std::optional<QString> errorText() const;
    std::optional<QString> devicesError() const;

    // Which buttons work.
    bool canSendCode() const;  // "Send code" and the resend button
    bool idle() const;         // not busy: the code field, "Use a different email", "Try again",
                               // "Give up", "Sign out on this computer"
    bool canRefreshDevices() const;
    bool busy() const;
    bool loadingDevices() const;

    // The account web page; none when the address does not parse.
    static std::optional<QUrl> accountPage();
    static QString accountPageHelp();  // "Opens " and the address

signals:
    // Anything the section shows changed.
    void changed();
    // The device list itself changed (its rows are rebuilt).
    void devicesChanged();

private:
    AccountSignIn& m_signIn;
    AccountStatus& m_account;
};
