#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "account/AccountInfo.h"
#include "account/AccountSession.h"

// The observable record of the hosted-service account: whether a session is stored, its e-mail,
// the facts last received and the seconds of dictation left today.
class AccountStatus : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<int> remainingSeconds READ remainingSeconds WRITE setRemainingSeconds
                   NOTIFY remainingSecondsChanged)
    Q_PROPERTY(std::optional<AccountInfo> info READ info WRITE setInfo NOTIFY infoChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY signedInChanged)
    Q_PROPERTY(std::optional<QString> email READ email WRITE setEmail NOTIFY emailChanged)

public:
    // Reads the stored session and the "accountEmail" setting.
    explicit AccountStatus(QObject* parent = nullptr);

    // The process-wide instance; created on first use unless one was installed.
    static AccountStatus& shared();
    // Installs the process-wide instance (composition root and tests); ownership stays with the
    // caller. nullptr returns to the lazily created one.
    static void setShared(AccountStatus* status);

    std::optional<int> remainingSeconds() const { return m_remainingSeconds; }
    std::optional<AccountInfo> info() const { return m_info; }
    bool signedIn() const { return m_signedIn; }
    std::optional<QString> email() const { return m_email; }

    // Writers: a negative value is stored as 0.
    void setRemainingSeconds(std::optional<int> seconds);
    void setInfo(const std::optional<AccountInfo>& info);
    void setEmail(const std::optional<QString>& email);

    // After the sign-in model has stored the session.
    void adopt(const AccountSession& session);
    // Leaves the Keychain alone; callers delete the stored session themselves.
    void signOut();

    // "0 minutes", "under a minute", "1 minute", "N minutes".
    static QString minutesText(qint64 seconds);

signals:
    void remainingSecondsChanged();
    void infoChanged();
    void signedInChanged();
    void emailChanged();

private:
    void setSignedIn(bool signedIn);

    std::optional<int> m_remainingSeconds;
    std::optional<AccountInfo> m_info;
    bool m_signedIn = false;
    std::optional<QString> m_email;
};
