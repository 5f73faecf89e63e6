#include "dashboard/SidebarRowDelegate.h"

#include <QIcon>
#include <QPainter>

QSize SidebarRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const int text = option.fontMetrics.height();
    return QSize(kInset + kTile + kSpacing + 100,
                 std::max(kTile, text) + 2 * kPaddingV + 2 * kRowGap);
}

void SidebarRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect.adjusted(kInset / 2, kRowGap, -kInset / 2, -kRowGap);
    const bool chosen = option.state & QStyle::State_Selected;
    const bool active = option.state & QStyle::State_Active;
    const QPalette::ColorGroup group = active ? QPalette::Active : QPalette::Inactive;
    if (chosen) {
        QColor fill = option.palette.color(group, QPalette::Highlight);
        if (!active) {
            fill = option.palette.color(group, QPalette::Mid);
            fill.setAlphaF(0.5f);
        }
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(row, 6, 6);
    }
    if (option.state & QStyle::State_HasFocus) {
        QColor ring = option.palette.color(QPalette::Active, QPalette::Highlight);
        painter->setPen(QPen(chosen ? option.palette.color(group, QPalette::HighlightedText) : ring,
                             1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(row).adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
    }

    const int tileTop = option.rect.top() + (option.rect.height() - kTile) / 2;
    const QRect tile(option.rect.left() + kInset, tileTop, kTile, kTile);
    const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
    icon.paint(painter, tile, Qt::AlignCenter, QIcon::Normal, QIcon::Off);

    const QRect text(tile.right() + 1 + kSpacing, option.rect.top(),
                     option.rect.right() - kInset / 2 - tile.right() - kSpacing,
                     option.rect.height());
    painter->setFont(option.font);
    // On the grey of an inactive choice, the plain text colour reads; white would not.
    painter->setPen(
        option.palette.color(group, chosen && active ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                    Qt::ElideRight, text.width()));
    painter->restore();
}
