#pragma once

#include <qcoro/qcorotask.h>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>

#include "account/AccountSession.h"
#include "account/DeviceSession.h"

class AccountApi;
class AccountStatus;

// The model behind the account section: sign-in by e-mail and six-digit code, the resend
// countdown and its rate-limit notice, the recovery when the session cannot be stored, the
// account's devices and signing out. Replies of requests started before a reset() are dropped
// (a verified session is logged out on the server instead of stored).
class AccountSignIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString code READ code NOTIFY codeChanged)
    Q_PROPERTY(Stage stage READ stage NOTIFY stageChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(int countdown READ countdown NOTIFY countdownChanged)
    Q_PROPERTY(bool rateLimited READ rateLimited NOTIFY rateLimitedChanged)
    Q_PROPERTY(bool needsKeychainRetry READ needsKeychainRetry NOTIFY needsKeychainRetryChanged)
    Q_PROPERTY(bool loadingDevices READ loadingDevices NOTIFY loadingDevicesChanged)
public:
    enum class Stage { email, code };
    Q_ENUM(Stage)

    static constexpr int kResendSeconds = 30;
    static constexpr int kCodeLength = 6;

    // deviceName gives the computer's name when a request is sent; tick is the countdown's
    // second (shorter in tests).
    AccountSignIn(AccountApi& api, AccountStatus& status, std::function<QString()> deviceName,
                  std::chrono::milliseconds tick = std::chrono::seconds(1),
                  QObject* parent = nullptr);
    ~AccountSignIn() override;

    // The process-wide instance over AccountClient and AccountStatus::shared().
    static AccountSignIn& shared();

    const QString& email() const { return m_email; }
    void setEmail(const QString& email);  // the e-mail field
    const QString& code() const { return m_code; }
    Stage stage() const { return m_stage; }
    const std::optional<QString>& sentTo() const { return m_sentTo; }
    bool busy() const { return m_busy; }
    const std::optional<QString>& error() const { return m_error; }
    int countdown() const { return m_countdown; }
    bool rateLimited() const { return m_rateLimited; }
    bool needsKeychainRetry() const { return m_needsKeychainRetry; }
    const QList<DeviceSession>& devices() const { return m_devices; }
    const std::optional<QString>& devicesError() const { return m_devicesError; }
    bool loadingDevices() const { return m_loadingDevices; }

    // The error, with " Try again in Ns." while a rate-limit countdown runs.
    std::optional<QString> errorText() const;
    bool canResend() const;

    void sendCode();
    // The code field's setter: keeps the first six numeric characters and submits at six.
    void enter(const QString& code);
    void submit();
    void retryStore();
    void discardUnsavedSession();
    void useDifferentEmail();
    void refresh();
    void loadDevices();
    void signOut(const DeviceSession& device);
    void signOutThisMac();

signals:
    void emailChanged();
    void codeChanged();
    void stageChanged();
    void sentToChanged();
    void busyChanged();
    void errorChanged();
    void countdownChanged();
    void rateLimitedChanged();
    void needsKeychainRetryChanged();
    void devicesChanged();
    void devicesErrorChanged();
    void loadingDevicesChanged();
    // Any change of errorText() or canResend().
    void derivedChanged();

private:
    void report(const std::exception& error);
    void startCountdown(int seconds);
    void stopCountdown();
    void tick();
    void store(const AccountSession& session);
    void reset();
    void revoke(const QString& token);
    QString device() const;

    QCoro::Task<> runSendCode(QString email, quint64 generation);
    QCoro::Task<> runVerify(QString email, QString code, quint64 generation);
    QCoro::Task<> runLoadDevices(QString token);
    QCoro::Task<> runRevokeSession(QString token, QString id);

    void setCode(const QString& code);
    void setStage(Stage stage);
    void setSentTo(const std::optional<QString>& sentTo);
    void setBusy(bool busy);
    void setError(const std::optional<QString>& error);
    void setCountdown(int countdown);
    void setRateLimited(bool rateLimited);
    void setNeedsKeychainRetry(bool needs);
    void setDevices(const QList<DeviceSession>& devices);
    void setDevicesError(const std::optional<QString>& error);
    void setLoadingDevices(bool loading);

    AccountApi& m_api;
    AccountStatus& m_status;
    std::function<QString()> m_deviceName;

    QString m_email;
    QString m_code;
    Stage m_stage = Stage::email;
    std::optional<QString> m_sentTo;
    bool m_busy = false;
    std::optional<QString> m_error;
    int m_countdown = 0;
    bool m_rateLimited = false;
    bool m_needsKeychainRetry = false;
    QList<DeviceSession> m_devices;
    std::optional<QString> m_devicesError;
    bool m_loadingDevices = false;

    QTimer m_ticker;
    std::optional<AccountSession> m_unsavedSession;
    quint64 m_generation = 0;
};
