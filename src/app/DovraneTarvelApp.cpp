#include "app/DovraneTarvelApp.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <cstdlib>

#include "account/AccountSignIn.h"
#include "account/AccountStatus.h"
#include "account/SessionRejection.h"
#include "account/labs/LabsAnswerAdapter.h"
#include "account/labs/LabsAnswerMode.h"
#include "account/labs/LabsSession.h"
#include "app/AppDelegate.h"
#include "app/DesktopServices.h"
#include "app/SettingsOpener.h"
#include "app/tray/MenuView.h"
#include "app/tray/TrayMenu.h"
#include "dashboard/DashboardContent.h"
#include "dashboard/DashboardView.h"
#include "dashboard/DashboardWindowController.h"
#include "engine/core/HotkeySpec.h"
#include "engine/core/Keychain.h"
#include "engine/core/Prefs.h"
#include "engine/core/Settings.h"
#include "engine/dictation/TarvelController.h"
#include "engine/dictation/ports/MicrophoneAuthorization.h"
#include "engine/history/HistoryLog.h"
#include "engine/history/HistoryStore.h"
#include "engine/hotkey/HotkeyMonitor.h"
#include "engine/overlay/OverlayModel.h"
#include "engine/overlay/OverlayPanel.h"
#include "engine/recording/AudioRecorder.h"
#include "engine/transcription/Transcriber.h"
#include "engine/transcription/TranscriptionService.h"
#include "platform/audio/QtAudioInput.h"
#include "platform/audio/SoundServerMicrophone.h"
#include "platform/clock/SystemWallClock.h"
#include "platform/process/TerminationSignals.h"
#include "platform/secrets/LibsecretStore.h"
#include "platform/x11/X11KeyGrabs.h"
#include "platform/x11/X11LocalKeyEvents.h"
#include "platform/x11/X11WindowActivation.h"
#include "settings/HotkeyCaptureRow.h"
#include "settings/HotkeyRecorder.h"
#include "settings/SettingsAccountSection.h"
#include "settings/SettingsAccountSectionWidget.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsWindow.h"

namespace {

// The store whose last change must reach the disk however the process ends.
HistoryStore* g_history = nullptr;

// Qt ends the process with exit() when the X server goes away (the end of a session), past
// every destructor on the stack.
void flushHistoryAtExit() {
    if (g_history) {
        g_history->flush();
    }
}

}  // namespace

struct DovraneTarvelApp::Parts {
    HistoryStore history{HistoryStore::defaultFilePath()};
    AccountStatus account;
    OverlayModel overlayModel;
    OverlayPanel overlay{&overlayModel};
    AudioRecorder recorder{std::make_unique<QtAudioInput>()};
    HotkeyMonitor::Factory hotkeys{[] { return std::make_unique<X11KeyGrabs>(); }};
    TranscriptionService transcriber;
    LabsAnswerAdapter labs{LabsAnswerMode::shared(), LabsSession::shared()};
    DesktopServices desktop;
    TerminationSignals terminationSignals;
    X11LocalKeyEvents localKeys;
    X11WindowActivation windowActivation;
    std::unique_ptr<TarvelController> controller;
    std::unique_ptr<HotkeyRecorder> shortcutRecorder;
    std::unique_ptr<MenuView> menu;
    std::unique_ptr<TrayMenu> tray;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<DashboardWindowController> dashboard;
    // Made for each opening, deleted when closed.
    QPointer<SettingsWindow> settings;

    void showSettings();

    void perform(MenuView::Action action, int index);
};

void DovraneTarvelApp::Parts::showSettings() {
    if (!settings) {
        settings = new SettingsWindow;
    }
    settings->present();
}

void DovraneTarvelApp::Parts::perform(MenuView::Action action, int index) {
    switch (action) {
        case MenuView::Action::openDashboard:
            dashboard->show();
            break;
        case MenuView::Action::toggleDictation:
            controller->toggle();
            break;
        case MenuView::Action::copyLastTranscript:
            desktop.copyText(controller->lastTranscript());
            break;
        case MenuView::Action::copyHistoryEntry: {
            const QStringList entries = controller->history();
            if (index >= 0 && index < entries.size()) {
                desktop.copyText(entries[index]);
            }
            break;
        }
        case MenuView::Action::openSettings:
            SettingsOpener::open();
            break;
        case MenuView::Action::quit:
            // Not quit(), which gives up when a window keeps itself open on close (the
            // dashboard does).
            QCoreApplication::exit(0);
            break;
        case MenuView::Action::none:
            break;
    }
}

