#pragma once

#include <QList>
#include <QString>

#include "engine/history/TarvelStats.h"

// The strip of three history figures under the history page's greeting: total words, words per
// minute, day streak. Texts only; StatsCardWidget draws them.
class StatsCard {
public:
    struct Tile {
        QString value;
        QString label;
        bool operator==(const Tile&) const = default;
    };
    // The rule between two tiles: its width and height.
    struct Divider {
        int width;
        int height;
    };
    static constexpr Divider divider{1, 34};

    explicit StatsCard(const TarvelStats& stats);

    static Tile tile(const QString& value, const QString& label);
    // Left to right.
    QList<Tile> tiles() const;

private:
    TarvelStats m_stats;
};
