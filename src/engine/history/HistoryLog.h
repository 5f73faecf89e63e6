#pragma once

#include <QLoggingCategory>

// The history store's log: errors and notices about the history file, never a transcript.
Q_DECLARE_LOGGING_CATEGORY(lcHistory)

// Sends the history log to standard error and to syslog (ident "com.dovrane.tarvel"); other
// messages keep going to the handler that was installed before. Call once at start-up.
void installHistoryLogSink();
