#include "dashboard/SegmentedPicker.h"

#include <QHBoxLayout>
#include <QPushButton>

SegmentedPicker::SegmentedPicker(const QString& title, QWidget* parent) : QWidget(parent) {
    setAccessibleName(title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group.setExclusive(true);
    // Acting on toggled: AT-SPI's "Toggle" of a checkable button does not emit clicked.
    connect(&m_group, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on && !m_updating) {
            emit picked(id);
        }
    });
}

void SegmentedPicker::setSegments(const QStringList& titles) {
    if (titles == m_titles) {
        return;
    }
    m_updating = true;
    const int checked = current();
    for (QAbstractButton* old : m_group.buttons()) {
        m_group.removeButton(old);
        delete old;
    }
    m_titles = titles;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        auto* segment = new QPushButton(titles[i]);
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        m_group.addButton(segment, int(i));
        layout()->addWidget(segment);
    }
    if (checked >= 0 && checked < titles.size()) {
        m_group.button(checked)->setChecked(true);
    }
    m_updating = false;
}

void SegmentedPicker::setCurrent(int index) {
    if (index == current()) {
        return;
    }
    m_updating = true;
    if (QAbstractButton* segment = m_group.button(index)) {
        segment->setChecked(true);
    }
    m_updating = false;
}

int SegmentedPicker::current() const {
    return m_group.checkedId();
}

QAbstractButton* SegmentedPicker::button(int index) const {
    return m_group.button(index);
}
