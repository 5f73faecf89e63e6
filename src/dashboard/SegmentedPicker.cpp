#include "dashboard/SegmentedPicker.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "dashboard/DashboardStyle.h"

namespace {

// One control: the segments share one rounded border with hairlines between them, and the
// chosen one is filled with the accent colour.
QString segmentStyle(const QPalette& palette) {
    const QString border = palette.color(QPalette::Mid).name();
    return QStringLiteral(
               "QPushButton { border: 1px solid %1; border-left: none; border-radius: 0;"
               " background: %2; color: %3; padding: 3px 14px; margin: 0; }"
               "QPushButton[segment=\"first\"] { border-left: 1px solid %1;"
               " border-top-left-radius: 6px; border-bottom-left-radius: 6px; }"
               "QPushButton[segment=\"last\"] {"
               " border-top-right-radius: 6px; border-bottom-right-radius: 6px; }"
               "QPushButton[segment=\"only\"] { border-left: 1px solid %1; border-radius: 6px; }"
               "QPushButton:pressed { background: %4; }"
               "QPushButton:checked { background: %5; color: %6; }"
               "QPushButton:focus { border-color: %5; }"
               "QPushButton:disabled { color: %7; }")
        .arg(border, palette.color(QPalette::Button).name(),
             palette.color(QPalette::ButtonText).name(), palette.color(QPalette::Midlight).name(),
             palette.color(QPalette::Highlight).name(),
             palette.color(QPalette::HighlightedText).name(),
             DashboardStyle::tertiary(palette).name(QColor::HexArgb));
}

}  // namespace

SegmentedPicker::SegmentedPicker(const QString& title, QWidget* parent) : QWidget(parent) {
    setAccessibleName(title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group.setExclusive(true);
    setStyleSheet(segmentStyle(palette()));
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
        const char* place = titles.size() == 1       ? "only"
                            : i == 0                 ? "first"
                            : i == titles.size() - 1 ? "last"
                                                     : "middle";
        segment->setProperty("segment", QString::fromLatin1(place));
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
