#include "account/labs/LabsSession.h"

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QPointer>
#include <QUuid>
#include <functional>

#include "account/AccountError.h"
#include "account/labs/LabsClient.h"
#include "engine/core/Prefs.h"
#include "engine/core/Provider.h"
#include "engine/core/Settings.h"
#include "engine/core/TarvelError.h"

namespace {

QString messageOf(const std::exception& error) {
    if (const auto* account = dynamic_cast<const AccountError*>(&error)) {
        return account->message();
    }
    return errorMessage(error);
}

// Fire-and-forget bodies take their inputs by value and reach the session only through the
// guarded pointer, so a session that goes away mid-request is simply left alone.
QCoro::Task<> loadProvidersTask(QPointer<LabsSession> session, quint64 query,
                                std::function<bool(quint64)> isCurrent) {
    try {
        const LabsProviders offered = co_await LabsClient::providers();
        if (!session || !isCurrent(query)) {
            co_return;
        }
        QList<LabsProvider> available;
        if (offered.claude) {
            available.append(LabsProvider::claude);
        }
        if (offered.chatgpt) {
            available.append(LabsProvider::chatgpt);
        }
        session->setLoadingProviders(false);
        session->setAvailableProviders(available);
        if (available.isEmpty()) {
            session->setProvidersError(
                QStringLiteral("Labs is not offered on this server right now."));
        }
    } catch (const std::exception& error) {
        if (!session || !isCurrent(query)) {
            co_return;
        }
        session->setLoadingProviders(false);
        session->setAvailableProviders({});
        session->setProvidersError(messageOf(error));
    }
}

QCoro::Task<> askTask(QPointer<LabsSession> session, LabsProvider provider, LabsMode mode,
                      QString prompt, QString context) {
    // The optionals are made by statements of their own, not by ?: in the co_await below: g++ 12
    // destroys a ?: temporary of a co_await full-expression twice (CONTRIBUTING.md).
    const QString setting = Settings::shared().string(PrefsKey::language);
    std::optional<QString> language;
    if (!setting.isEmpty()) {
        language = setting;
    }
    std::optional<QString> givenContext;
    if (!context.isEmpty()) {
        givenContext = context;
    }
    try {
        const LabsAnswer answer =
            co_await LabsClient::answer(prompt, provider, mode, language, givenContext);
        if (!session) {
            co_return;
        }
        session->setBusy(false);
        session->setAnswer(answer);
        QList<LabsHistoryItem> history = session->history();
        history.prepend(LabsHistoryItem{QUuid::createUuid(), QDateTime::currentDateTimeUtc(),
                                        provider, mode, prompt, answer.text});
        if (history.size() > LabsSession::kHistoryLimit) {
            history.resize(LabsSession::kHistoryLimit);
        }
        session->setHistory(history);
    } catch (const std::exception& error) {
        if (!session) {
            co_return;
        }
        session->setBusy(false);
        session->setError(messageOf(error));
    }
}

}  // namespace

LabsSession::LabsSession(QObject* parent) : QObject(parent) {}

LabsSession& LabsSession::shared() {
    static LabsSession* instance = new LabsSession();
    return *instance;
}

void LabsSession::setPrompt(const QString& prompt) {
    if (prompt == m_prompt) {
        return;
    }
    m_prompt = prompt;
    emit promptChanged();
    emit canAskChanged();
}

void LabsSession::setContext(const QString& context) {
    if (context == m_context) {
        return;
    }
    m_context = context;
    emit contextChanged();
}

void LabsSession::setMode(LabsMode mode) {
    if (mode == m_mode) {
        return;
    }
    m_mode = mode;
    emit modeChanged();
}

void LabsSession::setAvailableProviders(const QList<LabsProvider>& providers) {
    if (providers == m_availableProviders) {
        return;
    }
    m_availableProviders = providers;
    emit availableProvidersChanged();
    emit canAskChanged();
}

void LabsSession::setLoadingProviders(bool loading) {
    if (loading == m_loadingProviders) {
        return;
    }
    m_loadingProviders = loading;
    emit loadingProvidersChanged();
}

void LabsSession::setProvidersError(const std::optional<QString>& error) {
    if (error == m_providersError) {
        return;
    }
    m_providersError = error;
    emit providersErrorChanged();
}

void LabsSession::setBusy(bool busy) {
    if (busy == m_busy) {
        return;
    }
    m_busy = busy;
    emit busyChanged();
    emit canAskChanged();
}

void LabsSession::setAnswer(const std::optional<LabsAnswer>& answer) {
    m_answer = answer;
    emit answerChanged();
}

void LabsSession::setError(const std::optional<QString>& error) {
    if (error == m_error) {
        return;
    }
    m_error = error;
    emit errorChanged();
}

void LabsSession::setHistory(const QList<LabsHistoryItem>& history) {
    m_history = history;
    emit historyChanged();
}

bool LabsSession::canAsk() const {
    return !m_busy && !m_availableProviders.isEmpty() && !m_prompt.trimmed().isEmpty();
}

void LabsSession::loadProviders() {
    const quint64 query = ++m_providerQuery;
    setLoadingProviders(true);
    setProvidersError(std::nullopt);
    QPointer<LabsSession> self(this);
    loadProvidersTask(self, query,
                      [self](quint64 started) { return self && self->m_providerQuery == started; });
}

LabsProvider LabsSession::selectedProvider() const {
    const std::optional<LabsProvider> stored =
        labsProviderFromRaw(Settings::shared().string(PrefsKey::labsProvider));
    if (m_availableProviders.isEmpty()) {
        return stored.value_or(LabsProvider::claude);
    }
    if (stored && m_availableProviders.contains(*stored)) {
        return *stored;
    }
    return m_availableProviders.first();
}

void LabsSession::loadProvidersIfNeeded() {
    if (didLoadProviders && (m_loadingProviders || !m_availableProviders.isEmpty())) {
        return;
    }
    didLoadProviders = true;
    loadProviders();
}

void LabsSession::accountSignedIn() {
    if (!didLoadProviders) {
        return;  // the page's first showing asks anyway
    }
    if (Prefs::provider() == Provider::dovraneTarvel) {
        loadProviders();
    } else {
        didLoadProviders = false;
    }
}

void LabsSession::ask(LabsProvider provider) {
    if (!canAsk()) {
        return;
    }
    const LabsMode mode = m_mode;
    const QString prompt = m_prompt;
    const QString context = m_context.trimmed();
    setBusy(true);
    setError(std::nullopt);
    askTask(QPointer<LabsSession>(this), provider, mode, prompt, context);
}