DovraneTarvelApp::DovraneTarvelApp() {
    // Before anything reads a setting: the migrations and the registered defaults. The history
    // log goes to syslog from the first load on.
    installHistoryLogSink();
    // The migrations read the keyring.
    static LibsecretStore secrets;
    Keychain::setStore(&secrets);
    Prefs::registerDefaults();
    LabsAnswerMode::makeShared(std::make_unique<SystemWallClock>());
    d = std::make_unique<Parts>();
    HistoryStore::setShared(&d->history);
    AccountStatus::setShared(&d->account);

    // Every way out writes the history's last change first: the menu's Quit and a termination
    // signal end the event loop; the session manager's request to save comes before it ends us.
    HistoryStore* history = &d->history;
    // exit(), not quit(): quit() first asks every window to close and gives up when one keeps
    // itself open, as the dashboard does, so a signal would be ignored while it is shown.
    connect(&d->terminationSignals, &TerminationSignals::received, qApp,
            [] { QCoreApplication::exit(0); });
    connect(qApp, &QCoreApplication::aboutToQuit, history, &HistoryStore::flush);
    connect(qGuiApp, &QGuiApplication::commitDataRequest, history, [history] { history->flush(); });
    g_history = history;
    static const bool atExitRegistered = std::atexit(flushHistoryAtExit) == 0;
    Q_UNUSED(atExitRegistered);

    wireController();
    wireForms();
    wireDashboard();
    wireTray();
    wireLaunch();
}

void DovraneTarvelApp::wireController() {
    TarvelController::Dependencies deps;
    deps.recorder = &d->recorder;
    deps.overlay = &d->overlay;
    deps.inserter = d->desktop.inserter();
    deps.transcriber = &d->transcriber;
    deps.labs = &d->labs;
    deps.microphone = d->desktop.microphone();
    deps.sounds = d->desktop.sounds();
    deps.hotkeys = &d->hotkeys;
    deps.history = &d->history;
    d->controller = std::make_unique<TarvelController>(deps, TarvelController::Timing{});
    TarvelController::setShared(d->controller.get());
    TarvelController* controller = d->controller.get();
    SessionRejection::setSignedOutReporter([controller] { controller->reportSignedOut(); });

    d->shortcutRecorder = std::make_unique<HotkeyRecorder>(*controller, d->localKeys);
    HotkeyRecorder::setShared(d->shortcutRecorder.get());
    connect(&d->account, &AccountStatus::signedInChanged, &LabsSession::shared(), [this] {
        if (d->account.signedIn()) {
            LabsSession::shared().accountSignedIn();
        }
    });
}

void DovraneTarvelApp::wireForms() {
    TarvelController* controller = d->controller.get();
    HotkeyRecorder* shortcutRecorder = d->shortcutRecorder.get();
    SettingsView::Services forms;
    forms.settings = &Settings::shared();
    forms.account = &d->account;
    forms.signIn = &AccountSignIn::shared();
    forms.trust = d->desktop.trust();
    forms.microphone = d->desktop.microphone();
    forms.shortcutGrabbed = [controller] { return controller->hotkeyActive(); };
    forms.watchPermissions = [this, controller](QObject* context, std::function<void()> changed) {
        connect(d->desktop.soundServerMicrophone(), &SoundServerMicrophone::availabilityChanged,
                context, changed);
        connect(controller, &TarvelController::hotkeyActiveChanged, context,
                [changed = std::move(changed)](bool) { changed(); });
    };
    forms.clipboard = d->desktop.clipboard();
    forms.updateHotkey = [controller](const HotkeySpec& spec) { controller->updateHotkey(spec); };
    forms.listModels = [](Provider provider) { return Transcriber::listModels(provider); };
    forms.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    forms.capture = shortcutRecorder;
    SettingsForm::Sections sections;
    sections.account = [](SettingsView& view) {
        return new SettingsAccountSectionWidget(std::make_unique<SettingsAccountSection>(
            *view.services().signIn, *view.services().account));
    };
    sections.captureRow = [shortcutRecorder](SettingsView&) {
        return new HotkeyCaptureRow(*shortcutRecorder);
    };
    SettingsForm::install(forms, sections);
    SettingsOpener::setShowSettings([this] { d->showSettings(); });
}

