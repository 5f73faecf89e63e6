#include "dashboard/DictationList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>

#include "dashboard/DictationListAccessible.h"
#include "dashboard/DictationListView.h"

namespace {

// Background measuring works in slices this long, so the list stays responsive.
constexpr qint64 kSliceMs = 4;

}  // namespace

DictationList::DictationList(DictationListView* model, QWidget* parent)
    : QListView(parent),
      m_model(model),
      m_delegate(new DictationListDelegate(this)),
      m_selector(new QPlainTextEdit(viewport())) {
    DictationListAccessible::install();
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(false);
    setLayoutMode(QListView::SinglePass);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAccessibleName(QStringLiteral("Dictations"));
    viewport()->setBackgroundRole(QPalette::Window);
    verticalScrollBar()->setSingleStep(20);
    setItemDelegate(m_delegate);
    // Where the list is, taken before each change of rows while the old layout still holds:
    // connected before the selection model is, so a current row that moves with the change
    // does not scroll the list mid-change.
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
            &DictationList::rememberAnchor);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &DictationList::rememberAnchor);
    setModel(model);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        closeSelector();
        m_pendingAnchor = Anchor{};  // a new search starts at the top
    });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (m_selectorID && m_model->rowOf(*m_selectorID) < 0) {
            closeSelector();
        }
    });
    connect(model, &DictationListView::hoveredIDChanged, viewport(), qOverload<>(&QWidget::update));

    m_selector->setReadOnly(true);
    m_selector->setFrameShape(QFrame::NoFrame);
    m_selector->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_selector->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_selector->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_selector->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_selector->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_selector->document()->setDocumentMargin(0);
    m_selector->setContentsMargins(0, 0, 0, 0);
    m_selector->setFont(m_delegate->textFont());
    m_selector->viewport()->setAutoFillBackground(false);
    m_selector->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    m_selector->setAccessibleName(QStringLiteral("Transcript"));
    m_selector->hide();

    m_refine.setInterval(0);
    connect(&m_refine, &QTimer::timeout, this, &DictationList::refineSome);
}

std::optional<QUuid> DictationList::selectingRecord() const {
    return m_selector->isVisible() ? m_selectorID : std::nullopt;
}

DictationList::Anchor DictationList::currentAnchor() const {
    Anchor anchor;
    if (verticalScrollBar()->value() <= 0 || m_model->rowCount() == 0) {
        return anchor;
    }
    const QModelIndex index = indexAt(QPoint(1, 0));
    if (!index.isValid()) {
        return anchor;
    }
    const DictationListView::Row& row = m_model->row(index.row());
    anchor.top = false;
    anchor.row = index.row();
    anchor.header = row.kind == DictationListView::RowKind::header;
    anchor.id = row.record.id;
    anchor.day = row.day;
    anchor.offset = visualRect(index).top();
    return anchor;
}

void DictationList::rememberAnchor() {
    if (!m_pendingAnchor) {
        m_pendingAnchor = currentAnchor();
    }
}

int DictationList::rowOfAnchor(const Anchor& anchor) const {
    if (anchor.header) {
        for (int i = 0; i < m_model->rowCount(); ++i) {
            const DictationListView::Row& row = m_model->row(i);
            if (row.kind == DictationListView::RowKind::header && row.day == anchor.day) {
                return i;
            }
        }
    } else if (const int row = m_model->rowOf(anchor.id); row >= 0) {
        return row;
    }
    // The row went: the one that took its place.
    return qMin(anchor.row, m_model->rowCount() - 1);
}

void DictationList::restoreAnchor(const Anchor& anchor) {
    if (anchor.top || m_model->rowCount() == 0) {
        verticalScrollBar()->setValue(0);
        return;
    }
    const int row = rowOfAnchor(anchor);
    if (row < 0) {
        return;
    }
    // The rectangle in content coordinates: the viewport's plus the scroll position.
    const QRect rect = rectForIndex(m_model->index(row));
    verticalScrollBar()->setValue(rect.top() - anchor.offset);
}

