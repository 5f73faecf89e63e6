#pragma once

#include <QDir>
#include <QFile>
#include <QList>
#include <QUuid>
#include <exception>

#include "engine/dictation/ports/AudioRecorderPort.h"

// Writes a take of a chosen size into a folder; levels come from a script.
class FakeAudioRecorder final : public AudioRecorderPort {
public:
    explicit FakeAudioRecorder(QString folder) : folder(std::move(folder)) {}

    QString folder;
    qint64 fileBytes = 32000;
    bool producesFile = true;       // stop() hands over the file
    bool fileReadable = true;       // the handed-over path exists
    std::exception_ptr startError;  // start() throws it
    mutable QList<double> powers;   // averagePower() takes these first ...
    double power = -20;             // ... then this
    bool meteringAvailable = true;  // isRecording() while a take runs

    int starts = 0;
    int stops = 0;
    int meterUpdates = 0;
    bool recording = false;
    QStringList files;  // every take's path
    QStringList* journal = nullptr;

    void start() override {
        ++starts;
        if (journal) {
            *journal << QStringLiteral("recorder start");
        }
        if (startError) {
            std::rethrow_exception(startError);
        }
        const QString path = QDir(folder).filePath(
            QStringLiteral("dovranetarvel-") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
            QStringLiteral(".wav"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QByteArray(fileBytes, '\0'));
        }
        files.append(path);
        recording = true;
    }

    std::optional<QString> stop() override {
        ++stops;
        if (journal) {
            *journal << QStringLiteral("recorder stop");
        }
        const bool was = recording;
        recording = false;
        if (!was || files.isEmpty()) {
            return std::nullopt;
        }
        if (!producesFile) {
            QFile::remove(files.last());
            return std::nullopt;
        }
        if (!fileReadable) {
            QFile::remove(files.last());
        }
        return files.last();
    }

    bool isRecording() const override { return recording && meteringAvailable; }
    void updateMeters() override { ++meterUpdates; }
    double averagePower(int) const override {
        if (!powers.isEmpty()) {
            return powers.takeFirst();
        }
        return power;
    }

    // Whether any take's file is still on disk.
    bool anyFileLeft() const {
        for (const QString& path : files) {
            if (QFile::exists(path)) {
                return true;
            }
        }
        return false;
    }
};
