#include "account/AccountSignIn.h"

#include <QPointer>

#include "account/AccountApi.h"
#include "account/AccountClient.h"
#include "account/AccountError.h"
#include "account/AccountStatus.h"
#include "account/ComputerName.h"
#include "engine/core/AccountSessionStore.h"
#include "engine/core/Keychain.h"
#include "engine/core/TarvelError.h"

namespace {

QString messageOf(const std::exception& error) {
    if (const auto* account = dynamic_cast<const AccountError*>(&error)) {
        return account->message();
    }
    return errorMessage(error);
}

// A request whose outcome nobody waits for. The call is made before the first suspension, so
// the owner may be gone by the time the reply arrives.
QCoro::Task<> ignoreOutcome(QCoro::Task<> request) {
    try {
        co_await std::move(request);
    } catch (...) {
    }
}

QCoro::Task<> ignoreInfo(QCoro::Task<AccountInfo> request) {
    try {
        co_await std::move(request);
    } catch (...) {
    }
}

}  // namespace

AccountSignIn::AccountSignIn(AccountApi& api, AccountStatus& status,
                             std::function<QString()> deviceName, std::chrono::milliseconds tick,
                             QObject* parent)
    : QObject(parent), m_api(api), m_status(status), m_deviceName(std::move(deviceName)) {
    m_ticker.setTimerType(Qt::PreciseTimer);
    m_ticker.setInterval(tick);
    connect(&m_ticker, &QTimer::timeout, this, &AccountSignIn::tick);
}

AccountSignIn::~AccountSignIn() = default;

AccountSignIn& AccountSignIn::shared() {
    static ClientAccountApi api;
    static AccountSignIn* instance =
        new AccountSignIn(api, AccountStatus::shared(), &ComputerName::localizedName);
    return *instance;
}

// --- Derived values ----------------------------------------------------------------------------

std::optional<QString> AccountSignIn::errorText() const {
    if (!m_error) {
        return std::nullopt;
    }
    if (m_rateLimited && m_countdown >= 1) {
        return *m_error + QStringLiteral(" Try again in ") + QString::number(m_countdown) +
               QStringLiteral("s.");
    }
    return m_error;
}

bool AccountSignIn::canResend() const {
    return m_countdown == 0 && !m_busy;
}

QString AccountSignIn::device() const {
    return AccountClient::trim(m_deviceName ? m_deviceName() : QString());
}

// --- Sign-in -----------------------------------------------------------------------------------

void AccountSignIn::sendCode() {
    const QString normalized = m_email.trimmed().toLower();
    // The check comes first so a mistyped address is pointed out even while a request runs.
    if (!AccountClient::looksLikeEmail(normalized)) {
        setRateLimited(false);
        setError(QStringLiteral("That does not look like an email address."));
        return;
    }
    if (m_busy || m_needsKeychainRetry) {
        return;
    }
    setBusy(true);
    setError(std::nullopt);
    setRateLimited(false);
    runSendCode(normalized, m_generation);
}

QCoro::Task<> AccountSignIn::runSendCode(QString email, quint64 generation) {
    QPointer<AccountSignIn> self(this);
    const QString name = device();
    try {
        co_await m_api.requestCode(email, name);
    } catch (const std::exception& error) {
        if (!self || generation != m_generation) {
            co_return;
        }
        setBusy(false);
        report(error);
        co_return;
    }
    if (!self || generation != m_generation) {
        co_return;
    }
    setBusy(false);
    setEmail(email);
    setSentTo(email);
    setStage(Stage::code);
    setCode(QString());
    startCountdown(kResendSeconds);
}

void AccountSignIn::enter(const QString& code) {
    if (m_busy || m_needsKeychainRetry) {
        // The field shows what the model holds, not the refused keystrokes.
        emit codeChanged();
        return;
    }
    QList<char32_t> digits;
    for (const char32_t c : code.toUcs4()) {
        if (QChar::isNumber(c) && digits.size() < kCodeLength) {
            digits.append(c);
        }
    }
    const QString kept = QString::fromUcs4(digits.constData(), digits.size());
    if (kept == m_code) {
        emit codeChanged();
    } else {
        setCode(kept);
    }
    if (digits.size() == kCodeLength) {
        submit();
    }
}

