#include "dashboard/DashboardPages.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "dashboard/DashboardNavigation.h"
#include "dashboard/DashboardStyle.h"
#include "dashboard/DashboardWindowController.h"
#include "dashboard/DictationListPage.h"
#include "dashboard/DictionaryPage.h"
#include "dashboard/InsightsPage.h"
#include "dashboard/InsightsView.h"
#include "dashboard/LabsPage.h"
#include "dashboard/LabsView.h"
#include "dashboard/StatsCardWidget.h"
#include "engine/history/HistoryStore.h"
#include "engine/paste/ClipboardService.h"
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

// The history page, with the strip of three figures under its greeting.
QWidget* historyPage(const DashboardContext& context, QWidget* parent) {
    auto* page =
        new DictationListPage(*context.store, *context.settings, context.clipboard, parent);
    HistoryStore* store = context.store;
    auto* stats = new StatsCardWidget(store->stats());
    page->statsSlot()->addWidget(stats);
    QObject::connect(store, &HistoryStore::statsChanged, stats,
                     [stats, store] { stats->setStats(store->stats()); });
    return page;
}

QWidget* labsPage(const DashboardContext& context, QWidget* parent) {
    if (!context.settings || !context.labs || !context.answerMode || !context.controller ||
        !context.inserter) {
        return new SectionTitlePage(DashboardSection::labs, parent);
    }
    LabsView::Dependencies deps;
    deps.settings = context.settings;
    deps.session = context.labs;
    deps.answerMode = context.answerMode;
    deps.controller = context.controller;
    deps.inserter = context.inserter;
    if (ClipboardService* clipboard = context.clipboard) {
        deps.copyText = [clipboard](const QString& text) { clipboard->setText(text); };
    }
    deps.openSettings = [] {
        DashboardNavigation::shared().setSection(DashboardSection::settings);
        if (DashboardWindowController* dashboard = DashboardWindowController::shared()) {
            dashboard->show();
        }
    };
    return new LabsPage(new LabsView(std::move(deps)), parent);
}

}  // namespace

QWidget* DashboardPages::make(DashboardSection section, const DashboardContext& context,
                              QWidget* parent) {
    switch (section) {
        case DashboardSection::dictation:
            return historyPage(context, parent);
        case DashboardSection::insights:
            return new InsightsPage(new InsightsView(*context.store, *context.settings), parent);
        case DashboardSection::dictionary:
            return new DictionaryPage(*context.settings, parent);
        case DashboardSection::labs:
            return labsPage(context, parent);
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