bool DictationList::measureFrom(int row, int pixels) {
    bool measured = false;
    int covered = 0;
    for (int i = qMax(0, row); i < m_model->rowCount() && covered < pixels; ++i) {
        const DictationListView::Row& r = m_model->row(i);
        if (r.kind == DictationListView::RowKind::record) {
            if (!m_delegate->measured(r.record.id)) {
                m_delegate->measure(r.record);
                measured = true;
            }
            covered += m_delegate->recordHeight(r.record);
        } else {
            covered += m_delegate->headerHeight();
        }
    }
    return measured;
}

bool DictationList::measureVisible() {
    const QModelIndex first = indexAt(QPoint(1, 0));
    return measureFrom(first.isValid() ? first.row() : 0, viewport()->height() * 2);
}

void DictationList::doItemsLayout() {
    if (m_inLayout) {
        QListView::doItemsLayout();
        return;
    }
    m_inLayout = true;
    const Anchor anchor = m_pendingAnchor ? *m_pendingAnchor : currentAnchor();
    m_pendingAnchor.reset();
    m_delegate->setRowWidth(contentWidth());
    // The rows that will be on screen get their real heights before they are laid out.
    const int start = anchor.top ? 0 : rowOfAnchor(anchor);
    measureFrom(start, viewport()->height() * 2);
    QListView::doItemsLayout();
    restoreAnchor(anchor);
    m_inLayout = false;
    if (m_selectorID) {
        if (const int row = m_model->rowOf(*m_selectorID); row >= 0 && m_selector->isVisible()) {
            const auto& r = m_model->row(row);
            m_selector->setGeometry(
                m_delegate->recordGeometry(visualRect(m_model->index(row)), r.record).text);
        }
    }
    hoverFromPointer();
    m_refine.start();
}

void DictationList::refineSome() {
    QElapsedTimer slice;
    slice.start();
    bool measured = false;
    bool done = true;
    for (int i = 0; i < m_model->rowCount(); ++i) {
        const DictationListView::Row& r = m_model->row(i);
        if (r.kind != DictationListView::RowKind::record || m_delegate->measured(r.record.id)) {
            continue;
        }
        if (slice.elapsed() >= kSliceMs) {
            done = false;
            break;
        }
        m_delegate->measure(r.record);
        measured = true;
    }
    if (done) {
        m_refine.stop();
    }
    if (measured) {
        doItemsLayout();
        if (done) {
            m_refine.stop();
        }
        viewport()->update();
    }
}

int DictationList::contentWidth() const {
    // The scroll bar's room is kept whether it shows or not: a list that grows or shrinks past
    // one screen must not wrap every text anew.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return width() - 2 * frameWidth() - bar;
}

void DictationList::resizeEvent(QResizeEvent* event) {
    const int oldWidth = m_delegate->rowWidth();
    QListView::resizeEvent(event);
    if (contentWidth() != oldWidth) {
        // Heights follow the width at once, kept in place around the row at the top.
        closeSelector();
        doItemsLayout();
    }
}

void DictationList::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    if (dy != 0) {
        // Scrolling moves the drawn pixels, the pinned header with them, and repaints only what
        // came into view: the header's band, and where its old pixels went, is drawn again.
        viewport()->update(
            QRect(0, 0, viewport()->width(), m_delegate->headerHeight() + qMax(0, dy)));
    }
    if (dy != 0 && !m_inLayout) {
        closeSelector();
        if (measureVisible()) {
            doItemsLayout();
        }
        hoverFromPointer();
    }
}

QRect DictationList::pinnedHeaderRect() const {
    if (m_model->rowCount() == 0) {
        return {};
    }
    const QModelIndex top = indexAt(QPoint(1, 0));
    if (!top.isValid()) {
        return {};
    }
    const int height = m_delegate->headerHeight();
    int y = 0;
    // The next section's header pushes the pinned one up as it arrives.
    for (int row = top.row() + 1; row < m_model->rowCount(); ++row) {
        if (m_model->row(row).kind == DictationListView::RowKind::header) {
            const int next = visualRect(m_model->index(row)).top();
            if (next < height) {
                y = next - height;
            }
            break;
        }
        if (visualRect(m_model->index(row)).top() > height) {
            break;
        }
    }
    return QRect(0, y, viewport()->width(), height);
}

