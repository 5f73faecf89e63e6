#pragma once

#include <QWidget>

#include "dashboard/DashboardSection.h"

class ClipboardService;
class HistoryStore;
class LabsAnswerMode;
class LabsSession;
class Settings;
class TarvelController;
class TextInserterPort;

// What the dashboard's pages are built over.
struct DashboardContext {
    HistoryStore* store = nullptr;
    Settings* settings = nullptr;
    ClipboardService* clipboard = nullptr;
    // The Labs page's; without all four it shows only its title.
    LabsSession* labs = nullptr;
    LabsAnswerMode* answerMode = nullptr;
    TarvelController* controller = nullptr;
    TextInserterPort* inserter = nullptr;
};

// Builds the page of a section, afresh each time the section is chosen. The settings page is a
// settings form of its own over the services installed with SettingsForm::install().
namespace DashboardPages {

QWidget* make(DashboardSection section, const DashboardContext& context, QWidget* parent);

}  // namespace DashboardPages

// A page that shows only its section's title, for a page whose services are not there.
class SectionTitlePage : public QWidget {
    Q_OBJECT
public:
    explicit SectionTitlePage(DashboardSection section, QWidget* parent = nullptr);
};
