#include "dashboard/AdaptiveGridLayout.h"

#include <QWidget>
#include <algorithm>

AdaptiveGridLayout::AdaptiveGridLayout(int minimumColumnWidth, int spacing, QWidget* parent)
    : QLayout(parent), m_minimumColumnWidth(minimumColumnWidth), m_spacing(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

AdaptiveGridLayout::~AdaptiveGridLayout() {
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

int AdaptiveGridLayout::columnCount(int width, int minimumColumnWidth, int spacing) {
    const int step = std::max(1, minimumColumnWidth + spacing);
    return std::max(1, (width + spacing) / step);
}

int AdaptiveGridLayout::columnCount(int width) const {
    return columnCount(width, m_minimumColumnWidth, m_spacing);
}

void AdaptiveGridLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
    invalidate();
}

int AdaptiveGridLayout::count() const {
    return int(m_items.size());
}

QLayoutItem* AdaptiveGridLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* AdaptiveGridLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size()) {
        return nullptr;
    }
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations AdaptiveGridLayout::expandingDirections() const {
    return Qt::Horizontal;
}

bool AdaptiveGridLayout::hasHeightForWidth() const {
    return true;
}

int AdaptiveGridLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize AdaptiveGridLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    // Three columns when nothing says otherwise.
    const int width = 3 * m_minimumColumnWidth + 2 * m_spacing + m.left() + m.right();
    return QSize(width, heightForWidth(width));
}

QSize AdaptiveGridLayout::minimumSize() const {
    const QMargins m = contentsMargins();
    int tallest = 0;
    for (QLayoutItem* item : m_items) {
        tallest = std::max(tallest, item->minimumSize().height());
    }
    return QSize(m_minimumColumnWidth + m.left() + m.right(), tallest + m.top() + m.bottom());
}

void AdaptiveGridLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int AdaptiveGridLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int columns = columnCount(area.width());
    const int cellWidth = std::max(1, (area.width() - (columns - 1) * m_spacing) / columns);
    const QMargins m = contentsMargins();
    int y = area.y();
    for (qsizetype first = 0; first < m_items.size(); first += columns) {
        const qsizetype last = std::min<qsizetype>(first + columns, m_items.size());
        int rowHeight = 0;
        for (qsizetype i = first; i < last; ++i) {
            QLayoutItem* item = m_items.at(i);
            const int h = item->hasHeightForWidth() ? item->heightForWidth(cellWidth)
                                                    : item->sizeHint().height();
            rowHeight = std::max(rowHeight, h);
        }
        if (apply) {
            for (qsizetype i = first; i < last; ++i) {
                // The spare pixels of the division go to the last column.
                const int column = int(i - first);
                const int x = area.x() + column * (cellWidth + m_spacing);
                const int width = column == columns - 1 ? area.right() + 1 - x : cellWidth;
                m_items.at(i)->setGeometry(QRect(x, y, width, rowHeight));
            }
        }
        y += rowHeight;
        if (last < m_items.size()) {
            y += m_spacing;
        }
    }
    return y - area.y() + m.top() + m.bottom();
}
