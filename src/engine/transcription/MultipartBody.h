#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// The multipart/form-data body of a transcription request: text fields in order, then the
// recording as the part "file" named "audio.wav".
class MultipartBody {
public:
    // A fresh boundary: "DovraneTarvel-" and a new UUID.
    MultipartBody();
    explicit MultipartBody(QString boundary);

    void addField(const QString& name, const QString& value);

    QString boundary() const { return m_boundary; }
    // "multipart/form-data; boundary=" + boundary
    QByteArray contentType() const;
    // The fields, then the file part and the closing boundary.
    QByteArray build(const QByteArray& wav) const;

private:
    QString m_boundary;
    QList<QPair<QString, QString>> m_fields;
};
