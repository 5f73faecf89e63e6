#pragma once

#include <QStyledItemDelegate>

// Draws a row of the dashboard's sidebar: the section's tile and its title side by side, 10
// apart, the tile 10 from the sidebar's edge, padded 2 above and below, on a rounded highlight
// when the row is chosen.
class SidebarRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kTile = 28;
    static constexpr int kInset = 10;    // the sidebar's edge to the tile
    static constexpr int kSpacing = 10;  // the tile to the title
    static constexpr int kPaddingV = 2;
    static constexpr int kRowGap = 2;  // between one row's highlight and the next

    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
