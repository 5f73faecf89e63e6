#pragma once

#include <QString>

// Text helpers shared by the clients and the controller.
namespace Text {

// Which characters trimmedOf() removes at both ends.
enum class Blank {
    spacesAndTabs,          // U+0020 and U+0009 only
    spaceSeparatorsAndTab,  // the Unicode space separators and U+0009, never a line break
};
QString trimmedOf(const QString& text, Blank blank);

// The number of user-perceived characters (grapheme clusters).
qsizetype graphemeCount(const QString& text);
// The first `limit` user-perceived characters of text; all of it when it has no more.
QString leadingGraphemes(const QString& text, qsizetype limit);

}  // namespace Text
