#pragma once

#include <QtGlobal>
#include <optional>

// The history's figures for the dashboard. The initial value is all zeros.
struct TarvelStats {
    qint64 totalWords = 0;
    double averageWordsPerMinute = 0;
    qint64 dayStreak = 0;
    qint64 wordsToday = 0;
    qint64 dictationsToday = 0;
    std::optional<qint64> averageTimeToPasteMs;

    bool operator==(const TarvelStats& other) const = default;
};
