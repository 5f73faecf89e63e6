#include "platform/x11/KeyCodeTable.h"

#include <QHash>
#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

namespace {

struct Entry {
    qint64 keyCode;
    quint32 keysym;
};

// Positional keys of the stored code space that have no keysym of their own take the key at the
// same place on a PC keyboard: Help is Insert, Clear is Num Lock.
constexpr Entry kEntries[] = {
    {0, XK_a},
    {1, XK_s},
    {2, XK_d},
    {3, XK_f},
    {4, XK_h},
    {5, XK_g},
    {6, XK_z},
    {7, XK_x},
    {8, XK_c},
    {9, XK_v},
    {11, XK_b},
    {12, XK_q},
    {13, XK_w},
    {14, XK_e},
    {15, XK_r},
    {16, XK_y},
    {17, XK_t},
    {31, XK_o},
    {32, XK_u},
    {34, XK_i},
    {35, XK_p},
    {37, XK_l},
    {38, XK_j},
    {40, XK_k},
    {45, XK_n},
    {46, XK_m},
    {18, XK_1},
    {19, XK_2},
    {20, XK_3},
    {21, XK_4},
    {22, XK_6},
    {23, XK_5},
    {25, XK_9},
    {26, XK_7},
    {28, XK_8},
    {29, XK_0},
    {24, XK_equal},
    {27, XK_minus},
    {30, XK_bracketright},
    {33, XK_bracketleft},
    {39, XK_apostrophe},
    {41, XK_semicolon},
    {42, XK_backslash},
    {43, XK_comma},
    {44, XK_slash},
    {47, XK_period},
    {50, XK_grave},
    {36, XK_Return},
    {48, XK_Tab},
    {49, XK_space},
    {51, XK_BackSpace},
    {53, XK_Escape},
    {71, XK_Num_Lock},
    {76, XK_KP_Enter},
    {114, XK_Insert},
    {115, XK_Home},
    {116, XK_Prior},
    {117, XK_Delete},
    {119, XK_End},
    {121, XK_Next},
    {123, XK_Left},
    {124, XK_Right},
    {125, XK_Down},
    {126, XK_Up},
    {65, XK_KP_Decimal},
    {67, XK_KP_Multiply},
    {69, XK_KP_Add},
    {75, XK_KP_Divide},
    {78, XK_KP_Subtract},
    {81, XK_KP_Equal},
    {82, XK_KP_0},
    {83, XK_KP_1},
    {84, XK_KP_2},
    {85, XK_KP_3},
    {86, XK_KP_4},
    {87, XK_KP_5},
    {88, XK_KP_6},
    {89, XK_KP_7},
    {91, XK_KP_8},
    {92, XK_KP_9},
    {122, XK_F1},
    {120, XK_F2},
    {99, XK_F3},
    {118, XK_F4},
    {96, XK_F5},
    {97, XK_F6},
    {98, XK_F7},
    {100, XK_F8},
    {101, XK_F9},
    {109, XK_F10},
    {103, XK_F11},
    {111, XK_F12},
    {105, XK_F13},
    {107, XK_F14},
    {113, XK_F15},
    {106, XK_F16},
    {64, XK_F17},
    {79, XK_F18},
    {80, XK_F19},
    {90, XK_F20},
};

const QHash<qint64, quint32>& byKeyCode() {
    static const QHash<qint64, quint32> table = [] {
        QHash<qint64, quint32> t;
        for (const Entry& e : kEntries) {
            t.insert(e.keyCode, e.keysym);
        }
        return t;
    }();
    return table;
}

const QHash<quint32, qint64>& byKeysym() {
    static const QHash<quint32, qint64> table = [] {
        QHash<quint32, qint64> t;
        for (const Entry& e : kEntries) {
            t.insert(e.keysym, e.keyCode);
        }
        return t;
    }();
    return table;
}

}  // namespace

std::optional<quint32> KeyCodeTable::keysymFor(qint64 keyCode) {
    const auto it = byKeyCode().constFind(keyCode);
    if (it == byKeyCode().cend()) {
        return std::nullopt;
    }
    return *it;
}

std::optional<qint64> KeyCodeTable::keyCodeFor(quint32 keysym) {
    if (keysym >= XK_A && keysym <= XK_Z) {
        keysym += XK_a - XK_A;
    }
    const auto it = byKeysym().constFind(keysym);
    if (it == byKeysym().cend()) {
        return std::nullopt;
    }
    return *it;
}
