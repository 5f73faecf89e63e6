#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QList>
#include <QString>

class DictationList;

// The history list as assistive technology sees it: one child per row of the model, in order
// (then the text field laid over a record while it is open). A row's object is made when it is
// asked for, and only the rows on screen, the current row and the last few asked for keep
// theirs: a history of 2,000 records never holds 2,000 row objects, however often the tree is
// walked. A client that holds on to an object of a row long scrolled away finds it gone, as it
// would a row that was deleted.
class DictationListAccessible : public QAccessibleWidget {
public:
    explicit DictationListAccessible(DictationList* list);
    ~DictationListAccessible() override;

    // Makes this the interface of every DictationList; once per process.
    static void install();

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    // The object of a model row (made if need be), or null for a row that does not exist.
    QAccessibleInterface* rowInterface(int row) const;
    // How many row objects exist now.
    int rowObjects() const { return int(m_rows.size()); }
    // Row objects kept besides those of the rows on screen and the current row.
    static constexpr int kKept = 32;

private:
    DictationList* list() const;
    QString keyOf(int row) const;
    // Drops the oldest row objects beyond kKept, never those of rows on screen or current.
    void prune() const;

    mutable QHash<QString, QAccessible::Id> m_rows;
    mutable QList<QString> m_recent;  // keys of m_rows, the last asked for at the end
};
