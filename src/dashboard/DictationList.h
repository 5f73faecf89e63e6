#pragma once

#include <QDate>
#include <QListView>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <optional>

#include "dashboard/DictationListDelegate.h"

class DictationListView;
class QPlainTextEdit;

// The list widget inside the history page: the model's flat rows drawn by
// DictationListDelegate, with the header of the topmost section pinned to the top, the row
// actions of the row under the pointer (and of the current row, which the arrow keys move and
// Delete and Ctrl+C act on), and a read-only text field laid over a record's text when the user
// presses on it, so the text can be selected and copied.
class DictationList : public QListView {
    Q_OBJECT
public:
    explicit DictationList(DictationListView* model, QWidget* parent = nullptr);

    DictationListView* pageModel() const { return m_model; }
    DictationListDelegate* delegate() const { return m_delegate; }

    // The record whose text field is open, if any; the delegate leaves its text to the field.
    std::optional<QUuid> selectingRecord() const;
    QPlainTextEdit* textSelector() const { return m_selector; }
    // The header drawn over the top of the viewport (empty while the list is empty).
    QRect pinnedHeaderRect() const;
    // The record row at a viewport point; none over a header or the pinned header.
    int recordRowAt(const QPoint& point) const;

    void doItemsLayout() override;
    // Only as far as needed, and clear of the pinned header, as a row the pointer could reach.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

    // The row under the pointer shows its buttons, and so does the current row while the list
    // has the keyboard focus.
    bool showsActions(const QUuid& id) const;
    // Deletes a record; when it was the current row, the row that takes its place becomes
    // current.
    void removeRecord(const QUuid& id);

public slots:
    // The Edit menu's Copy: the current row's text.
    void copy();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    // Where the list was, kept across a change of rows or heights so the rows the user looks at
    // stay where they are (at the very top, the top stays: a new record shows there).
    struct Anchor {
        bool top = true;
        int row = 0;
        bool header = false;
        QUuid id;
        QDate day;
        int offset = 0;
    };
    Anchor currentAnchor() const;
    void rememberAnchor();
    void restoreAnchor(const Anchor& anchor);
    int rowOfAnchor(const Anchor& anchor) const;

    // Measures the unmeasured records from `row` down until `pixels` are covered.
    bool measureFrom(int row, int pixels);
    bool measureVisible();
    int contentWidth() const;
    void refineSome();
    void updateHover(const QPoint& point);
    void hoverFromPointer();
    void openSelector(int row);
    void closeSelector();
    void forwardToSelector(QMouseEvent* event);
    // The current record, if the current row is one.
    std::optional<QUuid> currentRecord() const;
    // The first record row below the pinned header.
    int firstShownRecord() const;

    DictationListView* m_model;
    DictationListDelegate* m_delegate;
    QPlainTextEdit* m_selector;
    std::optional<QUuid> m_selectorID;
    // Where the pointer was last seen over the rows (viewport coordinates); none once it left.
    std::optional<QPoint> m_pointer;
    bool m_forwarding = false;
    std::optional<Anchor> m_pendingAnchor;
    bool m_inLayout = false;
    QTimer m_refine;
    QUuid m_pressedID;
    DictationListDelegate::Button m_pressedButton = DictationListDelegate::Button::none;
};
