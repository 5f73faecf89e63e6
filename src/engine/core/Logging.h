#pragma once

#include <QLoggingCategory>

// The program's logging categories, each declared once here whichever folders log to it. They
// print state changes, overlay shows and hides, sounds and HTTP requests (method, URL, status),
// never a key, a token or a transcript.
Q_DECLARE_LOGGING_CATEGORY(lcAccount)     // tarvel.account
Q_DECLARE_LOGGING_CATEGORY(lcAudio)       // tarvel.audio
Q_DECLARE_LOGGING_CATEGORY(lcClipboard)   // tarvel.clipboard
Q_DECLARE_LOGGING_CATEGORY(lcController)  // tarvel.controller
Q_DECLARE_LOGGING_CATEGORY(lcHotkey)      // tarvel.hotkey
Q_DECLARE_LOGGING_CATEGORY(lcHttp)        // tarvel.http
Q_DECLARE_LOGGING_CATEGORY(lcOverlay)     // tarvel.overlay
Q_DECLARE_LOGGING_CATEGORY(lcPaste)       // tarvel.paste
Q_DECLARE_LOGGING_CATEGORY(lcRecorder)    // tarvel.recorder
Q_DECLARE_LOGGING_CATEGORY(lcSounds)      // tarvel.sounds
