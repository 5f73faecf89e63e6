#include "dashboard/LabsView.h"

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <exception>

#include "account/labs/LabsAnswerMode.h"
#include "account/labs/LabsSession.h"
#include "engine/core/Prefs.h"
#include "engine/core/Provider.h"
#include "engine/core/Settings.h"
#include "engine/core/Text.h"
#include "engine/dictation/TarvelController.h"
#include "engine/dictation/ports/TextInserterPort.h"

const QString LabsView::kPasteNote = QStringLiteral(
    "Dovrane Tarvel cannot bring the app you were in back to the front from here, so this also "
    "copies the answer: switch to it and press Ctrl+V if the paste does not land there.");

namespace {

// Its own task, so the page may go away while the paste runs; its result is not used.
QCoro::Task<> paste(TextInserterPort* inserter, QString text) {
    try {
        auto task = inserter->insert(text);
        co_await task;
    } catch (...) {
        // insert() never throws; nothing to report should it.
    }
}

}  // namespace

LabsView::LabsView(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)) {
    Q_ASSERT(m_deps.session && m_deps.controller && m_deps.answerMode && m_deps.inserter);
    LabsSession* s = m_deps.session;
    for (auto signal :
         {&LabsSession::promptChanged, &LabsSession::contextChanged, &LabsSession::modeChanged,
          &LabsSession::availableProvidersChanged, &LabsSession::loadingProvidersChanged,
          &LabsSession::providersErrorChanged, &LabsSession::busyChanged,
          &LabsSession::answerChanged, &LabsSession::errorChanged, &LabsSession::historyChanged}) {
        connect(s, signal, this, &LabsView::changed);
    }
    connect(m_deps.controller, &TarvelController::stateChanged, this, &LabsView::changed);
    connect(m_deps.answerMode, &LabsAnswerMode::enabledChanged, this, &LabsView::changed);
    connect(m_deps.settings, &Settings::changed, this, [this](const QString& key) {
        if (key == PrefsKey::provider) {
            // The panel replacing the banner on screen is the page coming on screen for it.
            queryProvidersIfShown();
            emit changed();
        } else if (key == PrefsKey::labsProvider) {
            emit changed();
        }
    });
}

void LabsView::pageShown() {
    m_onScreen = true;
    queryProvidersIfShown();
}

void LabsView::pageHidden() {
    m_onScreen = false;
}

void LabsView::queryProvidersIfShown() {
    if (m_onScreen && !ownKeyBackEnd()) {
        m_deps.session->loadProvidersIfNeeded();
    }
}

bool LabsView::ownKeyBackEnd() const {
    return Prefs::provider(*m_deps.settings) != Provider::dovraneTarvel;
}

std::optional<QString> LabsView::headerCaption() const {
    if (ownKeyBackEnd()) {
        return std::nullopt;
    }
    return QStringLiteral(
        "Ask Claude or ChatGPT. Uses 30 seconds of your daily minutes per answer.");
}

void LabsView::openSettings() {
    if (m_deps.openSettings) {
        m_deps.openSettings();
    }
}

LabsView::ProviderItem LabsView::providerItem() const {
    const LabsSession& s = *m_deps.session;
    // Before the first query has run there is nothing to report yet, so it reads as loading.
    if (s.loadingProviders() || !s.didLoadProviders) {
        return ProviderItem::loading;
    }
    return s.availableProviders().isEmpty() ? ProviderItem::message : ProviderItem::picker;
}

QString LabsView::providerMessage() const {
    return m_deps.session->providersError().value_or(
        QStringLiteral("Labs is not offered on this server right now."));
}

QList<LabsProvider> LabsView::offeredProviders() const {
    return m_deps.session->availableProviders();
}

LabsProvider LabsView::selectedProvider() const {
    return m_deps.session->selectedProvider();
}

LabsView::Binding<LabsProvider> LabsView::providerBinding() {
    Settings* settings = m_deps.settings;
    return {[this] { return selectedProvider(); },
            [settings](LabsProvider provider) {
                settings->setValue(PrefsKey::labsProvider, rawValue(provider));
            }};
}

LabsView::Binding<bool> LabsView::answerModeBinding() {
    LabsAnswerMode* mode = m_deps.answerMode;
    return {[mode] { return mode->enabled(); }, [mode](bool on) { mode->setEnabled(on); }};
}

bool LabsView::answerModeToggleEnabled() const {
    return m_deps.answerMode->enabled() || !m_deps.session->availableProviders().isEmpty();
}

QString LabsView::answerModeText() const {
    return QStringLiteral("While this is on, an ordinary dictation is answered by ") +
           displayName(selectedProvider()) +
           QStringLiteral(
               " and the answer is pasted instead of the transcript. Turns itself off "
               "after 30 minutes.");
}

LabsMode LabsView::mode() const {
    return m_deps.session->mode();
}

void LabsView::setMode(LabsMode mode) {
    m_deps.session->setMode(mode);
}

