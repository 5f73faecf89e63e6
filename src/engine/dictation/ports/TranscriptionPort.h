#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

// Speech to text and the cleanup pass of the chosen back end.
class TranscriptionPort {
public:
    virtual ~TranscriptionPort() = default;

    // The transcript of a WAV file. Throws TarvelError / PlatformError (or another std::exception)
    // carrying the message to show. Always finishes (requests have time-outs).
    virtual QCoro::Task<QString> transcribe(QString filePath) = 0;
    // The cleaned-up text. Throws like transcribe().
    virtual QCoro::Task<QString> cleanup(QString text) = 0;
    // Opens the back end's connection ahead of the first request; returns at once, never throws.
    virtual void warmUp() = 0;
};
