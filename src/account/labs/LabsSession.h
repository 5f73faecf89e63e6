#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "account/labs/LabsAnswer.h"
#include "account/labs/LabsHistoryItem.h"
#include "engine/core/LabsMode.h"
#include "engine/core/LabsProvider.h"

// The model behind the Labs page: prompt, context and mode, the providers the service offers,
// the running request, the last answer and the five most recent ones (in memory only).
class LabsSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString prompt READ prompt WRITE setPrompt NOTIFY promptChanged)
    Q_PROPERTY(QString context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(bool loadingProviders READ loadingProviders NOTIFY loadingProvidersChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    static constexpr int kHistoryLimit = 5;

    explicit LabsSession(QObject* parent = nullptr);

    // The process-wide instance, created on first use.
    static LabsSession& shared();

    const QString& prompt() const { return m_prompt; }
    const QString& context() const { return m_context; }
    LabsMode mode() const { return m_mode; }
    const QList<LabsProvider>& availableProviders() const { return m_availableProviders; }
    bool loadingProviders() const { return m_loadingProviders; }
    const std::optional<QString>& providersError() const { return m_providersError; }
    bool busy() const { return m_busy; }
    const std::optional<LabsAnswer>& answer() const { return m_answer; }
    const std::optional<QString>& error() const { return m_error; }
    const QList<LabsHistoryItem>& history() const { return m_history; }

    // Views bind to every property.
    void setPrompt(const QString& prompt);
    void setContext(const QString& context);
    void setMode(LabsMode mode);
    void setAvailableProviders(const QList<LabsProvider>& providers);
    void setLoadingProviders(bool loading);
    void setProvidersError(const std::optional<QString>& error);
    void setBusy(bool busy);
    void setAnswer(const std::optional<LabsAnswer>& answer);
    void setError(const std::optional<QString>& error);
    void setHistory(const QList<LabsHistoryItem>& history);

    // No request running, a provider offered and a prompt that is not blank.
    bool canAsk() const;
    // Asks the given provider with the mode, prompt and context as they are now.
    void ask(LabsProvider provider);
    // Asks the service which providers it offers; a query started later wins over an earlier one
    // still running.
    void loadProviders();

    // The provider the page shows and the answer mode asks: the one stored under "labsProvider"
    // while it is offered, else the first offered one. Before any is offered, the stored one
    // ("claude" unless it says "chatgpt"), so the page names what the answer mode will ask.
    LabsProvider selectedProvider() const;

    // For the page coming on screen with the hosted service chosen: queries unless a query is
    // running or the last one offered a provider.
    void loadProvidersIfNeeded();
    // A new session may be offered other providers, and a query that failed for want of a session
    // should not stick: queries again once the page has asked before (at once while the hosted
    // service is chosen, else the next time the page comes on screen).
    void accountSignedIn();

    // Set when the page starts its first provider query.
    bool didLoadProviders = false;

signals:
    void promptChanged();
    void contextChanged();
    void modeChanged();
    void availableProvidersChanged();
    void loadingProvidersChanged();
    void providersErrorChanged();
    void busyChanged();
    void answerChanged();
    void errorChanged();
    void historyChanged();
    void canAskChanged();

private:
    QString m_prompt;
    QString m_context;
    LabsMode m_mode = LabsMode::answer;
    QList<LabsProvider> m_availableProviders;
    bool m_loadingProviders = false;
    std::optional<QString> m_providersError;
    bool m_busy = false;
    std::optional<LabsAnswer> m_answer;
    std::optional<QString> m_error;
    QList<LabsHistoryItem> m_history;
    quint64 m_providerQuery = 0;
};