void DictationList::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    const QModelIndex top = indexAt(QPoint(1, 0));
    if (!top.isValid()) {
        return;
    }
    const int header = m_model->row(top.row()).header;
    const QRect rect = pinnedHeaderRect();
    if (rect.isEmpty() || rect.bottom() < 0) {
        return;
    }
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = rect;
    m_delegate->paint(&painter, option, m_model->index(header));
}

int DictationList::recordRowAt(const QPoint& point) const {
    if (pinnedHeaderRect().contains(point)) {
        return -1;
    }
    const QModelIndex index = indexAt(point);
    if (!index.isValid() || m_model->row(index.row()).kind != DictationListView::RowKind::record) {
        return -1;
    }
    // The bottom padding of the last row is no part of it.
    QRect rect = visualRect(index);
    if (index.row() == m_model->rowCount() - 1) {
        rect.setHeight(rect.height() - DictationListDelegate::kBottomPadding);
    }
    return rect.contains(point) ? index.row() : -1;
}

void DictationList::updateHover(const QPoint& point) {
    const int row = viewport()->rect().contains(point) ? recordRowAt(point) : -1;
    const std::optional<QUuid> hovered = m_model->hoveredID();
    if (row < 0) {
        if (hovered) {
            m_model->pointerLeft(*hovered);
        }
        return;
    }
    const QUuid id = m_model->row(row).record.id;
    if (hovered && *hovered != id) {
        m_model->pointerLeft(*hovered);
    }
    m_model->pointerEntered(id);
}

void DictationList::hoverFromPointer() {
    if (!isVisible() || !m_pointer) {
        return;
    }
    updateHover(*m_pointer);
}

void DictationList::mouseMoveEvent(QMouseEvent* event) {
    m_pointer = event->position().toPoint();
    if (m_forwarding) {
        forwardToSelector(event);
        return;
    }
    updateHover(event->position().toPoint());
}

void DictationList::mousePressEvent(QMouseEvent* event) {
    executeDelayedItemsLayout();
    const QPoint point = event->position().toPoint();
    m_pointer = point;
    const std::optional<QUuid> hoveredBefore = m_model->hoveredID();
    updateHover(point);
    const int row = recordRowAt(point);
    if (row < 0 || event->button() != Qt::LeftButton) {
        closeSelector();
        return;
    }
    if (hoveredBefore == m_model->row(row).record.id) {
        // The pressed row is the current one from now on, so one row shows its buttons; a
        // press never scrolls the list.
        const bool autoScroll = hasAutoScroll();
        setAutoScroll(false);
        selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::NoUpdate);
        setAutoScroll(autoScroll);
    }
    const DictationListView::Row& r = m_model->row(row);
    const QRect rect = visualRect(m_model->index(row));
    const auto button = m_delegate->buttonAt(rect, r.record, point);
    if (button != DictationListDelegate::Button::none) {
        // Buttons take presses only where they were already shown.
        if (hoveredBefore == r.record.id || (hasFocus() && currentRecord() == r.record.id)) {
            m_pressedID = r.record.id;
            m_pressedButton = button;
            m_delegate->setPressed(m_pressedID, m_pressedButton);
            viewport()->update(rect);
        }
        return;
    }
    if (m_delegate->recordGeometry(rect, r.record).text.contains(point)) {
        openSelector(row);
        m_forwarding = true;
        forwardToSelector(event);
        return;
    }
    closeSelector();
}

void DictationList::mouseReleaseEvent(QMouseEvent* event) {
    if (m_forwarding) {
        forwardToSelector(event);
        m_forwarding = false;
        return;
    }
    if (m_pressedButton == DictationListDelegate::Button::none) {
        return;
    }
    const QUuid id = m_pressedID;
    const auto pressed = m_pressedButton;
    m_pressedID = QUuid();
    m_pressedButton = DictationListDelegate::Button::none;
    m_delegate->setPressed(QUuid(), DictationListDelegate::Button::none);
    viewport()->update();
    const QPoint point = event->position().toPoint();
    const int row = recordRowAt(point);
    if (row < 0 || m_model->row(row).record.id != id ||
        m_delegate->buttonAt(visualRect(m_model->index(row)), m_model->row(row).record, point) !=
            pressed) {
        return;  // released elsewhere: no click
    }
    if (pressed == DictationListDelegate::Button::copy) {
        m_model->copy(id);
    } else {
        m_model->remove(id);
    }
}

