#pragma once

#include "engine/dictation/ports/TranscriptionPort.h"

// The controller's transcription service over the static Transcriber.
class TranscriptionService final : public TranscriptionPort {
public:
    QCoro::Task<QString> transcribe(QString filePath) override;
    QCoro::Task<QString> cleanup(QString text) override;
    void warmUp() override;
};