void DovraneTarvelApp::wireDashboard() {
    DashboardWindowController::Dependencies dashboard;
    // Closing the dashboard ends a shortcut capture running in its settings page.
    dashboard.cancelShortcutCapture = [] { HotkeyRecorder::shared().cancel(); };
    dashboard.activation = &d->windowActivation;
    dashboard.makeContent = [this] {
        auto* view = new DashboardView(Settings::shared());
        view->setShowDashboard([this] { d->dashboard->show(); });
        DashboardContext context;
        context.store = &d->history;
        context.settings = &Settings::shared();
        context.clipboard = d->desktop.clipboard();
        context.labs = &LabsSession::shared();
        context.answerMode = &LabsAnswerMode::shared();
        context.controller = d->controller.get();
        context.inserter = d->desktop.inserter();
        return new DashboardContent(view, context);
    };
    d->dashboard = std::make_unique<DashboardWindowController>(std::move(dashboard));
    DashboardWindowController::setShared(d->dashboard.get());
}

void DovraneTarvelApp::wireTray() {
    // The menu follows its inputs itself.
    MenuView::Sources sources;
    sources.controller = d->controller.get();
    sources.history = &d->history;
    sources.account = &d->account;
    sources.answerMode = &LabsAnswerMode::shared();
    sources.settings = &Settings::shared();
    d->menu = std::make_unique<MenuView>(sources);
    d->tray = std::make_unique<TrayMenu>(
        d->menu.get(), [this](MenuView::Action action, int index) { d->perform(action, index); });
    TrayMenu* tray = d->tray.get();
    connect(d->controller.get(), &TarvelController::stateChanged, tray,
            [tray](TarvelState state) { tray->setState(state); });
}

void DovraneTarvelApp::wireLaunch() {
    TarvelController* controller = d->controller.get();
    HotkeyRecorder* shortcutRecorder = d->shortcutRecorder.get();
    AppDelegate::Dependencies launch;
    launch.requestMicrophoneAccess = [this] { d->desktop.microphone()->requestAccess(); };
    launch.isTrusted = [this](bool prompt) { return d->desktop.isTrusted(prompt); };
    launch.startController = [controller] { controller->start(); };
    launch.hotkeyActive = [controller] { return controller->hotkeyActive(); };
    launch.hotkeyPermissionLost = [controller] { controller->hotkeyPermissionLost(); };
    launch.showDashboardOnLaunch = [] {
        return Settings::shared().boolean(PrefsKey::showDashboardOnLaunch);
    };
    launch.providerHasCredential = [] { return hasCredential(Prefs::provider()); };
    launch.showDashboard = [this] { d->dashboard->show(); };
    launch.cancelShortcutCapture = [shortcutRecorder] { shortcutRecorder->cancel(); };
    d->delegate = std::make_unique<AppDelegate>(launch);
    AppDelegate* delegate = d->delegate.get();
    connect(qApp, &QGuiApplication::applicationStateChanged, delegate,
            [delegate](Qt::ApplicationState state) {
                if (state == Qt::ApplicationInactive) {
                    delegate->applicationDidResignActive();
                }
            });
}

DovraneTarvelApp::~DovraneTarvelApp() {
    delete d->settings;
    SessionRejection::setSignedOutReporter({});
    SettingsOpener::setShowSettings({});
    DashboardWindowController::setShared(nullptr);
    HotkeyRecorder::setShared(nullptr);
    TarvelController::setShared(nullptr);
    AccountStatus::setShared(nullptr);
    HistoryStore::setShared(nullptr);
    g_history = nullptr;
}

void DovraneTarvelApp::launch() {
    d->tray->show();
    d->delegate->applicationDidFinishLaunching();
}
