#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QString>
#include <chrono>

#include "engine/core/TarvelError.h"

// Helpers shared by the parts of the transcription client.
namespace TranscriberSupport {

// "language" trimmed of spaces and tabs only.
QString languageSetting();
// "vocabulary" trimmed of white space and line breaks.
QString vocabularySetting();

// The whole file; PlatformError when it cannot be read.
QByteArray readRecording(const QString& filePath);

// Decoding of success replies; failures are PlatformError.
QJsonObject replyObject(const QByteArray& body);
PlatformError unreadableReply(const QString& why);
QString requiredText(const QJsonObject& object, const QString& key);

}  // namespace TranscriberSupport