void AccountSignIn::submit() {
    if (!m_sentTo || m_busy || m_needsKeychainRetry || m_code.toUcs4().size() != kCodeLength) {
        return;
    }
    setBusy(true);
    setError(std::nullopt);
    setRateLimited(false);
    runVerify(*m_sentTo, m_code, m_generation);
}

QCoro::Task<> AccountSignIn::runVerify(QString email, QString code, quint64 generation) {
    QPointer<AccountSignIn> self(this);
    const QString name = device();
    std::optional<AccountSession> session;
    try {
        session = co_await m_api.verify(email, code, name);
    } catch (const std::exception& error) {
        if (!self || generation != m_generation) {
            co_return;
        }
        setBusy(false);
        setCode(QString());
        report(error);
        co_return;
    }
    if (!self) {
        co_return;
    }
    if (generation != m_generation) {
        revoke(session->token);
        co_return;
    }
    setBusy(false);
    store(*session);
}

void AccountSignIn::report(const std::exception& error) {
    if (const auto* account = dynamic_cast<const AccountError*>(&error)) {
        if (account->isRateLimited() || account->retryAfterSeconds()) {
            setRateLimited(true);
            startCountdown(account->retryAfterSeconds().value_or(kResendSeconds));
            setError(QStringLiteral("Too many requests just now."));
        } else {
            setError(account->message());
            setRateLimited(false);
        }
        return;
    }
    setError(messageOf(error));
    setRateLimited(false);
}

// --- Countdown ---------------------------------------------------------------------------------

void AccountSignIn::startCountdown(int seconds) {
    stopCountdown();
    setCountdown(std::max(seconds, 0));
    if (m_countdown == 0) {
        return;
    }
    m_ticker.start();
}

void AccountSignIn::stopCountdown() {
    m_ticker.stop();
    setCountdown(0);
}

void AccountSignIn::tick() {
    if (m_countdown < 1) {
        m_ticker.stop();
        return;
    }
    setCountdown(m_countdown - 1);
    if (m_countdown == 0) {
        setRateLimited(false);
        m_ticker.stop();
    }
}

// --- Storing the session -----------------------------------------------------------------------

void AccountSignIn::store(const AccountSession& session) {
    const int status = Keychain::save(session.token.trimmed(), Keychain::kSessionAccount,
                                      Keychain::Accessibility::afterFirstUnlockThisDeviceOnly);
    if (status != Keychain::errSecSuccess) {
        m_unsavedSession = session;
        setNeedsKeychainRetry(true);
        setRateLimited(false);
        setError(QStringLiteral("Couldn't save the session to the keyring: ") +
                 Keychain::message(status));
        return;
    }
    m_unsavedSession.reset();
    setNeedsKeychainRetry(false);
    m_status.adopt(session);
    reset();
    if (AccountSessionStore::token()) {
        refresh();
        loadDevices();
    }
}

void AccountSignIn::retryStore() {
    if (!m_unsavedSession || m_busy) {
        return;
    }
    setError(std::nullopt);
    const AccountSession session = *m_unsavedSession;
    store(session);
}

void AccountSignIn::discardUnsavedSession() {
    if (!m_unsavedSession) {
        return;
    }
    const QString token = m_unsavedSession->token;
    m_unsavedSession.reset();
    setNeedsKeychainRetry(false);
    revoke(token);
    reset();
}

void AccountSignIn::useDifferentEmail() {
    if (m_busy || m_needsKeychainRetry) {
        return;
    }
    reset();
}

void AccountSignIn::reset() {
    ++m_generation;
    setBusy(false);
    setStage(Stage::email);
    setSentTo(std::nullopt);
    setCode(QString());
    setError(std::nullopt);
    setRateLimited(false);
    stopCountdown();
}

void AccountSignIn::revoke(const QString& token) {
    ignoreOutcome(m_api.logout(token));
}

// --- Account and devices -----------------------------------------------------------------------

void AccountSignIn::refresh() {
    if (const auto token = AccountSessionStore::token()) {
        ignoreInfo(m_api.me(*token));
    }
}

void AccountSignIn::loadDevices() {
    const auto token = AccountSessionStore::token();
    if (!token) {
        setDevices({});
        return;
    }
    setLoadingDevices(true);
    setDevicesError(std::nullopt);
    runLoadDevices(*token);
}

