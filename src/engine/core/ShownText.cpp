#include "engine/core/ShownText.h"

#include "engine/core/Text.h"

namespace ShownText {

QString head(const QString& text, qsizetype limit) {
    if (text.size() <= limit) {
        return text;
    }
    // A user-perceived character is rarely over a few UTF-16 units: a piece this long holds the
    // first `limit` of them, and the boundaries are looked for in the piece only.
    constexpr qsizetype kUnitsPerCharacter = 16;
    QString shown = Text::leadingGraphemes(text.left(limit * kUnitsPerCharacter), limit);
    if (shown.size() == text.size()) {
        return text;
    }
    if (!shown.isEmpty() && shown.back().isHighSurrogate()) {
        shown.chop(1);
    }
    return shown + QStringLiteral("\u2026");
}

}  // namespace ShownText
