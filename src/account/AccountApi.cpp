#include "account/AccountApi.h"

#include "account/AccountClient.h"

// Each forwards the task itself, so nothing of this object is touched once the request runs.
QCoro::Task<int> ClientAccountApi::requestCode(QString email, QString device) {
    return AccountClient::requestCode(std::move(email), std::move(device));
}

QCoro::Task<AccountSession> ClientAccountApi::verify(QString email, QString code, QString device) {
    return AccountClient::verify(std::move(email), std::move(code), std::move(device));
}

QCoro::Task<AccountInfo> ClientAccountApi::me(QString token) {
    return AccountClient::me(std::move(token));
}

QCoro::Task<> ClientAccountApi::logout(QString token) {
    return AccountClient::logout(std::move(token));
}

QCoro::Task<QList<DeviceSession>> ClientAccountApi::sessions(QString token) {
    return AccountClient::sessions(std::move(token));
}

QCoro::Task<> ClientAccountApi::revokeSession(QString token, QString id) {
    return AccountClient::revokeSession(std::move(token), std::move(id));
}
