#pragma once

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <exception>
#include <optional>

#include "FakeServer.h"
#include "Settle.h"
#include "TestEnvironment.h"
#include "engine/core/TarvelError.h"
#include "engine/transcription/Transcriber.h"

// The outcome of a transcription-client call run to its end: the value, or the error with its
// kind (TarvelError or PlatformError) and message.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::optional<TarvelError::Kind> tarvelKind;
    bool platformError = false;
    QString error;
};

template <typename T>
Outcome<T> toOutcome(Settled<T> settled) {
    Outcome<T> outcome;
    outcome.value = std::move(settled.value);
    if (settled.error) {
        try {
            std::rethrow_exception(settled.error);
        } catch (const TarvelError& e) {
            outcome.tarvelKind = e.kind();
            outcome.error = e.message();
        } catch (const PlatformError& e) {
            outcome.platformError = true;
            outcome.error = e.message();
        } catch (const std::exception& e) {
            outcome.error = QString::fromUtf8(e.what());
        }
    }
    return outcome;
}

template <typename T>
Outcome<T> outcomeOf(QCoro::Task<T> task) {
    return toOutcome(settle(std::move(task)));
}

// A temporary recording whose bytes include CR, LF, NUL and bytes above 127.
struct Recording {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("dovranetarvel-test.wav"));
    QByteArray bytes = QByteArray("RIFF\x00\x01\r\n--\xff\xfe WAVEdata", 20) + QByteArray(300, 'a');

    Recording() {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

inline QJsonObject jsonBody(const FakeServer::Request& request) {
    return QJsonDocument::fromJson(request.body).object();
}

// The boundary of a multipart request, checked for its form.
inline QByteArray boundaryOf(const FakeServer::Request& request) {
    static const QRegularExpression form(QStringLiteral(
        "^multipart/form-data; boundary=(DovraneTarvel-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-"
        "[0-9a-f]{4}-[0-9a-f]{12})$"));
    const auto match = form.match(QString::fromUtf8(request.header("Content-Type")));
    EXPECT_TRUE(match.hasMatch()) << request.header("Content-Type").constData();
    return match.captured(1).toUtf8();
}

// The body the client must send: text fields in order, then the file part.
inline QByteArray expectedMultipart(const QByteArray& boundary,
                                    const QList<QPair<QByteArray, QByteArray>>& fields,
                                    const QByteArray& wav) {
    QByteArray body;
    for (const auto& [name, value] : fields) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name +
                "\"\r\n\r\n" + value + "\r\n";
    }
    body += "--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n"
            "Content-Type: audio/wav\r\n\r\n" +
            wav + "\r\n--" + boundary + "--\r\n";
    return body;
}
