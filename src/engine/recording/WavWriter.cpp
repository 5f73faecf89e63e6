#include "engine/recording/WavWriter.h"

#include <QtEndian>

namespace {

void append32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void append16(QByteArray& out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

}  // namespace

WavWriter::~WavWriter() {
    if (m_file.isOpen()) {
        finish();
    }
}

QByteArray WavWriter::header(quint32 dataBytes) {
    const quint16 blockAlign = kChannels * kBitsPerSample / 8;
    QByteArray h;
    h.reserve(kHeaderSize);
    h.append("RIFF", 4);
    append32(h, 36 + dataBytes);
    h.append("WAVE", 4);
    h.append("fmt ", 4);
    append32(h, 16);
    append16(h, 1);  // integer PCM
    append16(h, kChannels);
    append32(h, kSampleRate);
    append32(h, kSampleRate * blockAlign);
    append16(h, blockAlign);
    append16(h, kBitsPerSample);
    h.append("data", 4);
    append32(h, dataBytes);
    return h;
}

bool WavWriter::create(const QString& path) {
    m_file.setFileName(path);
    m_dataBytes = 0;
    m_meter.reset();
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        setErrorString(m_file.errorString());
        return false;
    }
    if (m_file.write(header(0)) != kHeaderSize) {
        setErrorString(m_file.errorString());
        m_file.close();
        return false;
    }
    return open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

bool WavWriter::finish() {
    if (!m_file.isOpen()) {
        return false;
    }
    if (isOpen()) {
        close();
    }
    const quint32 size = quint32(qMin<qint64>(m_dataBytes, 0xFFFFFFFFLL - 36));
    const bool ok = m_file.seek(0) && m_file.write(header(size)) == kHeaderSize && m_file.flush();
    m_file.close();
    return ok;
}

qint64 WavWriter::readData(char*, qint64) {
    return -1;
}

qint64 WavWriter::writeData(const char* data, qint64 length) {
    const qint64 written = m_file.write(data, length);
    if (written > 0) {
        m_dataBytes += written;
        m_meter.feed(data, written);
    }
    return written;
}
