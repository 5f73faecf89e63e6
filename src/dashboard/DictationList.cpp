#include "dashboard/DictationList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>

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
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(false);
    setLayoutMode(QListView::SinglePass);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAccessibleName(QStringLiteral("Dictations"));
    viewport()->setBackgroundRole(QPalette::Window);
    verticalScrollBar()->setSingleStep(20);
    setItemDelegate(m_delegate);
    setModel(model);

    // Where the list is, taken before each change of rows while the old layout still holds.
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
            &DictationList::rememberAnchor);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &DictationList::rememberAnchor);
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
    const DictationListView::Row& r = m_model->row(row);
    const QRect rect = visualRect(m_model->index(row));
    const auto button = m_delegate->buttonAt(rect, r.record, point);
    if (button != DictationListDelegate::Button::none) {
        // Buttons take presses only where they were already shown.
        if (hoveredBefore == r.record.id) {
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
