#pragma once

#include <QFile>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

#include "Gate.h"
#include "engine/dictation/ports/TranscriptionPort.h"

class FakeTranscriber final : public TranscriptionPort {
public:
    QString transcript = QStringLiteral("hello there");
    std::exception_ptr transcribeError;
    std::optional<QString> cleanupResult;  // none hands the text back unchanged
    std::exception_ptr cleanupError;
    Gate* transcribeGate = nullptr;
    std::function<void()> duringTranscribe;  // e.g. to advance a test clock
    std::function<void()> duringCleanup;

    QStringList transcribed;  // file paths
    QList<bool> fileExisted;  // whether each file was there when it was sent
    QStringList cleaned;      // texts handed to cleanup
    int warmUps = 0;
    QStringList* journal = nullptr;

    QCoro::Task<QString> transcribe(QString filePath) override {
        transcribed << filePath;
        fileExisted << QFile::exists(filePath);
        if (duringTranscribe) {
            duringTranscribe();
        }
        if (transcribeGate) {
            co_await transcribeGate->wait();
        }
        if (transcribeError) {
            std::rethrow_exception(transcribeError);
        }
        // A copy: QCoro moves from a non-const lvalue given to co_return, which would empty the
        // member for the next take.
        co_return QString(transcript);
    }

    QCoro::Task<QString> cleanup(QString text) override {
        cleaned << text;
        if (duringCleanup) {
            duringCleanup();
        }
        if (cleanupError) {
            std::rethrow_exception(cleanupError);
        }
        co_return cleanupResult.value_or(text);
    }

    void warmUp() override {
        ++warmUps;
        if (journal) {
            *journal << QStringLiteral("warmUp");
        }
    }
};
