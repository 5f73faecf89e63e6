#pragma once

#include <QString>

// What of a text of unknown length (a server's message, a file's text) is worth laying out.
// Laying out a megabyte takes seconds to minutes; these read only the head.
namespace ShownText {

// Far more than a label of a window shows of a message.
inline constexpr qsizetype kWindowLimit = 1000;

// The first `limit` user-perceived characters of text, followed by "…" when anything was cut.
QString head(const QString& text, qsizetype limit);

}  // namespace ShownText
