#include "dashboard/DictationRowAccessible.h"

#include <QKeySequence>
#include <QWidget>
#include <QWindow>

#include "dashboard/DictationList.h"
#include "dashboard/DictationListView.h"

const QString DictationRowAccessible::kCopyAction = QStringLiteral("Copy transcript");
const QString DictationRowAccessible::kDeleteAction = QStringLiteral("Delete");

DictationRowAccessible::DictationRowAccessible(DictationList* list, const QUuid& record)
    : m_list(list), m_header(false), m_record(record) {}

DictationRowAccessible::DictationRowAccessible(DictationList* list, QDate day)
    : m_list(list), m_header(true), m_day(day) {}

int DictationRowAccessible::row() const {
    if (!m_list) {
        return -1;
    }
    const DictationListView* model = m_list->pageModel();
    return m_header ? model->rowOfHeader(m_day) : model->rowOf(m_record);
}

bool DictationRowAccessible::isValid() const {
    return row() >= 0;
}

QWindow* DictationRowAccessible::window() const {
    return m_list ? m_list->window()->windowHandle() : nullptr;
}

QAccessibleInterface* DictationRowAccessible::parent() const {
    return m_list ? QAccessible::queryAccessibleInterface(m_list.data()) : nullptr;
}

QString DictationRowAccessible::text(QAccessible::Text t) const {
    const int index = row();
    if (index < 0) {
        return {};
    }
    const DictationListView* model = m_list->pageModel();
    const DictationListView::Row& r = model->row(index);
    if (m_header) {
        return t == QAccessible::Name ? model->dayTitle(r.day) : QString();
    }
    switch (t) {
        case QAccessible::Name:
            return r.record.text;
        case QAccessible::Description: {
            QString description = model->timeText(r.record);
            if (const auto timing = r.record.timingSummary()) {
                description += QStringLiteral(", ") + *timing;
            }
            return description;
        }
        default:
            return {};
    }
}

QRect DictationRowAccessible::rect() const {
    const int index = row();
    if (index < 0) {
        return {};
    }
    QWidget* viewport = m_list->viewport();
    const QRect local = m_list->visualRect(m_list->pageModel()->index(index));
    return QRect(viewport->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::Role DictationRowAccessible::role() const {
    return m_header ? QAccessible::Heading : QAccessible::ListItem;
}

QAccessible::State DictationRowAccessible::state() const {
    QAccessible::State state;
    const int index = row();
    if (index < 0) {
        state.invalid = true;
        return state;
    }
    const QRect local = m_list->visualRect(m_list->pageModel()->index(index));
    if (!local.intersects(m_list->viewport()->rect()) || !m_list->isVisible()) {
        state.invisible = true;
        state.offscreen = true;
    }
    if (!m_header) {
        state.focusable = true;
        state.focused = m_list->hasFocus() && m_list->currentIndex().row() == index;
    }
    return state;
}

void* DictationRowAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ActionInterface && !m_header) {
        return static_cast<QAccessibleActionInterface*>(this);
    }
    return nullptr;
}

QStringList DictationRowAccessible::actionNames() const {
    if (m_header || !isValid()) {
        return {};
    }
    return {kCopyAction, kDeleteAction};
}

void DictationRowAccessible::doAction(const QString& actionName) {
    if (m_header || !isValid()) {
        return;
    }
    if (actionName == kCopyAction) {
        m_list->pageModel()->copy(m_record);
    } else if (actionName == kDeleteAction) {
        m_list->removeRecord(m_record);
    }
}

QStringList DictationRowAccessible::keyBindingsForAction(const QString& actionName) const {
    if (actionName == kCopyAction) {
        return {QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText)};
    }
    if (actionName == kDeleteAction) {
        return {QKeySequence(Qt::Key_Delete).toString(QKeySequence::NativeText)};
    }
    return {};
}
