#include "dashboard/DictationListAccessible.h"

#include <QPlainTextEdit>
#include <QSet>

#include "dashboard/DictationList.h"
#include "dashboard/DictationListView.h"
#include "dashboard/DictationRowAccessible.h"

namespace {

QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (className == QLatin1String("DictationList") && object && object->isWidgetType()) {
        return new DictationListAccessible(static_cast<DictationList*>(object));
    }
    return nullptr;
}

}  // namespace

DictationListAccessible::DictationListAccessible(DictationList* list)
    : QAccessibleWidget(list, QAccessible::List) {}

DictationListAccessible::~DictationListAccessible() {
    for (const QAccessible::Id id : std::as_const(m_rows)) {
        QAccessible::deleteAccessibleInterface(id);
    }
}

void DictationListAccessible::install() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

DictationList* DictationListAccessible::list() const {
    return static_cast<DictationList*>(widget());
}

QString DictationListAccessible::keyOf(int row) const {
    const DictationListView::Row& r = list()->pageModel()->row(row);
    return r.kind == DictationListView::RowKind::header
               ? QStringLiteral("h") + r.day.toString(Qt::ISODate)
               : QStringLiteral("r") + r.record.id.toString(QUuid::WithoutBraces);
}

void DictationListAccessible::prune() const {
    qsizetype excess = m_recent.size() - kKept;
    if (excess <= 0) {
        return;
    }
    DictationList* l = list();
    const DictationListView* model = l->pageModel();
    QSet<QString> keep;
    const QModelIndex current = l->currentIndex();
    if (current.isValid() && current.row() < model->rowCount()) {
        keep.insert(keyOf(current.row()));
    }
    if (l->isVisible()) {
        const QModelIndex first = l->indexAt(QPoint(1, 0));
        const int bottom = l->viewport()->height();
        for (int row = first.isValid() ? first.row() : model->rowCount(); row < model->rowCount();
             ++row) {
            if (l->visualRect(model->index(row)).top() >= bottom) {
                break;
            }
            keep.insert(keyOf(row));
        }
    }
    for (auto it = m_recent.begin(); it != m_recent.end() && excess > 0;) {
        if (keep.contains(*it)) {
            ++it;
            continue;
        }
        QAccessible::deleteAccessibleInterface(m_rows.take(*it));
        it = m_recent.erase(it);
        --excess;
    }
}

QAccessibleInterface* DictationListAccessible::rowInterface(int row) const {
    const DictationListView* model = list()->pageModel();
    if (row < 0 || row >= model->rowCount()) {
        return nullptr;
    }
    const QString key = keyOf(row);
    QAccessibleInterface* iface = nullptr;
    if (const auto it = m_rows.constFind(key); it != m_rows.constEnd()) {
        iface = QAccessible::accessibleInterface(*it);
        m_recent.removeOne(key);
    }
    if (!iface) {
        const DictationListView::Row& r = model->row(row);
        iface = r.kind == DictationListView::RowKind::header
                    ? new DictationRowAccessible(list(), r.day)
                    : new DictationRowAccessible(list(), r.record.id);
        m_rows.insert(key, QAccessible::registerAccessibleInterface(iface));
    }
    m_recent.append(key);
    prune();
    return iface;
}

int DictationListAccessible::childCount() const {
    const bool selector = list()->textSelector()->isVisible();
    return list()->pageModel()->rowCount() + (selector ? 1 : 0);
}

QAccessibleInterface* DictationListAccessible::child(int index) const {
    const int rows = list()->pageModel()->rowCount();
    if (index >= 0 && index < rows) {
        return rowInterface(index);
    }
    if (index == rows && list()->textSelector()->isVisible()) {
        return QAccessible::queryAccessibleInterface(list()->textSelector());
    }
    return nullptr;
}

int DictationListAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child) {
        return -1;
    }
    if (child->object() == list()->textSelector()) {
        return list()->textSelector()->isVisible() ? list()->pageModel()->rowCount() : -1;
    }
    const auto* row = dynamic_cast<const DictationRowAccessible*>(child);
    return row && row->parent() == this ? row->row() : -1;
}

QAccessibleInterface* DictationListAccessible::childAt(int x, int y) const {
    QWidget* viewport = list()->viewport();
    const QPoint point = viewport->mapFromGlobal(QPoint(x, y));
    if (list()->textSelector()->isVisible() && list()->textSelector()->geometry().contains(point)) {
        return QAccessible::queryAccessibleInterface(list()->textSelector());
    }
    if (!viewport->rect().contains(point)) {
        return nullptr;
    }
    const QModelIndex index = list()->indexAt(point);
    return index.isValid() ? rowInterface(index.row()) : nullptr;
}

QAccessibleInterface* DictationListAccessible::focusChild() const {
    if (list()->textSelector()->hasFocus()) {
        return QAccessible::queryAccessibleInterface(list()->textSelector());
    }
    if (!list()->hasFocus()) {
        return nullptr;
    }
    const QModelIndex current = list()->currentIndex();
    return current.isValid() ? rowInterface(current.row()) : nullptr;
}
