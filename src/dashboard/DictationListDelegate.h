#pragma once

#include <QCache>
#include <QFont>
#include <QHash>
#include <QRect>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QUuid>

#include "engine/history/Dictation.h"

class DictationList;

// Draws the history list's rows: day headers and records (time, text, timing line, and the copy
// and delete buttons of the row under the pointer or of the keyboard's current row). Row heights
// depend on the wrapped text: they are measured once per record and width, and estimated from the
// text's length until then, so a list of 2,000 records does not lay out 2,000 texts before its
// first paint.
class DictationListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kPaddingH = 20;
    static constexpr int kPaddingV = 10;
    static constexpr int kTimeWidth = 62;
    static constexpr int kSpacing = 14;
    static constexpr int kActionsWidth = 52;
    static constexpr int kButton = 24;
    static constexpr int kButtonSpacing = 4;
    static constexpr int kTimingSpacing = 3;
    static constexpr int kHeaderPaddingV = 6;
    static constexpr int kBottomPadding = 20;

    enum class Button { none, copy, trash };

    struct RecordGeometry {
        QRect time;
        QRect text;
        QRect timing;  // empty without a timing line
        QRect copy;
        QRect trash;
    };

    explicit DictationListDelegate(DictationList* list);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // Where the pieces of a record row lie inside the row's rectangle.
    RecordGeometry recordGeometry(const QRect& row, const Dictation& record) const;
    Button buttonAt(const QRect& row, const Dictation& record, const QPoint& point) const;
    int headerHeight() const;

    QFont textFont() const { return m_textFont; }
    // The width the record texts wrap at, for rows of the given width.
    static int textWidth(int rowWidth);

    // Heights are kept for one width of the rows' content; a new width forgets them.
    void setRowWidth(int width);
    int rowWidth() const { return m_rowWidth; }
    bool measured(const QUuid& id) const { return m_heights.contains(id); }
    // Measures the record's wrapped text at the current width, once.
    void measure(const Dictation& record);
    // The record row's height: measured, else estimated.
    int recordHeight(const Dictation& record) const;
    void forget(const QUuid& id) { m_heights.remove(id); }

    // The pressed button of the hovered row is drawn darker.
    void setPressed(const QUuid& id, Button button);

private:
    // The laid-out text of a row on screen; the last few are kept, so scrolling and hovering do
    // not lay out the same texts again.
    const QTextLayout& paintedLayout(const Dictation& record) const;
    int textHeight(const QString& text) const;
    int estimatedTextHeight(const QString& text) const;
    int contentHeight(int textHeight, bool timing) const;

    DictationList* m_list;
    QFont m_textFont;
    QFont m_timeFont;
    QFont m_timingFont;
    QFont m_headerFont;
    int m_timeLine = 0;
    int m_timingLine = 0;
    qreal m_textLine = 0;
    qreal m_averageAdvance = 0;
    int m_rowWidth = 0;
    QHash<QUuid, int> m_heights;  // text heights at m_rowWidth
    QUuid m_pressedID;
    Button m_pressedButton = Button::none;
    mutable QCache<QUuid, QTextLayout> m_layouts{96};
    mutable int m_layoutWidth = 0;
};
