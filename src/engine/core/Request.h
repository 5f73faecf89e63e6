#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

// One request ready to send on the program's HTTP session: URL, headers and time-out in
// `request` (made by TarvelNetwork::request), plus the method and the body.
struct Request {
    QNetworkRequest request;
    QByteArray method = "GET";
    QByteArray body;

    // Sets "Authorization: Bearer <token>".
    void setBearer(const QString& token);
    // The token of its "Authorization: Bearer ..." header; empty without one.
    QString bearerToken() const;
};
