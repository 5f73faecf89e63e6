#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

// A built-in dictation language; the empty code is auto-detection.
struct SpokenLanguage {
    QString code;
    QString name;

    // The fourteen languages in the order of the settings picker.
    static const QList<SpokenLanguage>& all();
    // The name of a code, trimmed and lower-cased first; an unlisted code comes back upper-cased.
    static QString nameFor(const QString& code);
    // Whether the code is one of the fourteen exactly (case-sensitive, untrimmed).
    static bool isListed(const QString& code);

    bool operator==(const SpokenLanguage&) const = default;
};

size_t qHash(const SpokenLanguage& language, size_t seed = 0) noexcept;
