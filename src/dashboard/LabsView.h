#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "account/labs/LabsAnswer.h"
#include "account/labs/LabsClient.h"
#include "engine/core/LabsMode.h"
#include "engine/core/LabsProvider.h"

class LabsAnswerMode;
class LabsSession;
class Settings;
class TarvelController;
class TextInserterPort;

// The Labs page's model over the shared Labs session, answer mode and dictation controller. It
// keeps nothing of its own: what the page shows is worked out from those and from the
// "provider" and "labsProvider" settings, and changed() says when any of them moved.
// LabsPage draws it.
class LabsView : public QObject {
    Q_OBJECT
public:
    // What the counters count against: as much as a request sends.
    static constexpr int kPromptLimit = LabsClient::kPromptLimit;
    static constexpr int kContextLimit = LabsClient::kContextLimit;

    struct Dependencies {
        Settings* settings = nullptr;
        LabsSession* session = nullptr;
        TarvelController* controller = nullptr;
        LabsAnswerMode* answerMode = nullptr;
        // The paste into the focused application.
        TextInserterPort* inserter = nullptr;
        // Puts a plain text on the clipboard through the program's clipboard service.
        std::function<void(const QString&)> copyText;
        // Shows the dashboard's settings page.
        std::function<void()> openSettings;
    };

    // A two-way binding of a control: reading gives what it shows, writing is the user's change.
    template <typename T>
    struct Binding {
        std::function<T()> get;
        std::function<void(T)> set;
    };

    enum class ProviderItem { loading, message, picker };

    struct DictateButton {
        QString title;
        QString symbol;
        bool enabled = true;
        bool operator==(const DictateButton&) const = default;
    };

    struct RecentItem {
        QString line;  // "Claude · Reply"
        QString text;
        bool operator==(const RecentItem&) const = default;
    };

    static const QString kPasteNote;

    explicit LabsView(Dependencies dependencies, QObject* parent = nullptr);

    // The page came on screen or went away. While it is on screen with the hosted service chosen,
    // the provider list is asked for when none has been offered yet.
    void pageShown();
    void pageHidden();

    // Groq or OpenAI chosen: only the banner shows.
    bool ownKeyBackEnd() const;
    // "Ask Claude or ChatGPT. ..." on the hosted service, none with an own key.
    std::optional<QString> headerCaption() const;
    void openSettings();

    ProviderItem providerItem() const;
    // The provider item's text when it shows no picker.
    QString providerMessage() const;
    QList<LabsProvider> offeredProviders() const;
    LabsProvider selectedProvider() const;
    Binding<LabsProvider> providerBinding();

    Binding<bool> answerModeBinding();
    // Switching answer mode on needs an offered provider; switching it off never waits for one.
    bool answerModeToggleEnabled() const;
    QString answerModeText() const;

    LabsMode mode() const;
    void setMode(LabsMode mode);
    static QString modeDescription(LabsMode mode);
    static QString promptTitle(LabsMode mode);
    // None in answer mode, where the page has no context editor.
    static std::optional<QString> contextTitle(LabsMode mode);

    QString prompt() const;
    void setPrompt(const QString& prompt);
    QString context() const;
    void setContext(const QString& context);
    QString promptCounter() const;
    QString contextCounter() const;
    // User-perceived characters (grapheme clusters).
    static qsizetype characterCount(const QString& text);
    // "N/limit", N uncapped.
    static QString counter(const QString& text, int limit);

    bool canAsk() const;
    bool busy() const;
    void ask();
    std::optional<QString> error() const;

    std::optional<LabsAnswer> answer() const;
    // "Claude · model": the provider's name, a middle dot between spaces, the model as it came.
    static QString answerLine(const LabsAnswer& answer);
    // "Claude", "ChatGPT", any other provider text capitalised word by word.
    static QString providerName(const QString& provider);
    static QString capitalized(const QString& text);
    void copyAnswer();
    // Copies the answer, then pastes it into whatever has the keyboard focus.
    void pasteAnswerIntoLastApp();

    DictateButton dictateButton() const;
    // Stops a running recording, or records the prompt: the next transcript replaces it.
    void pressDictateButton();

    QList<RecentItem> recent() const;

signals:
    void changed();

private:
    void queryProvidersIfShown();

    Dependencies m_deps;
    bool m_onScreen = false;
};
