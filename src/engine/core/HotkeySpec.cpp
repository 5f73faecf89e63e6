#include "engine/core/HotkeySpec.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <cmath>

#include "engine/core/JsonFields.h"

namespace {

// The modifiers in the order a shortcut names them: the flag and its key's name.
struct ModifierName {
    quint64 flag;
    const char* name;
};
constexpr ModifierName kModifierNames[] = {
    {HotkeySpec::kFunctionFlag, "Super"}, {HotkeySpec::kControlFlag, "Ctrl"},
    {HotkeySpec::kOptionFlag, "Alt"},     {HotkeySpec::kShiftFlag, "Shift"},
    {HotkeySpec::kCommandFlag, "Hyper"},
};

QStringList modifierNames(quint64 flags) {
    QStringList names;
    for (const ModifierName& modifier : kModifierNames) {
        if (flags & modifier.flag) {
            names.append(QLatin1String(modifier.name));
        }
    }
    return names;
}

const QHash<qint64, QString>& names() {
    static const QHash<qint64, QString> table = [] {
        QHash<qint64, QString> t;
        const auto add = [&t](std::initializer_list<std::pair<qint64, const char*>> entries) {
            for (const auto& [code, name] : entries) {
                t.insert(code, QString::fromUtf8(name));
            }
        };
        add({{0, "A"},  {1, "S"},  {2, "D"},  {3, "F"},  {4, "H"},  {5, "G"},  {6, "Z"},
             {7, "X"},  {8, "C"},  {9, "V"},  {11, "B"}, {12, "Q"}, {13, "W"}, {14, "E"},
             {15, "R"}, {16, "Y"}, {17, "T"}, {31, "O"}, {32, "U"}, {34, "I"}, {35, "P"},
             {37, "L"}, {38, "J"}, {40, "K"}, {45, "N"}, {46, "M"}});
        add({{18, "1"},
             {19, "2"},
             {20, "3"},
             {21, "4"},
             {22, "6"},
             {23, "5"},
             {25, "9"},
             {26, "7"},
             {28, "8"},
             {29, "0"}});
        add({{24, "="},
             {27, "-"},
             {30, "]"},
             {33, "["},
             {39, "'"},
             {41, ";"},
             {42, "\\"},
             {43, ","},
             {44, "/"},
             {47, "."},
             {50, "`"}});
        add({{36, "Return"},
             {48, "Tab"},
             {49, "Space"},
             {51, "Delete"},
             {53, "Escape"},
             {71, "Clear"},
             {76, "Enter"},
             {114, "Help"},
             {115, "Home"},
             {116, "Page Up"},
             {117, "Forward Delete"},
             {119, "End"},
             {121, "Page Down"}});
        add({{123, "\u2190"}, {124, "\u2192"}, {125, "\u2193"}, {126, "\u2191"}});
        add({{65, "Keypad ."},
             {67, "Keypad *"},
             {69, "Keypad +"},
             {75, "Keypad /"},
             {78, "Keypad -"},
             {81, "Keypad ="},
             {82, "Keypad 0"},
             {83, "Keypad 1"},
             {84, "Keypad 2"},
             {85, "Keypad 3"},
             {86, "Keypad 4"},
             {87, "Keypad 5"},
             {88, "Keypad 6"},
             {89, "Keypad 7"},
             {91, "Keypad 8"},
             {92, "Keypad 9"}});
        add({{122, "F1"},  {120, "F2"},  {99, "F3"},   {118, "F4"},  {96, "F5"},
             {97, "F6"},   {98, "F7"},   {100, "F8"},  {101, "F9"},  {109, "F10"},
             {103, "F11"}, {111, "F12"}, {105, "F13"}, {107, "F14"}, {113, "F15"},
             {106, "F16"}, {64, "F17"},  {79, "F18"},  {80, "F19"},  {90, "F20"}});
        return t;
    }();
    return table;
}

// Strict member reads: a Bool must be a JSON boolean and the key code an integral number.
std::optional<bool> boolMember(const QJsonObject& object, const QString& name) {
    const QJsonValue value = object.value(name);
    if (!value.isBool()) {
        return std::nullopt;
    }
    return value.toBool();
}

std::optional<qint64> integerMember(const QJsonObject& object, const QString& name) {
    return JsonFields::integer(object.value(name));
}

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

HotkeySpec HotkeySpec::decode(const std::optional<QString>& text) {
    if (!text) {
        return defaultSpec();
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return defaultSpec();
    }
    const QJsonObject object = document.object();
    const auto keyCode = integerMember(object, QStringLiteral("keyCode"));
    const auto fn = boolMember(object, QStringLiteral("fn"));
    const auto command = boolMember(object, QStringLiteral("command"));
    const auto option = boolMember(object, QStringLiteral("option"));
    const auto control = boolMember(object, QStringLiteral("control"));
    const auto shift = boolMember(object, QStringLiteral("shift"));
    if (!keyCode || !fn || !command || !option || !control || !shift) {
        return defaultSpec();
    }
    return HotkeySpec{*keyCode, *fn, *command, *option, *control, *shift};
}

QString HotkeySpec::jsonString() const {
    // Written by hand: QJsonObject would sort the members.
    return QStringLiteral(
               "{\"keyCode\":%1,\"fn\":%2,\"command\":%3,\"option\":%4,\"control\":%5,"
               "\"shift\":%6}")
        .arg(QString::number(keyCode), boolText(fn), boolText(command), boolText(option),
             boolText(control), boolText(shift));
}

QString HotkeySpec::displayString() const {
    quint64 flags = 0;
    flags |= fn ? kFunctionFlag : 0;
    flags |= command ? kCommandFlag : 0;
    flags |= option ? kOptionFlag : 0;
    flags |= control ? kControlFlag : 0;
    flags |= shift ? kShiftFlag : 0;
    QStringList parts = modifierNames(flags);
    parts.append(keyName(keyCode));
    return parts.join(u'+');
}

bool HotkeySpec::isFunctionKey() const {
    return functionKeyCodes().contains(keyCode);
}

QString HotkeySpec::keyName(qint64 keyCode) {
    const auto& table = names();
    if (const auto it = table.constFind(keyCode); it != table.cend()) {
        return *it;
    }
    return QStringLiteral("Key ") + QString::number(keyCode);
}

QString HotkeySpec::modifierDisplay(quint64 flags) {
    return modifierNames(flags).join(u'+');
}

const QSet<qint64>& HotkeySpec::functionKeyCodes() {
    static const QSet<qint64> codes{122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                    103, 111, 105, 107, 113, 106, 64, 79,  80,  90};
    return codes;
}
