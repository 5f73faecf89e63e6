#include <gtest/gtest.h>

#include <vector>

#include "QtPrinters.h"
#include "engine/core/HotkeySpec.h"

namespace {
const HotkeySpec kSuperSpace = HotkeySpec::defaultSpec();
}

TEST(HotkeySpec, DefaultIsSuperSpaceInMemberOrder) {
    EXPECT_EQ(kSuperSpace, (HotkeySpec{49, true, false, false, false, false}));
    EXPECT_EQ(kSuperSpace.jsonString(),
              QStringLiteral(R"({"keyCode":49,"fn":true,"command":false,"option":false,)"
                             R"("control":false,"shift":false})"));
    EXPECT_EQ(kSuperSpace.displayString(), QStringLiteral("Super+Space"));
}

TEST(HotkeySpec, DecodeIsStrictAndFallsBackToSuperSpace) {
    const HotkeySpec cmdShiftD{2, false, true, false, false, true};
    struct Case {
        const char* name;
        std::optional<QString> text;
        HotkeySpec expected;
    };
    const std::vector<Case> cases = {
        {"absent", std::nullopt, kSuperSpace},
        {"empty", QString(), kSuperSpace},
        {"not JSON", QStringLiteral("Fn+Space"), kSuperSpace},
        {"an array", QStringLiteral("[2,false,true,false,false,true]"), kSuperSpace},
        {"truncated", QStringLiteral(R"({"keyCode":2,"fn":false)"), kSuperSpace},
        {"without shift",
         QStringLiteral(
             R"({"keyCode":2,"fn":false,"command":true,"option":false,"control":false})"),
         kSuperSpace},
        {"a number where a Bool belongs",
         QStringLiteral(
             R"({"keyCode":2,"fn":0,"command":1,"option":false,"control":false,"shift":true})"),
         kSuperSpace},
        {"the key code as text",
         QStringLiteral(
             R"({"keyCode":"49","fn":true,"command":false,"option":false,"control":false,"shift":false})"),
         kSuperSpace},
        {"a fractional key code",
         QStringLiteral(
             R"({"keyCode":2.5,"fn":false,"command":true,"option":false,"control":false,"shift":true})"),
         kSuperSpace},
        {"null for a Bool",
         QStringLiteral(
             R"({"keyCode":2,"fn":null,"command":true,"option":false,"control":false,"shift":true})"),
         kSuperSpace},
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
        kSuperSpace,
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

// Every combination of the five modifiers, each row written out: the names come in the order
// Super, Ctrl, Alt, Shift, Hyper whatever the order of the stored flags.
TEST(HotkeySpec, EveryModifierCombinationIsNamedInOrder) {
    struct Case {
        bool fn, control, option, shift, command;
        const char* modifiers;
    };
    const std::vector<Case> cases = {
        {false, false, false, false, false, ""},
        {true, false, false, false, false, "Super"},
        {false, true, false, false, false, "Ctrl"},
        {false, false, true, false, false, "Alt"},
        {false, false, false, true, false, "Shift"},
        {false, false, false, false, true, "Hyper"},
        {true, true, false, false, false, "Super+Ctrl"},
        {true, false, true, false, false, "Super+Alt"},
        {true, false, false, true, false, "Super+Shift"},
        {true, false, false, false, true, "Super+Hyper"},
        {false, true, true, false, false, "Ctrl+Alt"},
        {false, true, false, true, false, "Ctrl+Shift"},
        {false, true, false, false, true, "Ctrl+Hyper"},
        {false, false, true, true, false, "Alt+Shift"},
        {false, false, true, false, true, "Alt+Hyper"},
        {false, false, false, true, true, "Shift+Hyper"},
        {true, true, true, false, false, "Super+Ctrl+Alt"},
        {true, true, false, true, false, "Super+Ctrl+Shift"},
        {true, true, false, false, true, "Super+Ctrl+Hyper"},
        {true, false, true, true, false, "Super+Alt+Shift"},
        {true, false, true, false, true, "Super+Alt+Hyper"},
        {true, false, false, true, true, "Super+Shift+Hyper"},
        {false, true, true, true, false, "Ctrl+Alt+Shift"},
        {false, true, true, false, true, "Ctrl+Alt+Hyper"},
        {false, true, false, true, true, "Ctrl+Shift+Hyper"},
        {false, false, true, true, true, "Alt+Shift+Hyper"},
        {true, true, true, true, false, "Super+Ctrl+Alt+Shift"},
        {true, true, true, false, true, "Super+Ctrl+Alt+Hyper"},
        {true, true, false, true, true, "Super+Ctrl+Shift+Hyper"},
        {true, false, true, true, true, "Super+Alt+Shift+Hyper"},
        {false, true, true, true, true, "Ctrl+Alt+Shift+Hyper"},
        {true, true, true, true, true, "Super+Ctrl+Alt+Shift+Hyper"},
    };
    ASSERT_EQ(cases.size(), 32u);
    for (const Case& c : cases) {
        const HotkeySpec spec{2, c.fn, c.command, c.option, c.control, c.shift};
        const QString modifiers = QString::fromUtf8(c.modifiers);
        const QString expected =
            modifiers.isEmpty() ? QStringLiteral("D") : modifiers + QStringLiteral("+D");
        EXPECT_EQ(spec.displayString(), expected) << spec.jsonString().toStdString();

        quint64 flags = 0;
        flags |= c.fn ? HotkeySpec::kFunctionFlag : 0;
        flags |= c.control ? HotkeySpec::kControlFlag : 0;
        flags |= c.option ? HotkeySpec::kOptionFlag : 0;
        flags |= c.shift ? HotkeySpec::kShiftFlag : 0;
        flags |= c.command ? HotkeySpec::kCommandFlag : 0;
        EXPECT_EQ(HotkeySpec::modifierDisplay(flags), modifiers) << c.modifiers;
        constexpr quint64 kCapsLock = 0x10000;
        EXPECT_EQ(HotkeySpec::modifierDisplay(flags | kCapsLock), modifiers)
            << "Caps Lock shows nothing";
    }
}

TEST(HotkeySpec, DisplayStrings) {
    struct Case {
        HotkeySpec spec;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {kSuperSpace, "Super+Space"},
        {{2, false, false, true, true, false}, "Ctrl+Alt+D"},
        {{96, true, false, false, true, false}, "Super+Ctrl+F5"},
        {{2, false, true, false, false, true}, "Shift+Hyper+D"},
        {{10, true, false, false, true, false}, "Super+Ctrl+Key 10"},
        {{123, false, true, true, true, true}, "Ctrl+Alt+Shift+Hyper+\u2190"},
        {{53, false, false, true, false, false}, "Alt+Escape"},
        {{116, false, false, false, false, true}, "Shift+Page Up"},
        {{92, false, false, false, true, false}, "Ctrl+Keypad 9"},
        {{24, true, false, false, false, false}, "Super+="},
        {{69, false, false, true, false, false}, "Alt+Keypad +"},
        {{122, false, false, false, false, false}, "F1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.spec.displayString(), QString::fromUtf8(c.expected))
            << c.spec.jsonString().toStdString();
    }
    // The function keys, bare and under a modifier.
    const std::vector<std::pair<qint64, const char*>> functionKeys = {
        {122, "F1"},  {120, "F2"},  {99, "F3"},   {118, "F4"},  {96, "F5"},
        {97, "F6"},   {98, "F7"},   {100, "F8"},  {101, "F9"},  {109, "F10"},
        {103, "F11"}, {111, "F12"}, {105, "F13"}, {107, "F14"}, {113, "F15"},
        {106, "F16"}, {64, "F17"},  {79, "F18"},  {80, "F19"},  {90, "F20"}};
    for (const auto& [code, name] : functionKeys) {
        EXPECT_EQ((HotkeySpec{code, false, false, false, false, false}.displayString()),
                  QString::fromUtf8(name));
        EXPECT_EQ((HotkeySpec{code, true, false, true, false, false}.displayString()),
                  QStringLiteral("Super+Alt+") + QString::fromUtf8(name));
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
    EXPECT_FALSE(kSuperSpace.isFunctionKey());
    EXPECT_FALSE((HotkeySpec{71, false, false, false, false, false}.isFunctionKey()));
}
