#include "app/tray/MenuView.h"

#include <QTextBoundaryFinder>
#include <charconv>

#include "account/AccountStatus.h"
#include "account/labs/LabsAnswerMode.h"
#include "engine/core/HotkeySpec.h"
#include "engine/core/Prefs.h"
#include "engine/core/PrefsKey.h"
#include "engine/core/Settings.h"
#include "engine/core/SpokenLanguage.h"
#include "engine/dictation/TarvelController.h"
#include "engine/history/HistoryStore.h"

namespace {

MenuView::Row text(const QString& title) {
    MenuView::Row row;
    row.kind = MenuView::Kind::text;
    row.title = title;
    row.enabled = false;
    return row;
}

MenuView::Row separator() {
    MenuView::Row row;
    row.kind = MenuView::Kind::separator;
    return row;
}

MenuView::Row button(const QString& title, MenuView::Action action, QString shortcut = {}) {
    MenuView::Row row;
    row.kind = MenuView::Kind::button;
    row.title = title;
    row.action = action;
    row.shortcut = std::move(shortcut);
    return row;
}

QString stateTitle(TarvelState state) {
    switch (state) {
        case TarvelState::recording:
            return QStringLiteral("● Listening…");
        case TarvelState::processing:
            return QStringLiteral("Transcribing…");
        case TarvelState::idle:
            break;
    }
    return QStringLiteral("Dovrane Tarvel: ready");
}

}  // namespace

QString MenuView::Row::menuTitle() const {
    QString escaped = title;
    // A tab would move the rest of the text into the item's shortcut column.
    escaped.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

MenuView::MenuView(std::function<Inputs()> inputs, QObject* parent)
    : QObject(parent), m_inputs(std::move(inputs)) {}

MenuView::MenuView(const Sources& sources, QObject* parent)
    : MenuView([sources] { return inputsOf(sources); }, parent) {
    follow(sources);
}

MenuView::Inputs MenuView::inputsOf(const Sources& sources) {
    const TarvelController* controller = sources.controller;
    Inputs in;
    in.state = controller->state();
    in.lastTranscript = controller->lastTranscript();
    in.history = controller->history();
    in.hotkeyActive = controller->hotkeyActive();
    in.lastError = controller->lastError();
    const QList<Dictation>& records = sources.history->records();
    in.historyEmpty = records.isEmpty();
    if (!records.isEmpty()) {
        in.newestTranscribeMs = records.first().transcribeMs;
        in.newestCleanupMs = records.first().cleanupMs;
    }
    in.signedIn = sources.account->signedIn();
    in.email = sources.account->email();
    if (const auto seconds = sources.account->remainingSeconds()) {
        in.remainingSeconds = *seconds;
    }
    in.answerModeEnabled = sources.answerMode->enabled();
    const Settings& s = *sources.settings;
    const QVariant language = s.value(PrefsKey::language);
    in.language = language.isValid() ? language.toString() : QString();
    const QVariant provider = s.value(PrefsKey::provider);
    in.providerRaw = provider.isValid() ? provider.toString() : QStringLiteral("dovraneTarvel");
    in.hotkeyJSON = Prefs::hotkeyJson(s);
    return in;
}

// Every signal of a source that inputsOf() reads.
void MenuView::follow(const Sources& sources) {
    TarvelController* controller = sources.controller;
    connect(controller, &TarvelController::stateChanged, this, &MenuView::invalidate);
    connect(controller, &TarvelController::lastTranscriptChanged, this, &MenuView::invalidate);
    connect(controller, &TarvelController::historyChanged, this, &MenuView::invalidate);
    connect(controller, &TarvelController::hotkeyActiveChanged, this, &MenuView::invalidate);
    connect(controller, &TarvelController::lastErrorChanged, this, &MenuView::invalidate);
    connect(sources.history, &HistoryStore::recordsChanged, this, &MenuView::invalidate);
    connect(sources.account, &AccountStatus::signedInChanged, this, &MenuView::invalidate);
    connect(sources.account, &AccountStatus::emailChanged, this, &MenuView::invalidate);
    connect(sources.account, &AccountStatus::remainingSecondsChanged, this, &MenuView::invalidate);
    connect(sources.answerMode, &LabsAnswerMode::enabledChanged, this, &MenuView::invalidate);
    connect(sources.settings, &Settings::changed, this, [this](const QString& key) {
        if (key == PrefsKey::language || key == PrefsKey::provider || key == PrefsKey::hotkeySpec) {
            invalidate();
        }
    });
}

void MenuView::invalidate() {
    if (m_announcing) {
        return;
    }
    m_announcing = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_announcing = false;
            emit rowsChanged();
        },
        Qt::QueuedConnection);
}

