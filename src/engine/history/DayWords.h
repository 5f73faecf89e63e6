#pragma once

#include <QDateTime>
#include <QHashFunctions>

// One day of the words chart: the start of a calendar day and the words dictated on it.
struct DayWords {
    QDateTime date;
    qint64 words = 0;

    bool operator==(const DayWords& other) const = default;
};

inline size_t qHash(const DayWords& day, size_t seed = 0) {
    return qHashMulti(seed, day.date, day.words);
}
