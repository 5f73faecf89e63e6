#include "engine/core/Text.h"

#include <QTextBoundaryFinder>

namespace Text {

QString trimmedOf(const QString& text, Blank blank) {
    const auto isBlank = [blank](QChar c) {
        if (c == QLatin1Char('\t')) {
            return true;
        }
        return blank == Blank::spacesAndTabs ? c == QLatin1Char(' ')
                                             : c.category() == QChar::Separator_Space;
    };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin))) {
        ++begin;
    }
    while (end > begin && isBlank(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

qsizetype graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

QString leadingGraphemes(const QString& text, qsizetype limit) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype count = 0; count < limit; ++count) {
        if (finder.toNextBoundary() < 0) {
            return text;
        }
    }
    return text.left(finder.position());
}

}  // namespace Text