void DictationList::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click is never a click of a row button: after a delete it
    // would land on the next record's button.
    const QPoint point = event->position().toPoint();
    m_pointer = point;
    const int row = recordRowAt(point);
    if (row < 0) {
        return;
    }
    const DictationListView::Row& r = m_model->row(row);
    const QRect rect = visualRect(m_model->index(row));
    if (m_delegate->recordGeometry(rect, r.record).text.contains(point)) {
        openSelector(row);
        m_forwarding = true;
        forwardToSelector(event);
    }
}

bool DictationList::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::Leave:
            if (!m_forwarding) {
                m_pointer.reset();
                if (const auto hovered = m_model->hoveredID()) {
                    m_model->pointerLeft(*hovered);
                }
            }
            break;
        case QEvent::ToolTip: {
            const auto* help = static_cast<QHelpEvent*>(event);
            const int row = recordRowAt(help->pos());
            if (row >= 0 && m_model->hoveredID() == m_model->row(row).record.id) {
                const auto button = m_delegate->buttonAt(visualRect(m_model->index(row)),
                                                         m_model->row(row).record, help->pos());
                if (button != DictationListDelegate::Button::none) {
                    QToolTip::showText(help->globalPos(),
                                       button == DictationListDelegate::Button::copy
                                           ? QStringLiteral("Copy transcript")
                                           : QStringLiteral("Delete"),
                                       viewport());
                    return true;
                }
            }
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        default:
            break;
    }
    return QListView::viewportEvent(event);
}

void DictationList::openSelector(int row) {
    const DictationListView::Row& r = m_model->row(row);
    m_delegate->measure(r.record);
    const QRect text = m_delegate->recordGeometry(visualRect(m_model->index(row)), r.record).text;
    if (m_selectorID != r.record.id || !m_selector->isVisible()) {
        m_selectorID = r.record.id;
        m_selector->setPlainText(r.record.text);
    }
    m_selector->setGeometry(text);
    m_selector->show();
    m_selector->setFocus(Qt::MouseFocusReason);
    viewport()->update();
}

void DictationList::closeSelector() {
    if (!m_selector->isVisible()) {
        return;
    }
    m_forwarding = false;
    m_selector->hide();
    m_selectorID.reset();
    viewport()->update();
}

void DictationList::forwardToSelector(QMouseEvent* event) {
    QWidget* target = m_selector->viewport();
    const QPointF local = target->mapFrom(viewport(), event->position());
    QMouseEvent copy(event->type(), local, event->scenePosition(), event->globalPosition(),
                     event->button(), event->buttons(), event->modifiers());
    QApplication::sendEvent(target, &copy);
}

std::optional<QUuid> DictationList::currentRecord() const {
    const QModelIndex index = currentIndex();
    if (!index.isValid() || index.row() >= m_model->rowCount()) {
        return std::nullopt;
    }
    const DictationListView::Row& row = m_model->row(index.row());
    if (row.kind != DictationListView::RowKind::record) {
        return std::nullopt;
    }
    return row.record.id;
}

bool DictationList::showsActions(const QUuid& id) const {
    return m_model->hoveredID() == id || (hasFocus() && currentRecord() == id);
}

int DictationList::firstShownRecord() const {
    const QModelIndex below = indexAt(QPoint(1, pinnedHeaderRect().bottom() + 1));
    const int row = m_model->recordRowNear(below.isValid() ? below.row() : 0, 1);
    return row >= 0 ? row : m_model->recordRowNear(m_model->rowCount() - 1, -1);
}

