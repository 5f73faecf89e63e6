#pragma once

#include <QtGlobal>

// Dictations, seconds of audio and their estimated cost in US dollars over a period.
struct UsageSummary {
    qint64 dictations = 0;
    double seconds = 0;
    double costUSD = 0;

    bool operator==(const UsageSummary& other) const = default;
};
