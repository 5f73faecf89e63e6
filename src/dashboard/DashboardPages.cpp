#include "dashboard/DashboardPages.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "dashboard/DashboardStyle.h"
#include "dashboard/DictationListPage.h"
#include "dashboard/DictionaryPage.h"
#include "settings/SettingsForm.h"

namespace {

// The settings form, independent of the settings window's, scrolling when taller than the page.
QWidget* settingsPage(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(new SettingsForm);
    return scroll;
}

}  // namespace

QWidget* DashboardPages::make(DashboardSection section, const DashboardContext& context,
                              QWidget* parent) {
    switch (section) {
        case DashboardSection::dictation:
            return new DictationListPage(*context.store, context.clipboard, parent);
        case DashboardSection::insights:
            return new SectionTitlePage(section, parent);
        case DashboardSection::dictionary:
            return new DictionaryPage(parent);
        case DashboardSection::labs:
            return new SectionTitlePage(section, parent);
        case DashboardSection::settings:
            return settingsPage(parent);
    }
    return new SectionTitlePage(section, parent);
}

SectionTitlePage::SectionTitlePage(DashboardSection section, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* title = new QLabel(DashboardSections::title(section), this);
    title->setFont(DashboardStyle::font(26, QFont::DemiBold));
    layout->addWidget(title);
    layout->addStretch(1);
}
