#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "engine/dictation/ports/TarvelState.h"

class AccountStatus;
class HistoryStore;
class LabsAnswerMode;
class Settings;
class TarvelController;

// The rows of the tray menu, worked out from the program's state. Qt Core only: the tray binds a
// QMenu to rows() and rebuilds it on rowsChanged().
class MenuView : public QObject {
    Q_OBJECT
public:
    // Where the menu's inputs come from; the view follows their changes itself.
    struct Sources {
        TarvelController* controller = nullptr;
        HistoryStore* history = nullptr;
        AccountStatus* account = nullptr;
        LabsAnswerMode* answerMode = nullptr;
        Settings* settings = nullptr;
    };

    // Everything the menu shows, read at the moment it is built.
    struct Inputs {
        TarvelState state = TarvelState::idle;
        QString lastTranscript;
        QStringList history;  // texts of the newest records, newest first
        bool hotkeyActive = true;
        std::optional<QString> lastError;
        bool historyEmpty = true;  // the history store's records
        std::optional<qint64> newestTranscribeMs;
        std::optional<qint64> newestCleanupMs;
        bool signedIn = false;
        std::optional<QString> email;
        std::optional<qint64> remainingSeconds;
        bool answerModeEnabled = false;
        QString language;     // setting "language", "" when unset
        QString providerRaw;  // setting "provider", "dovraneTarvel" when unset
        QString hotkeyJSON;   // setting "hotkeySpec", the default shortcut's JSON when unset
    };

    enum class Kind { button, text, separator, submenu };
    enum class Action {
        none,
        openDashboard,
        toggleDictation,
        copyLastTranscript,
        copyHistoryEntry,
        openSettings,
        quit
    };

    struct Row {
        Kind kind = Kind::text;
        QString title;  // the exact text
        Action action = Action::none;
        int index = -1;  // the history entry of copyHistoryEntry
        bool enabled = true;
        QString shortcut;  // portable key sequence text ("Ctrl+Q"), empty for none
        QList<Row> children;

        // The title for a Qt menu, where "&" marks a mnemonic and a tab starts the shortcut.
        QString menuTitle() const;
    };

    static constexpr int kHistoryItems = 15;
    static constexpr int kHistoryTitleLength = 70;
    static constexpr int kEmailLength = 32;
    // A server's message can be of any length.
    static constexpr int kErrorLength = 160;

    explicit MenuView(std::function<Inputs()> inputs, QObject* parent = nullptr);
    // Reads the sources, which must outlive the view, and is invalidated by their changes.
    explicit MenuView(const Sources& sources, QObject* parent = nullptr);

    static Inputs inputsOf(const Sources& sources);

    // The rows for the current inputs.
    QList<Row> rows() const;
    static QList<Row> rows(const Inputs& inputs);

    // Derived values.
    static bool hostedChosen(const QString& providerRaw);
    static bool labsAnswerModeOn(const Inputs& inputs);
    static std::optional<QString> accountEmail(const Inputs& inputs);
    static std::optional<QString> minutesLeft(const Inputs& inputs);
    static std::optional<QString> lastTime(const Inputs& inputs);

    // The first `keep` characters (grapheme clusters) and "…" when the text has more than `max`.
    static QString truncated(const QString& text, int max, int keep);

public slots:
    // An input changed: new rows are announced on the next turn of the event loop, once however
    // many inputs changed in this one (a take changes several at once).
    void invalidate();

signals:
    void rowsChanged();

private:
    void follow(const Sources& sources);

    std::function<Inputs()> m_inputs;
    bool m_announcing = false;
};
