#include <gtest/gtest.h>

#include <QSet>

#include "QtPrinters.h"
#include "engine/core/SpokenLanguage.h"

TEST(SpokenLanguage, NameFor) {
    struct Case {
        const char* code;
        const char* name;
    };
    const Case cases[] = {
        {"", "Auto-detect"},      {"  \t\n", "Auto-detect"}, {"en", "English"},  {"EN", "English"},
        {"Pt ", "Portuguese"},    {"ar", "Arabic"},          {"gu", "Gujarati"}, {"it", "IT"},
        {" zh-hant ", "ZH-HANT"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SpokenLanguage::nameFor(QString::fromUtf8(c.code)), QString::fromUtf8(c.name))
            << c.code;
    }
}

TEST(SpokenLanguage, ListedCodesAreExact) {
    EXPECT_EQ(SpokenLanguage::all().size(), 14);
    EXPECT_EQ(SpokenLanguage::all().first().name, QStringLiteral("Auto-detect"));
    EXPECT_EQ(SpokenLanguage::all().last().code, QStringLiteral("ar"));
    EXPECT_TRUE(SpokenLanguage::isListed(QString()));
    EXPECT_TRUE(SpokenLanguage::isListed(QStringLiteral("ur")));
    EXPECT_FALSE(SpokenLanguage::isListed(QStringLiteral("EN")));
    EXPECT_FALSE(SpokenLanguage::isListed(QStringLiteral("en ")));
    EXPECT_FALSE(SpokenLanguage::isListed(QStringLiteral("it")));

    // Equal and hashed over both fields.
    const SpokenLanguage en{QStringLiteral("en"), QStringLiteral("English")};
    const SpokenLanguage renamed{QStringLiteral("en"), QStringLiteral("Englisch")};
    EXPECT_EQ(en, SpokenLanguage::all().at(1));
    EXPECT_NE(en, renamed);
    EXPECT_EQ(QSet<SpokenLanguage>({en, renamed, SpokenLanguage::all().at(1)}).size(), 2);
}
