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

    // The most of a reply's body that is read; past it the exchange is aborted at once and
    // fails, so that no server can make the program hold an endless body. Transcription and chat
    // replies may be long; every other reply is short.
    static constexpr qint64 kShortReplyLimit = qint64(1) << 20;
    static constexpr qint64 kLongReplyLimit = qint64(16) << 20;
    qint64 replyLimit = kShortReplyLimit;

    // Sets "Authorization: Bearer <token>".
    void setBearer(const QString& token);
    // The token of its "Authorization: Bearer ..." header; empty without one.
    QString bearerToken() const;
};
