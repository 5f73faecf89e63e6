#pragma once

#include <QButtonGroup>
#include <QList>
#include <QStringList>
#include <QWidget>

class QAbstractButton;

// A row of exclusive, checkable buttons (a segmented picker). picked() reports the user's
// choice only: setting the choice or the segments from the model stays silent.
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    // The title is the accessible name; the picker shows no label of its own.
    explicit SegmentedPicker(const QString& title, QWidget* parent = nullptr);

    // Rebuilds the buttons only when the titles differ.
    void setSegments(const QStringList& titles);
    QStringList segments() const { return m_titles; }
    void setCurrent(int index);
    int current() const;
    QAbstractButton* button(int index) const;

signals:
    void picked(int index);

private:
    QButtonGroup m_group;
    QStringList m_titles;
    bool m_updating = false;
};
