#include <gtest/gtest.h>

#include "platform/x11/X11Keymap.h"

namespace {

// Keysyms of the keys used below.
constexpr quint32 kSpace = 0x20;
constexpr quint32 kA = 0x41;
constexpr quint32 kLowerA = 0x61;
constexpr quint32 kKp0 = 0xffb0;
constexpr quint32 kKpInsert = 0xff9e;
constexpr quint32 kAltL = 0xffe9;
constexpr quint32 kSuperL = 0xffeb;
constexpr quint32 kHyperL = 0xffed;
constexpr quint32 kNumLock = 0xff7f;
constexpr quint32 kAmpersand = 0x26;
constexpr quint32 kOne = 0x31;

// Key codes from 8 on, two levels each.
X11Keymap keymap(int hyperModifier) {
    const QList<quint32> syms{
        kSpace,     kSpace,  // 8
        kLowerA,    kA,      // 9
        kKpInsert,  kKp0,    // 10: keypad 0 types Insert until Num Lock is on
        kAltL,      0,       // 11
        kSuperL,    0,       // 12
        kHyperL,    0,       // 13
        kNumLock,   0,       // 14
        kAmpersand, kOne,    // 15: the "1" key of a French layout
    };
    std::array<QList<quint8>, 8> mods;
    mods[3] = {11};  // Mod1: Alt
    mods[4] = {14};  // Mod2: Num Lock
    mods[6] = {12};  // Mod4: Super
    mods[hyperModifier].append(13);
    return X11Keymap::fromTables(8, 2, syms, mods);
}

TEST(X11Keymap, MapsStoredKeyCodesBothWays) {
    const X11Keymap map = keymap(6);
    const struct {
        qint64 stored;
        std::optional<quint8> x;
    } cases[] = {{49, 8}, {0, 9}, {82, 10}, {18, 15}, {53, std::nullopt}, {10, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(map.xKeycode(c.stored), c.x);
        if (c.x) {
            EXPECT_EQ(map.storedKeyCode(*c.x), c.stored);
        }
    }
    EXPECT_FALSE(map.storedKeyCode(11).has_value()) << "modifier keys have no stored code";
}

TEST(X11Keymap, FindsTheModifierBits) {
    const struct {
        const char* name;
        int hyperModifier;
        quint16 hyper;
    } cases[] = {{"Hyper on Super's bit", 6, 0}, {"Hyper on a bit of its own", 5, 1 << 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const X11Keymap map = keymap(c.hyperModifier);
        EXPECT_EQ(map.altMask(), 1 << 3);
        EXPECT_EQ(map.numLockMask(), 1 << 4);
        EXPECT_EQ(map.superMask(), 1 << 6);
        EXPECT_EQ(map.hyperMask(), c.hyper);
    }
}

}  // namespace