QString LabsView::modeDescription(LabsMode mode) {
    switch (mode) {
        case LabsMode::answer:
            return QStringLiteral("Ask a question and get a plain answer.");
        case LabsMode::reply:
            return QStringLiteral("Draft a reply to a message you paste in below.");
        case LabsMode::rewrite:
            return QStringLiteral("Rewrite text you paste in below, the way you ask.");
    }
    return {};
}

QString LabsView::promptTitle(LabsMode mode) {
    switch (mode) {
        case LabsMode::answer:
            return QStringLiteral("Your question");
        case LabsMode::reply:
            return QStringLiteral("How to reply");
        case LabsMode::rewrite:
            return QStringLiteral("How to rewrite it");
    }
    return {};
}

std::optional<QString> LabsView::contextTitle(LabsMode mode) {
    switch (mode) {
        case LabsMode::answer:
            return std::nullopt;
        case LabsMode::reply:
            return QStringLiteral("Paste the message you are replying to");
        case LabsMode::rewrite:
            return QStringLiteral("Paste the text to rewrite");
    }
    return std::nullopt;
}

QString LabsView::prompt() const {
    return m_deps.session->prompt();
}

void LabsView::setPrompt(const QString& prompt) {
    m_deps.session->setPrompt(prompt);
}

QString LabsView::context() const {
    return m_deps.session->context();
}

void LabsView::setContext(const QString& context) {
    m_deps.session->setContext(context);
}

qsizetype LabsView::characterCount(const QString& text) {
    return Text::graphemeCount(text);
}

QString LabsView::counter(const QString& text, int limit) {
    return QString::number(characterCount(text)) + QLatin1Char('/') + QString::number(limit);
}

QString LabsView::promptCounter() const {
    return counter(prompt(), kPromptLimit);
}

QString LabsView::contextCounter() const {
    return counter(context(), kContextLimit);
}

bool LabsView::canAsk() const {
    return m_deps.session->canAsk();
}

bool LabsView::busy() const {
    return m_deps.session->busy();
}

void LabsView::ask() {
    m_deps.session->ask(selectedProvider());
}

std::optional<QString> LabsView::error() const {
    return m_deps.session->error();
}

std::optional<LabsAnswer> LabsView::answer() const {
    return m_deps.session->answer();
}

QString LabsView::capitalized(const QString& text) {
    // Each word's first letter in upper (title) case, its other letters in lower case; words are
    // runs of letters, digits and marks.
    QString out;
    out.reserve(text.size());
    bool inWord = false;
    const QList<uint> codePoints = text.toUcs4();
    for (const uint c : codePoints) {
        const bool wordChar = QChar::isLetterOrNumber(c) || QChar::isMark(c);
        const char32_t mapped = !wordChar ? c : inWord ? QChar::toLower(c) : QChar::toTitleCase(c);
        out += QString::fromUcs4(&mapped, 1);
        inWord = wordChar;
    }
    return out;
}

QString LabsView::providerName(const QString& provider) {
    if (const std::optional<LabsProvider> known = labsProviderFromRaw(provider)) {
        return displayName(*known);
    }
    return capitalized(provider);
}

QString LabsView::answerLine(const LabsAnswer& answer) {
    return providerName(answer.provider) + QStringLiteral(" \u00B7 ") + answer.model;
}

void LabsView::copyAnswer() {
    const std::optional<LabsAnswer> shown = answer();
    if (shown && m_deps.copyText) {
        m_deps.copyText(shown->text);
    }
}

void LabsView::pasteAnswerIntoLastApp() {
    const std::optional<LabsAnswer> shown = answer();
    if (!shown) {
        return;
    }
    // On the clipboard first: the paste's snapshot then holds the answer, which so stays there
    // whether or not the clipboard is restored.
    if (m_deps.copyText) {
        m_deps.copyText(shown->text);
    }
    auto task = paste(m_deps.inserter, shown->text);
    Q_UNUSED(task);
}

LabsView::DictateButton LabsView::dictateButton() const {
    const TarvelState state = m_deps.controller->state();
    if (state == TarvelState::recording) {
        return {QStringLiteral("Stop dictating"), QStringLiteral("stop.circle.fill"), true};
    }
    return {QStringLiteral("Dictate prompt"), QStringLiteral("mic.fill"),
            state != TarvelState::processing};
}

void LabsView::pressDictateButton() {
    TarvelController* controller = m_deps.controller;
    switch (controller->state()) {
        case TarvelState::recording:
            controller->finishRecording(false);
            break;
        case TarvelState::idle: {
            // The callback may come long after this page has gone: it reaches the session only.
            QPointer<LabsSession> session(m_deps.session);
            controller->captureNextTranscript([session](const QString& text) {
                if (session) {
                    session->setPrompt(text);
                }
            });
            break;
        }
        case TarvelState::processing:
            break;
    }
}

QList<LabsView::RecentItem> LabsView::recent() const {
    QList<RecentItem> items;
    for (const LabsHistoryItem& item : m_deps.session->history()) {
        items.append(
            {displayName(item.provider) + QStringLiteral(" \u00B7 ") + displayName(item.mode),
             item.text});
    }
    return items;
}
