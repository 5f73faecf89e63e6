#include "dashboard/StatsCard.h"

#include "dashboard/FigureText.h"

StatsCard::StatsCard(const TarvelStats& stats) : m_stats(stats) {}

StatsCard::Tile StatsCard::tile(const QString& value, const QString& label) {
    return Tile{value, label};
}

QList<StatsCard::Tile> StatsCard::tiles() const {
    return {tile(FigureText::grouped(m_stats.totalWords), QStringLiteral("words dictated")),
            tile(FigureText::rounded(m_stats.averageWordsPerMinute), QStringLiteral("average wpm")),
            tile(FigureText::plain(m_stats.dayStreak), QStringLiteral("day streak"))};
}
