#include "engine/transcription/MultipartBody.h"

#include <QUuid>

MultipartBody::MultipartBody()
    : m_boundary(QStringLiteral("DovraneTarvel-") +
                 QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

MultipartBody::MultipartBody(QString boundary) : m_boundary(std::move(boundary)) {}

void MultipartBody::addField(const QString& name, const QString& value) {
    m_fields.append(qMakePair(name, value));
}

QByteArray MultipartBody::contentType() const {
    return QByteArray("multipart/form-data; boundary=") + m_boundary.toUtf8();
}

QByteArray MultipartBody::build(const QByteArray& wav) const {
    const QByteArray boundary = m_boundary.toUtf8();
    QByteArray body;
    for (const auto& [name, value] : m_fields) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + name.toUtf8() + "\"\r\n\r\n";
        body += value.toUtf8();
        body += "\r\n";
    }
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n";
    body += "Content-Type: audio/wav\r\n\r\n";
    body += wav;
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}
