#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "engine/core/ShownText.h"

TEST(ShownText, HeadKeepsWholeCharactersAndMarksTheCut) {
    const QString thumb = QStringLiteral("👍🏽");  // one character of four code units
    const struct {
        const char* name;
        QString text;
        qsizetype limit;
        QString shown;
    } cases[] = {
        {"short", QStringLiteral("abc"), 3, QStringLiteral("abc")},
        {"cut", QStringLiteral("abcd"), 3, QStringLiteral("abc…")},
        {"empty", QString(), 3, QString()},
        // More code units than the limit, but no more characters: whole.
        {"clusters within the limit", thumb.repeated(3), 3, thumb.repeated(3)},
        {"clusters cut", thumb.repeated(4), 3, thumb.repeated(3) + u'…'},
        {"megabyte word", QString(1 << 20, u'x'), 5, QStringLiteral("xxxxx…")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShownText::head(c.text, c.limit), c.shown);
    }
}
