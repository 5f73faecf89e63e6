#include <gtest/gtest.h>

#include <vector>

#include "QtPrinters.h"
#include "engine/core/HotkeySpec.h"

namespace {
const HotkeySpec kFnSpace = HotkeySpec::defaultSpec();
}

TEST(HotkeySpec, DefaultIsFnSpaceInMemberOrder) {
    EXPECT_EQ(kFnSpace, (HotkeySpec{49, true, false, false, false, false}));
    EXPECT_EQ(kFnSpace.jsonString(),
              QStringLiteral(R"({"keyCode":49,"fn":true,"command":false,"option":false,)"
                             R"("control":false,"shift":false})"));
    EXPECT_EQ(kFnSpace.displayString(), QStringLiteral("Fn + Space"));
}

TEST(HotkeySpec, DecodeIsStrictAndFallsBackToFnSpace) {
    const HotkeySpec cmdShiftD{2, false, true, false, false, true};
    struct Case {
        const char* name;
        std::optional<QString> text;
        HotkeySpec expected;
    };
    const std::vector<Case> cases = {
        {"absent", std::nullopt, kFnSpace},
        {"empty", QString(), kFnSpace},
        {"not JSON", QStringLiteral("Fn+Space"), kFnSpace},
        {"an array", QStringLiteral("[2,false,true,false,false,true]"), kFnSpace},
        {"truncated", QStringLiteral(R"({"keyCode":2,"fn":false)"), kFnSpace},
        {"without shift",
         QStringLiteral(
             R"({"keyCode":2,"fn":false,"command":true,"option":false,"control":false})"),
         kFnSpace},
        {"a number where a Bool belongs",
         QStringLiteral(
             R"({"keyCode":2,"fn":0,"command":1,"option":false,"control":false,"shift":true})"),
         kFnSpace},
        {"the key code as text",
         QStringLiteral(
             R"({"keyCode":"49","fn":true,"command":false,"option":false,"control":false,"shift":false})"),
         kFnSpace},
        {"a fractional key code",
         QStringLiteral(
             R"({"keyCode":2.5,"fn":false,"command":true,"option":false,"control":false,"shift":true})"),
         kFnSpace},
        {"null for a Bool",
         QStringLiteral(
             R"({"keyCode":2,"fn":null,"command":true,"option":false,"control":false,"shift":true})"),
         kFnSpace},
        {"members in another order with an extra one",
         QStringLiteral(
             R"({"shift":true,"extra":[1],"control":false,"option":false,"command":true,"fn":false,"keyCode":2})"),
         cmdShiftD},
        {"white space around",
         QStringLiteral(" {\"keyCode\": 2, \"fn\": false, \"command\": true, \"option\": false, "
                        "\"control\": false, \"shift\": true}\n"),
         cmdShiftD},
        {"a negative key code",
         QStringLiteral(
             R"({"keyCode":-7,"fn":true,"command":false,"option":false,"control":false,"shift":false})"),
         (HotkeySpec{-7, true, false, false, false, false})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HotkeySpec::decode(c.text), c.expected) << c.name;
    }
}

TEST(HotkeySpec, JsonRoundTrip) {
    const std::vector<HotkeySpec> specs = {
        kFnSpace,
        {0, false, false, false, false, false},
        {2, false, true, false, false, true},
        {122, true, true, true, true, true},
        {10, true, false, false, true, false},
        {4'000'000'000LL, false, false, true, false, false},
    };
    for (const HotkeySpec& spec : specs) {
        const QString json = spec.jsonString();
        EXPECT_EQ(HotkeySpec::decode(json), spec) << json.toStdString();
        EXPECT_FALSE(json.contains(u' '));
    }
}

TEST(HotkeySpec, DisplayStrings) {
    struct Case {
        HotkeySpec spec;
        QString expected;
    };
    const std::vector<Case> cases = {
        {kFnSpace, QStringLiteral("Fn + Space")},
        {{2, false, true, false, false, true}, QStringLiteral("\u21E7\u2318D")},
        {{10, true, false, false, true, false}, QStringLiteral("Fn + \u2303Key 10")},
        {{123, false, true, true, true, true}, QStringLiteral("\u2303\u2325\u21E7\u2318\u2190")},
        {{122, false, false, false, false, false}, QStringLiteral("F1")},
        {{53, false, false, true, false, false}, QStringLiteral("\u2325Escape")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.spec.displayString(), c.expected) << c.spec.jsonString().toStdString();
    }
}

TEST(HotkeySpec, KeyNames) {
    struct Case {
        qint64 code;
        const char* name;
    };
    const std::vector<Case> cases = {
        {0, "A"},
        {1, "S"},
        {46, "M"},
        {22, "6"},
        {23, "5"},
        {29, "0"},
        {42, "\\"},
        {50, "`"},
        {39, "'"},
        {36, "Return"},
        {51, "Delete"},
        {53, "Escape"},
        {117, "Forward Delete"},
        {121, "Page Down"},
        {124, "\u2192"},
        {126, "\u2191"},
        {65, "Keypad ."},
        {92, "Keypad 9"},
        {90, "F20"},
        {64, "F17"},
        {10, "Key 10"},
        {93, "Key 93"},
        {-1, "Key -1"},
        {127, "Key 127"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HotkeySpec::keyName(c.code), QString::fromUtf8(c.name)) << c.code;
    }
    // Every one of the 128 low codes outside the table is named by number.
    int named = 0;
    for (qint64 code = 0; code < 128; ++code) {
        if (!HotkeySpec::keyName(code).startsWith(QStringLiteral("Key "))) {
            ++named;
        }
    }
    EXPECT_EQ(named, 100);
}

TEST(HotkeySpec, FunctionKeys) {
    EXPECT_EQ(HotkeySpec::functionKeyCodes().size(), 20);
    for (qint64 code : HotkeySpec::functionKeyCodes()) {
        const QString name = HotkeySpec::keyName(code);
        EXPECT_TRUE(name.startsWith(u'F') && name.size() <= 3) << code;
        EXPECT_TRUE((HotkeySpec{code, false, false, false, false, false}.isFunctionKey()));
    }
    EXPECT_FALSE(kFnSpace.isFunctionKey());
    EXPECT_FALSE((HotkeySpec{71, false, false, false, false, false}.isFunctionKey()));
}

TEST(HotkeySpec, ModifierDisplay) {
    struct Case {
        quint64 flags;
        QString expected;
    };
    const std::vector<Case> cases = {
        {0, QString()},
        {0x10000, QString()},  // Caps Lock shows nothing
        {HotkeySpec::kFunctionFlag, QStringLiteral("Fn")},
        {HotkeySpec::kFunctionFlag | HotkeySpec::kCommandFlag, QStringLiteral("Fn + \u2318")},
        {HotkeySpec::kCommandFlag | HotkeySpec::kShiftFlag | HotkeySpec::kOptionFlag |
             HotkeySpec::kControlFlag,
         QStringLiteral("\u2303\u2325\u21E7\u2318")},
        {HotkeySpec::kShiftFlag, QStringLiteral("\u21E7")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HotkeySpec::modifierDisplay(c.flags), c.expected) << std::hex << c.flags;
    }
}
