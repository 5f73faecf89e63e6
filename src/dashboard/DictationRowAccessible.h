#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QDate>
#include <QPointer>
#include <QUuid>

class DictationList;

// One row of the history list as assistive technology sees it: a day header, or a record with
// the row's two actions (copy its text, delete it). It names its row by identity, not by
// position, so it stays right while rows come and go, and turns invalid when its row is gone.
class DictationRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    static const QString kCopyAction;
    static const QString kDeleteAction;

    // A record row.
    DictationRowAccessible(DictationList* list, const QUuid& record);
    // A day header.
    DictationRowAccessible(DictationList* list, QDate day);

    // The model row this names now, or -1.
    int row() const;

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    QPointer<DictationList> m_list;
    bool m_header;
    QUuid m_record;
    QDate m_day;
};
