#include "account/AccountStatus.h"

#include <algorithm>

#include "engine/core/AccountSessionStore.h"
#include "engine/core/Prefs.h"

namespace {
AccountStatus* g_installed = nullptr;
}

AccountStatus::AccountStatus(QObject* parent)
    : QObject(parent), m_signedIn(AccountSessionStore::token().has_value()) {
    const QString email = Prefs::accountEmail();
    if (!email.isEmpty()) {
        m_email = email;
    }
}

AccountStatus& AccountStatus::shared() {
    if (g_installed) {
        return *g_installed;
    }
    static AccountStatus* lazy = new AccountStatus();  // lives for the whole process
    return *lazy;
}

void AccountStatus::setShared(AccountStatus* status) {
    g_installed = status;
}

void AccountStatus::setRemainingSeconds(std::optional<int> seconds) {
    if (seconds) {
        seconds = std::max(0, *seconds);
    }
    if (seconds != m_remainingSeconds) {
        m_remainingSeconds = seconds;
        emit remainingSecondsChanged();
    }
}

void AccountStatus::setInfo(const std::optional<AccountInfo>& info) {
    if (info != m_info) {
        m_info = info;
        emit infoChanged();
    }
}

void AccountStatus::setEmail(const std::optional<QString>& email) {
    if (email != m_email) {
        m_email = email;
        emit emailChanged();
    }
}

void AccountStatus::setSignedIn(bool signedIn) {
    if (signedIn != m_signedIn) {
        m_signedIn = signedIn;
        emit signedInChanged();
    }
}

void AccountStatus::adopt(const AccountSession& session) {
    setSignedIn(true);
    setEmail(session.email);
    Prefs::setAccountEmail(session.email);
    AccountInfo info;
    info.email = session.email;
    info.plan = session.plan;
    info.status = QStringLiteral("active");
    info.dailyMinutes = session.dailyMinutes;
    setInfo(info);
    setRemainingSeconds(std::nullopt);
}

void AccountStatus::signOut() {
    setSignedIn(false);
    setEmail(std::nullopt);
    Prefs::setAccountEmail(QString());
    setRemainingSeconds(std::nullopt);
    setInfo(std::nullopt);
}

QString AccountStatus::minutesText(qint64 seconds) {
    if (seconds < 1) {
        return QStringLiteral("0 minutes");
    }
    if (seconds < 60) {
        return QStringLiteral("under a minute");
    }
    if (seconds < 120) {
        return QStringLiteral("1 minute");
    }
    return QString::number(seconds / 60) + QStringLiteral(" minutes");
}