QList<MenuView::Row> MenuView::rows() const {
    return rows(m_inputs());
}

bool MenuView::hostedChosen(const QString& providerRaw) {
    return providerRaw != QLatin1String("groq") && providerRaw != QLatin1String("openai");
}

bool MenuView::labsAnswerModeOn(const Inputs& inputs) {
    return hostedChosen(inputs.providerRaw) && inputs.answerModeEnabled;
}

QString MenuView::truncated(const QString& text, int max, int keep) {
    // Only the head is looked at: a transcript or a server's message may be a megabyte. A
    // user-perceived character is rarely over a few code units.
    const QString head = text.left(qsizetype(max + 1) * 16);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head);
    int count = 0;
    qsizetype keepEnd = 0;
    while (finder.toNextBoundary() != -1) {
        ++count;
        if (count == keep) {
            keepEnd = finder.position();
        }
        if (count > max) {
            return text.left(keepEnd) + QStringLiteral("…");
        }
    }
    return head.size() < text.size() ? head + QStringLiteral("…") : text;
}

std::optional<QString> MenuView::accountEmail(const Inputs& inputs) {
    if (!hostedChosen(inputs.providerRaw) || !inputs.signedIn || !inputs.email ||
        inputs.email->isEmpty()) {
        return std::nullopt;
    }
    return truncated(*inputs.email, kEmailLength, kEmailLength - 1);
}

std::optional<QString> MenuView::minutesLeft(const Inputs& inputs) {
    if (!hostedChosen(inputs.providerRaw) || !inputs.remainingSeconds) {
        return std::nullopt;
    }
    return AccountStatus::minutesText(*inputs.remainingSeconds) + QStringLiteral(" left today");
}

std::optional<QString> MenuView::lastTime(const Inputs& inputs) {
    if (inputs.historyEmpty || !inputs.newestTranscribeMs) {
        return std::nullopt;
    }
    const double seconds =
        double(*inputs.newestTranscribeMs + inputs.newestCleanupMs.value_or(0)) / 1000.0;
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 1);
    return QString::fromLatin1(buffer, result.ptr - buffer) + QStringLiteral(" s");
}

QList<MenuView::Row> MenuView::rows(const Inputs& in) {
    QList<Row> rows;
    rows.append(button(QStringLiteral("Open Dovrane Tarvel"), Action::openDashboard));
    rows.append(separator());
    rows.append(text(stateTitle(in.state)));
    if (labsAnswerModeOn(in)) {
        rows.append(text(QStringLiteral("Answer mode on")));
    }
    if (const auto email = accountEmail(in)) {
        rows.append(text(*email));
    }
    if (const auto minutes = minutesLeft(in)) {
        rows.append(text(*minutes));
    }
    rows.append(text(SpokenLanguage::nameFor(in.language)));
    const HotkeySpec spec = HotkeySpec::decode(in.hotkeyJSON);
    rows.append(text(spec.displayString() + QStringLiteral(" to start / stop")));
    if (const auto time = lastTime(in)) {
        rows.append(text(QStringLiteral("Last dictation: ") + *time));
    }
    if (!in.hotkeyActive) {
        rows.append(
            text(QStringLiteral("⚠️ Hotkey inactive: another program holds the shortcut")));
    }
    rows.append(separator());

    Row toggle = button(in.state == TarvelState::recording ? QStringLiteral("Stop & Transcribe")
                                                           : QStringLiteral("Start Dictation"),
                        Action::toggleDictation);
    toggle.enabled = in.state != TarvelState::processing;
    rows.append(toggle);
    if (!in.lastTranscript.isEmpty()) {
        rows.append(button(QStringLiteral("Copy Last Transcript"), Action::copyLastTranscript));
    }
    if (!in.history.isEmpty()) {
        Row history;
        history.kind = Kind::submenu;
        history.title = QStringLiteral("History");
        for (int i = 0; i < in.history.size() && i < kHistoryItems; ++i) {
            Row entry = button(truncated(in.history[i], kHistoryTitleLength, kHistoryTitleLength),
                               Action::copyHistoryEntry);
            entry.index = i;
            history.children.append(entry);
        }
        rows.append(history);
    }
    if (in.lastError) {
        rows.append(separator());
        rows.append(text(QStringLiteral("⚠️ ") +
                         truncated(*in.lastError, kErrorLength, kErrorLength - 1)));
    }
    rows.append(separator());
    rows.append(
        button(QStringLiteral("Settings…"), Action::openSettings, QStringLiteral("Ctrl+,")));
    rows.append(
        button(QStringLiteral("Quit Dovrane Tarvel"), Action::quit, QStringLiteral("Ctrl+Q")));
    return rows;
}
