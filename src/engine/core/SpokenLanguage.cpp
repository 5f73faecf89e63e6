#include "engine/core/SpokenLanguage.h"

const QList<SpokenLanguage>& SpokenLanguage::all() {
    static const QList<SpokenLanguage> languages{
        {QString(), QStringLiteral("Auto-detect")},
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("gu"), QStringLiteral("Gujarati")},
        {QStringLiteral("hi"), QStringLiteral("Hindi")},
        {QStringLiteral("pa"), QStringLiteral("Punjabi")},
        {QStringLiteral("ur"), QStringLiteral("Urdu")},
        {QStringLiteral("mr"), QStringLiteral("Marathi")},
        {QStringLiteral("ta"), QStringLiteral("Tamil")},
        {QStringLiteral("bn"), QStringLiteral("Bengali")},
        {QStringLiteral("es"), QStringLiteral("Spanish")},
        {QStringLiteral("fr"), QStringLiteral("French")},
        {QStringLiteral("de"), QStringLiteral("German")},
        {QStringLiteral("pt"), QStringLiteral("Portuguese")},
        {QStringLiteral("ar"), QStringLiteral("Arabic")},
    };
    return languages;
}

QString SpokenLanguage::nameFor(const QString& code) {
    const QString wanted = code.trimmed().toLower();
    for (const SpokenLanguage& language : all()) {
        if (language.code == wanted) {
            return language.name;
        }
    }
    return wanted.toUpper();
}

bool SpokenLanguage::isListed(const QString& code) {
    for (const SpokenLanguage& language : all()) {
        // The empty code is listed; a null and an empty text are the same code here.
        if (language.code == code) {
            return true;
        }
    }
    return false;
}

size_t qHash(const SpokenLanguage& language, size_t seed) noexcept {
    return qHashMulti(seed, language.code, language.name);
}
