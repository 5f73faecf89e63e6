#include "engine/transcription/TranscriptionService.h"

#include "engine/transcription/Transcriber.h"

QCoro::Task<QString> TranscriptionService::transcribe(QString filePath) {
    return Transcriber::transcribe(std::move(filePath));
}

QCoro::Task<QString> TranscriptionService::cleanup(QString text) {
    return Transcriber::cleanup(std::move(text));
}

void TranscriptionService::warmUp() {
    Transcriber::warmUp();
}