QCoro::Task<> AccountSignIn::runLoadDevices(QString token) {
    QPointer<AccountSignIn> self(this);
    try {
        const QList<DeviceSession> devices = co_await m_api.sessions(token);
        if (!self) {
            co_return;
        }
        setLoadingDevices(false);
        // Signed out meanwhile: the list belongs to nobody.
        setDevices(AccountSessionStore::token() ? devices : QList<DeviceSession>());
    } catch (const std::exception& error) {
        if (!self) {
            co_return;
        }
        setLoadingDevices(false);
        setDevicesError(messageOf(error));
    }
}

void AccountSignIn::signOut(const DeviceSession& device) {
    const auto token = AccountSessionStore::token();
    if (!token) {
        return;
    }
    if (device.current) {
        signOutThisMac();
        return;
    }
    setDevicesError(std::nullopt);
    runRevokeSession(*token, device.id);
}

QCoro::Task<> AccountSignIn::runRevokeSession(QString token, QString id) {
    QPointer<AccountSignIn> self(this);
    try {
        co_await m_api.revokeSession(token, id);
    } catch (const std::exception& error) {
        if (self) {
            setDevicesError(messageOf(error));
        }
        co_return;
    }
    if (self) {
        loadDevices();
    }
}

void AccountSignIn::signOutThisMac() {
    const auto token = AccountSessionStore::token();
    const int deleted = Keychain::save(QString(), Keychain::kSessionAccount,
                                       Keychain::Accessibility::afterFirstUnlockThisDeviceOnly);
    // A session that is still stored keeps being sent, so the account is not shown signed out
    // while it stays; the server-side logout below still ends it.
    if (deleted == Keychain::errSecSuccess) {
        m_status.signOut();
    }
    m_unsavedSession.reset();
    setNeedsKeychainRetry(false);
    setDevices({});
    setDevicesError(std::nullopt);
    reset();
    if (deleted != Keychain::errSecSuccess) {
        setError(QStringLiteral("Couldn't remove the session from the keyring: ") +
                 Keychain::message(deleted));
    }
    if (token) {
        revoke(*token);
    }
}

// --- Setters -----------------------------------------------------------------------------------

void AccountSignIn::setEmail(const QString& email) {
    if (email == m_email) {
        return;
    }
    m_email = email;
    emit emailChanged();
}

void AccountSignIn::setCode(const QString& code) {
    if (code == m_code) {
        return;
    }
    m_code = code;
    emit codeChanged();
}

void AccountSignIn::setStage(Stage stage) {
    if (stage == m_stage) {
        return;
    }
    m_stage = stage;
    emit stageChanged();
}

void AccountSignIn::setSentTo(const std::optional<QString>& sentTo) {
    if (sentTo == m_sentTo) {
        return;
    }
    m_sentTo = sentTo;
    emit sentToChanged();
}

void AccountSignIn::setBusy(bool busy) {
    if (busy == m_busy) {
        return;
    }
    m_busy = busy;
    emit busyChanged();
    emit derivedChanged();
}

void AccountSignIn::setError(const std::optional<QString>& error) {
    if (error == m_error) {
        return;
    }
    m_error = error;
    emit errorChanged();
    emit derivedChanged();
}

void AccountSignIn::setCountdown(int countdown) {
    if (countdown == m_countdown) {
        return;
    }
    m_countdown = countdown;
    emit countdownChanged();
    emit derivedChanged();
}

void AccountSignIn::setRateLimited(bool rateLimited) {
    if (rateLimited == m_rateLimited) {
        return;
    }
    m_rateLimited = rateLimited;
    emit rateLimitedChanged();
    emit derivedChanged();
}

void AccountSignIn::setNeedsKeychainRetry(bool needs) {
    if (needs == m_needsKeychainRetry) {
        return;
    }
    m_needsKeychainRetry = needs;
    emit needsKeychainRetryChanged();
}

void AccountSignIn::setDevices(const QList<DeviceSession>& devices) {
    if (devices == m_devices) {
        return;
    }
    m_devices = devices;
    emit devicesChanged();
}

void AccountSignIn::setDevicesError(const std::optional<QString>& error) {
    if (error == m_devicesError) {
        return;
    }
    m_devicesError = error;
    emit devicesErrorChanged();
}

void AccountSignIn::setLoadingDevices(bool loading) {
    if (loading == m_loadingDevices) {
        return;
    }
    m_loadingDevices = loading;
    emit loadingDevicesChanged();
}
