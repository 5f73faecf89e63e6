#pragma once

#include <QList>

#include "dashboard/PageStyle.h"
#include "dashboard/StatsCard.h"

class QLabel;

// Draws a StatsCard: three tiles of equal width split by dividers. The history page puts it under
// its greeting and hands it the store's statistics whenever they change.
class StatsCardWidget : public RoundedPanel {
    Q_OBJECT
public:
    explicit StatsCardWidget(const TarvelStats& stats = {}, QWidget* parent = nullptr);

    void setStats(const TarvelStats& stats);

private:
    struct TileLabels {
        QWidget* box = nullptr;
        QLabel* value = nullptr;
        QLabel* label = nullptr;
    };
    QList<TileLabels> m_tiles;
};
