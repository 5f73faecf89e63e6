#pragma once

#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>

#include "account/AccountInfo.h"
#include "account/AccountSession.h"
#include "account/DeviceSession.h"

// The hosted account operations that the sign-in model calls. ClientAccountApi sends them to
// the service; tests answer them by hand.
class AccountApi {
public:
    virtual ~AccountApi() = default;

    virtual QCoro::Task<int> requestCode(QString email, QString device) = 0;
    virtual QCoro::Task<AccountSession> verify(QString email, QString code, QString device) = 0;
    virtual QCoro::Task<AccountInfo> me(QString token) = 0;
    virtual QCoro::Task<> logout(QString token) = 0;
    virtual QCoro::Task<QList<DeviceSession>> sessions(QString token) = 0;
    virtual QCoro::Task<> revokeSession(QString token, QString id) = 0;
};

// The operations of AccountClient, unchanged.
class ClientAccountApi final : public AccountApi {
public:
    QCoro::Task<int> requestCode(QString email, QString device) override;
    QCoro::Task<AccountSession> verify(QString email, QString code, QString device) override;
    QCoro::Task<AccountInfo> me(QString token) override;
    QCoro::Task<> logout(QString token) override;
    QCoro::Task<QList<DeviceSession>> sessions(QString token) override;
    QCoro::Task<> revokeSession(QString token, QString id) override;
};
