#include "settings/SettingsAccountSection.h"

#include "account/AccountSignIn.h"
#include "account/AccountStatus.h"
#include "settings/SettingsView.h"

SettingsAccountSection::SettingsAccountSection(AccountSignIn& signIn, AccountStatus& account,
                                               QObject* parent)
    : QObject(parent), m_signIn(signIn), m_account(account) {
    for (const auto signal :
         {&AccountSignIn::emailChanged, &AccountSignIn::codeChanged, &AccountSignIn::stageChanged,
          &AccountSignIn::sentToChanged, &AccountSignIn::busyChanged, &AccountSignIn::errorChanged,
          &AccountSignIn::countdownChanged, &AccountSignIn::rateLimitedChanged,
          &AccountSignIn::needsKeychainRetryChanged, &AccountSignIn::devicesErrorChanged,
          &AccountSignIn::loadingDevicesChanged, &AccountSignIn::derivedChanged}) {
        connect(&m_signIn, signal, this, &SettingsAccountSection::changed);
    }
    connect(&m_signIn, &AccountSignIn::devicesChanged, this, [this] {
        emit devicesChanged();
        emit changed();
    });
    for (const auto signal :
         {&AccountStatus::signedInChanged, &AccountStatus::emailChanged,
          &AccountStatus::infoChanged, &AccountStatus::remainingSecondsChanged}) {
        connect(&m_account, signal, this, &SettingsAccountSection::changed);
    }
}

SettingsAccountSection::Block SettingsAccountSection::dovraneTarvelAccount() const {
    return m_account.signedIn() ? Block::signedInAccount : Block::signInForm;
}

SettingsAccountSection::Step SettingsAccountSection::signInStep() const {
    if (m_signIn.needsKeychainRetry()) {
        return Step::keychainRetryStep;
    }
    return m_signIn.stage() == AccountSignIn::Stage::code ? Step::codeStep : Step::emailStep;
}

QString SettingsAccountSection::codeStepHeading() const {
    return QStringLiteral("We sent a code to ") +
           m_signIn.sentTo().value_or(QStringLiteral("your email"));
}

QString SettingsAccountSection::resendTitle() const {
    const int countdown = m_signIn.countdown();
    if (countdown < 1) {
        return QStringLiteral("Resend");
    }
    return QStringLiteral("Resend in ") + QString::number(countdown) + QStringLiteral("s");
}

QString SettingsAccountSection::codeEntry() const {
    return m_signIn.code();
}

void SettingsAccountSection::setCodeEntry(const QString& text) {
    m_signIn.enter(text);
}

QString SettingsAccountSection::signedInEmail() const {
    return m_account.email().value_or(QStringLiteral("Signed in"));
}

QString SettingsAccountSection::planText() const {
    const auto info = m_account.info();
    if (!info || !info->plan || info->plan->isEmpty()) {
        return QStringLiteral("Checking\u2026");
    }
    QString text = *info->plan;
    text.replace(0, 1, text.left(1).toUpper());
    if (info->status && !info->status->isEmpty() && *info->status != QLatin1String("active")) {
        text += QStringLiteral(", ") + *info->status;
    }
    return text;
}

QString SettingsAccountSection::allowanceText() const {
    const auto info = m_account.info();
    if (!info || !info->dailyMinutes) {
        return QStringLiteral("Checking\u2026");
    }
    if (*info->dailyMinutes == 1) {
        return QStringLiteral("1 minute a day");
    }
    return QString::number(*info->dailyMinutes) + QStringLiteral(" minutes a day");
}

QString SettingsAccountSection::leftTodayText() const {
    const auto seconds = m_account.remainingSeconds();
    return seconds ? AccountStatus::minutesText(*seconds) : QStringLiteral("Checking\u2026");
}

QList<SettingsAccountSection::Fact> SettingsAccountSection::accountFacts() const {
    return {{QStringLiteral("Plan"), planText()},
            {QStringLiteral("Allowance"), allowanceText()},
            {QStringLiteral("Left today"), leftTodayText()}};
}

QList<SettingsAccountSection::DeviceRow> SettingsAccountSection::devicesList() const {
    QList<DeviceRow> rows;
    const QDateTime now = QDateTime::currentDateTime();
    for (const DeviceSession& session : m_signIn.devices()) {
        rows.append(DeviceRow{session, SettingsView::lastUsedText(session, now), session.current});
    }
    return rows;
}

bool SettingsAccountSection::showsNoDevices() const {
    return m_signIn.devices().isEmpty() && !m_signIn.loadingDevices();
}

std::optional<QString> SettingsAccountSection::errorText() const {
    return m_signIn.errorText();
}

std::optional<QString> SettingsAccountSection::devicesError() const {
    return m_signIn.devicesError();
}

bool SettingsAccountSection::canSendCode() const {
    return m_signIn.canResend();
}

bool SettingsAccountSection::idle() const {
    return !m_signIn.busy();
}

bool SettingsAccountSection::canRefreshDevices() const {
    return !m_signIn.loadingDevices();
}

bool SettingsAccountSection::busy() const {
    return m_signIn.busy();
}

bool SettingsAccountSection::loadingDevices() const {
    return m_signIn.loadingDevices();
}

std::optional<QUrl> SettingsAccountSection::accountPage() {
    const QUrl url(QString::fromLatin1(kAccountPageAddress), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

QString SettingsAccountSection::accountPageHelp() {
    return QStringLiteral("Opens ") + QString::fromLatin1(kAccountPageAddress);
}
