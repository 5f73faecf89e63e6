#include "dashboard/StatsCardWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

StatsCardWidget::StatsCardWidget(const TarvelStats& stats, QWidget* parent)
    : RoundedPanel(12, QColor(), parent) {
    QColor fill = PageStyle::quaternary(palette());
    fill.setAlphaF(0.4f);
    setFill(fill);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 16, 0, 16);
    row->setSpacing(0);
    const QList<StatsCard::Tile> tiles = StatsCard(stats).tiles();
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        if (i > 0) {
            row->addWidget(new Rule(StatsCard::divider.width, StatsCard::divider.height), 0,
                           Qt::AlignVCenter);
        }
        TileLabels tile;
        tile.box = new QWidget;
        auto* stack = new QVBoxLayout(tile.box);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(2);
        tile.value = PageStyle::label(QString(), PageStyle::font(24, QFont::DemiBold));
        tile.label = PageStyle::label(QString(), PageStyle::font(PageStyle::Text::caption),
                                      PageStyle::secondary(palette()));
        stack->addWidget(tile.value, 0, Qt::AlignHCenter);
        stack->addWidget(tile.label, 0, Qt::AlignHCenter);
        row->addWidget(tile.box, 1, Qt::AlignVCenter);
        m_tiles.append(tile);
    }
    setStats(stats);
}

void StatsCardWidget::setStats(const TarvelStats& stats) {
    const QList<StatsCard::Tile> tiles = StatsCard(stats).tiles();
    for (qsizetype i = 0; i < m_tiles.size() && i < tiles.size(); ++i) {
        m_tiles[i].box->setAccessibleName(tiles[i].label);
        m_tiles[i].value->setText(tiles[i].value);
        m_tiles[i].label->setText(tiles[i].label);
    }
}
