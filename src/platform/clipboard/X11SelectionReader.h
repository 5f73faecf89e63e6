#pragma once

#include <chrono>

#include "engine/paste/ClipboardService.h"

// Reads another client's clipboard over a connection of its own, without blocking the event
// loop: the list of targets once, then the data of each target that holds contents (MIME types
// and X11 text names such as UTF8_STRING; not TARGETS, TIMESTAMP, DELETE and the like). An owner
// that does not answer within the patience given is given up on.
class X11SelectionReader {
public:
    static QCoro::Task<ClipboardService::Snapshot> read(std::chrono::milliseconds patience);
    // The clipboard as text (UTF8_STRING, else UTF-8 plain text, else Latin-1 STRING); empty when
    // there is none or the owner does not answer within the patience.
    static QCoro::Task<QString> readText(std::chrono::milliseconds patience);

    X11SelectionReader() = delete;
};