QModelIndex DictationList::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // Day headers are never current: every step lands on a record.
    const QModelIndex current = currentIndex();
    const int count = m_model->rowCount();
    int row = -1;
    switch (action) {
        case MoveUp:
        case MovePrevious:
            row = current.isValid() ? m_model->recordRowNear(current.row() - 1, -1)
                                    : firstShownRecord();
            break;
        case MoveDown:
        case MoveNext:
            row = current.isValid() ? m_model->recordRowNear(current.row() + 1, 1)
                                    : firstShownRecord();
            break;
        case MoveHome:
            row = m_model->recordRowNear(0, 1);
            break;
        case MoveEnd:
            row = m_model->recordRowNear(count - 1, -1);
            break;
        case MovePageUp:
        case MovePageDown: {
            const QModelIndex page = QListView::moveCursor(action, modifiers);
            const int step = action == MovePageDown ? 1 : -1;
            if (page.isValid()) {
                row = m_model->recordRowNear(page.row(), step);
                if (row < 0) {
                    row = m_model->recordRowNear(page.row(), -step);
                }
            }
            break;
        }
        default:
            break;
    }
    return row >= 0 ? m_model->index(row) : current;
}

void DictationList::scrollTo(const QModelIndex& index, ScrollHint) {
    // Not while rows are changing: the list keeps its place around them, as for the mouse.
    if (!index.isValid() || m_inLayout || m_pendingAnchor || index.row() >= m_model->rowCount()) {
        return;
    }
    // The rows around it get their real heights first, so it lands where it is drawn.
    if (measureFrom(qMax(0, index.row() - 40), viewport()->height() * 3)) {
        doItemsLayout();
    }
    const QRect rect = visualRect(index);
    const bool header = m_model->row(index.row()).kind == DictationListView::RowKind::header;
    const int top = header ? 0 : m_delegate->headerHeight();
    int delta = 0;
    if (rect.top() < top) {
        delta = rect.top() - top;
    } else if (rect.bottom() >= viewport()->height()) {
        delta = qMin(rect.bottom() + 1 - viewport()->height(), rect.top() - top);
    }
    if (delta != 0) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() + delta);
    }
}

void DictationList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    viewport()->update();
    if (current.isValid() && current.row() < m_model->rowCount() &&
        m_model->row(current.row()).kind == DictationListView::RowKind::header) {
        // A change of rows left a header current: the record next to it instead.
        QMetaObject::invokeMethod(
            this,
            [this] {
                const QModelIndex now = currentIndex();
                if (!now.isValid() || now.row() >= m_model->rowCount() ||
                    m_model->row(now.row()).kind == DictationListView::RowKind::record) {
                    return;
                }
                int row = m_model->recordRowNear(now.row(), 1);
                if (row < 0) {
                    row = m_model->recordRowNear(now.row(), -1);
                }
                selectionModel()->setCurrentIndex(row >= 0 ? m_model->index(row) : QModelIndex(),
                                                  QItemSelectionModel::NoUpdate);
            },
            Qt::QueuedConnection);
    }
}

void DictationList::removeRecord(const QUuid& id) {
    const int row = m_model->rowOf(id);
    if (row < 0) {
        return;
    }
    const bool wasCurrent = currentRecord() == id;
    m_model->remove(id);
    if (!wasCurrent) {
        return;
    }
    executeDelayedItemsLayout();
    int next = m_model->recordRowNear(qMin(row, m_model->rowCount() - 1), 1);
    if (next < 0) {
        next = m_model->recordRowNear(qMin(row, m_model->rowCount() - 1), -1);
    }
    selectionModel()->setCurrentIndex(next >= 0 ? m_model->index(next) : QModelIndex(),
                                      QItemSelectionModel::NoUpdate);
}

void DictationList::copy() {
    if (const auto id = currentRecord()) {
        m_model->copy(*id);
    }
}

bool DictationList::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Copy and Delete act on the current row before any shortcut of the window takes them.
        auto* key = static_cast<QKeyEvent*>(event);
        if (currentRecord() &&
            (key->matches(QKeySequence::Copy) ||
             (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier))) {
            event->accept();
            return true;
        }
    }
    return QListView::event(event);
}

void DictationList::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        if (const auto id = currentRecord()) {
            removeRecord(*id);
        }
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void DictationList::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    if (!currentIndex().isValid() && event->reason() != Qt::MouseFocusReason) {
        // Also after a search emptied and refilled the list.
        if (const int row = firstShownRecord(); row >= 0) {
            selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::NoUpdate);
        }
    }
    viewport()->update();
}

void DictationList::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    viewport()->update();
}
