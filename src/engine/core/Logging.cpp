#include "engine/core/Logging.h"

Q_LOGGING_CATEGORY(lcAccount, "tarvel.account", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAudio, "tarvel.audio", QtInfoMsg)
Q_LOGGING_CATEGORY(lcClipboard, "tarvel.clipboard", QtInfoMsg)
Q_LOGGING_CATEGORY(lcController, "tarvel.controller", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHotkey, "tarvel.hotkey", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHttp, "tarvel.http", QtWarningMsg)
Q_LOGGING_CATEGORY(lcOverlay, "tarvel.overlay", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPaste, "tarvel.paste", QtInfoMsg)
Q_LOGGING_CATEGORY(lcRecorder, "tarvel.recorder", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSounds, "tarvel.sounds", QtInfoMsg)
