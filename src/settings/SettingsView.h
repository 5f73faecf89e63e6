#pragma once

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

#include "engine/core/HotkeySpec.h"
#include "engine/core/Provider.h"
#include "settings/ConnectionTest.h"
#include "settings/ServiceAddressEditor.h"

class AccessibilityTrust;
class AccountSignIn;
class AccountStatus;
struct DeviceSession;
class ClipboardService;
class MicrophoneAuthorization;
class Settings;
class ShortcutCapture;

// The settings form's model: the setting-bound fields (read through Settings at every use and
// followed through Settings::changed), the form's own view state, what it derives from both, and
// every operation of its controls. One instance per form on screen; two instances share the
// settings, the keyring and the shared objects and each follows the other's writes. A widget
// binds to it (SettingsForm); a test drives it without a display.
class SettingsView : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool cleanup READ cleanup WRITE setCleanup NOTIFY changed)
    Q_PROPERTY(bool restoreClipboard READ restoreClipboard WRITE setRestoreClipboard NOTIFY changed)
    Q_PROPERTY(bool sounds READ sounds WRITE setSounds NOTIFY changed)
    Q_PROPERTY(QString language READ language NOTIFY changed)
    Q_PROPERTY(QString transcriptionModel READ transcriptionModel WRITE setTranscriptionModel NOTIFY
                   changed)
    Q_PROPERTY(QString chatModel READ chatModel WRITE setChatModel NOTIFY changed)
    Q_PROPERTY(QString vocabulary READ vocabulary WRITE setVocabulary NOTIFY changed)
    Q_PROPERTY(QString providerRaw READ providerRaw NOTIFY changed)
    Q_PROPERTY(bool showDashboardOnLaunch READ showDashboardOnLaunch WRITE setShowDashboardOnLaunch
                   NOTIFY changed)
    Q_PROPERTY(bool advancedExpanded READ advancedExpanded WRITE setAdvancedExpanded NOTIFY changed)
    Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey NOTIFY changed)
    Q_PROPERTY(bool keyStored READ keyStored NOTIFY changed)
    Q_PROPERTY(bool testingConnection READ testingConnection NOTIFY changed)
    Q_PROPERTY(QString serviceURLDraft READ serviceURLDraft WRITE setServiceURLDraft NOTIFY changed)

public:
    // What the form reads and drives beside the settings and the keyring. Every pointer but
    // capture must be set and outlive the view.
    struct Services {
        Settings* settings = nullptr;
        AccountStatus* account = nullptr;
        AccountSignIn* signIn = nullptr;
        AccessibilityTrust* trust = nullptr;
        MicrophoneAuthorization* microphone = nullptr;
        // Whether the global shortcut is grabbed now (the controller's hotkeyActive).
        std::function<bool()> shortcutGrabbed;
        // Has changed called, for as long as context lives, whenever an input device comes or
        // goes or the shortcut is grabbed or lost. May be empty: every tick reads them again.
        std::function<void(QObject* context, std::function<void()> changed)> watchPermissions;
        ClipboardService* clipboard = nullptr;
        // The shortcut recorder; without one "Change" stays disabled.
        ShortcutCapture* capture = nullptr;
        // Stores a new shortcut and re-arms the global one (the controller's updateHotkey).
        std::function<void(const HotkeySpec&)> updateHotkey;
        // The model ids the back end offers (the transcription client's model list); throws with
        // the message to show.
        std::function<QCoro::Task<QStringList>(Provider)> listModels;
        std::function<void(const QUrl&)> openUrl;
        std::chrono::milliseconds tickInterval{2000};
    };

    static constexpr const char* kOtherLanguageTag = "other";

    explicit SettingsView(const Services& services, QObject* parent = nullptr);
    ~SettingsView() override;

    // What this form works over (the account section reads its account models here).
    const Services& services() const { return m_services; }

    // --- Setting-bound fields ----------------------------------------------------------------
    bool cleanup() const;
    void setCleanup(bool on);
    bool restoreClipboard() const;
    void setRestoreClipboard(bool on);
    bool sounds() const;
    void setSounds(bool on);
    QString language() const;
    QString transcriptionModel() const;
    void setTranscriptionModel(const QString& model);
    QString chatModel() const;
    void setChatModel(const QString& model);
    QString vocabulary() const;
    void setVocabulary(const QString& text);
    QString providerRaw() const;
    QString accountBaseURL() const;
    QString hotkeyJSON() const;
    bool showDashboardOnLaunch() const;
    void setShowDashboardOnLaunch(bool on);
    bool advancedExpanded() const;
    void setAdvancedExpanded(bool expanded);

    // --- View state ----------------------------------------------------------------------------
    const QString& apiKey() const { return m_apiKey; }
    // The key field's edit.
    void setApiKey(const QString& text);
    bool showKey() const { return m_showKey; }
    void toggleShowKey();
    bool keySaved() const { return m_keySaved; }
    const std::optional<QString>& keyError() const { return m_keyError; }
    const std::optional<QString>& keyNotice() const { return m_keyNotice; }
    bool keyStored() const { return m_keyStored; }
    const QString& keySuffix() const { return m_keySuffix; }
    bool keyFieldFocused() const { return m_keyFieldFocused; }
    // The key field reports its focus here.
    void setKeyFieldFocused(bool focused);
    const std::optional<QString>& connectionStatus() const { return m_connectionTest.status(); }
    const std::optional<QString>& connectionDetail() const { return m_connectionTest.detail(); }
    const std::optional<QString>& connectionError() const { return m_connectionTest.error(); }
    bool testingConnection() const { return m_connectionTest.running(); }
    bool axTrusted() const { return m_axTrusted; }
    bool micAuthorized() const { return m_micAuthorized; }
    const QString& serviceURLDraft() const { return m_serviceAddress.draft(); }
    // The address field's edit.
    void setServiceURLDraft(const QString& text);
    const std::optional<QString>& serviceURLError() const { return m_serviceAddress.error(); }
    // The address that waits for the answer to signOutConfirmationNeeded.
    const std::optional<QString>& pendingServiceURL() const { return m_serviceAddress.pending(); }

    // --- Derived values --------------------------------------------------------------------------
    // The stored shortcut; Super+Space when it cannot be decoded.
    HotkeySpec hotkeySpec() const;
    bool showingOtherLanguage() const;
    // The picker's tag: a language code, or "other".
    QString languageSelection() const;
    void setLanguageSelection(const QString& tag);
    // The "Language code" field: shows the stored code; stores what is typed, cleaned.
    QString otherLanguageCode() const;
    void setOtherLanguageCode(const QString& text);
    // What the code field should show while it shows `shown`: the typed text stays while it
    // stands for the stored code ("Ne " for "ne"); otherwise the stored code.
    QString otherLanguageFieldText(const QString& shown) const;
    QString advancedLabel() const;
    // The provider picker: the stored back end (an unknown raw value reads as the hosted one).
    Provider provider() const;
    void setProvider(Provider provider);
    bool storedKeyExists() const;
    QString keyPlaceholder() const;
    // What the key field itself shows: the placeholder, cut to what fits the field at the
    // narrowest form once a key is stored. keyCaption() under the field then says it in full.
    QString keyFieldPrompt() const;
    QString keyCaption() const;
    QString keyHeading() const;
    QString keyStatusText() const;
    QString testConnectionHelp() const;
    QString transcriptionCaption() const;
    QString cleanupCaption() const;
    bool canResetModels() const;
    std::optional<QUrl> consoleUrl() const;
    QString consoleHelp() const;
    // The address in force: the stored one when valid, else the built-in one.
    QString effectiveServiceURL() const;
    bool canApplyServiceURL() const;
    bool canResetServiceURL() const;
    bool capturing() const;
    bool canChangeHotkey() const;
    bool canResetHotkey() const;
    QString hotkeyDisplay() const;
    // The warning for a shortcut without any modifier; none otherwise.
    std::optional<QString> noModifierWarning() const;
    QString hotkeyUsage() const;
    bool showsFnAdvice() const;

    // --- Life cycle
    // ------------------------------------------------------------------------------- The form came
    // on screen: key state, the once-checks, the address draft; the ticker runs.
    void appear();
    // The form left the screen: a running shortcut capture ends and the ticker stops.
    void disappear();
    bool ticking() const { return m_ticker.isActive(); }
    void tick();
    void refreshKeyState();
    void refreshPermissions();
    void autoExpandAdvancedIfNeeded();
    void checkAccountOnOpen();

    // --- Operations
    // ------------------------------------------------------------------------------- Runs on every
    // change of the stored back end (from this form, the other one, or any writer).
    void providerChanged(const QString& from, const QString& to);
    // The other own-key back end whose prefix the text carries, if any.
    static std::optional<Provider> wrongCredential(const QString& key, Provider provider);
    static std::optional<QString> keyPrefix(Provider provider);
    // "Last used " and the device's last use (else its creation) relative to now, such as
    // "yesterday" or "3 hours ago"; "Last used: not known" without either date. Shown by the
    // account section.
    static QString lastUsedText(const DeviceSession& device);
    static QString lastUsedText(const DeviceSession& device, const QDateTime& now);
    // A moment seen from now in words ("now", "in 5 minutes", "yesterday", "2 weeks ago").
    static QString relativePhrase(const QDateTime& when, const QDateTime& now);
    void saveKey();
    void pasteKey();
    void removeKey();
    void openConsole();
    void testConnection();
    void applyResolvedModels(const QStringList& ids, Provider provider);
    void clearConnectionResult();
    void resetModelsToDefaults();
    void applyServiceURL();
    void resetServiceURL();
    // The answers to signOutConfirmationNeeded.
    void confirmServiceURLChange();
    void cancelServiceURLChange();
    void beginHotkeyCapture();
    void resetHotkey();

signals:
    // Any field, state or derived value may have changed.
    void changed();
    // The form asks its key field to take or give up the keyboard focus.
    void keyFieldFocusRequested(bool focused);
    // A paste from the clipboard has been applied (tests wait for it).
    void pasteFinished();
    // A new service address waits for the user's consent to sign this computer out.
    void signOutConfirmationNeeded();

private:
    bool flag(const QString& key, bool declared) const;
    QString text(const QString& key, const QString& declared) const;
    void write(const QString& key, const QVariant& value);
    void settingChanged(const QString& key);
    // The stored key, trimmed (none for the hosted service); `failure` learns why the keyring
    // could not be read, if it could not.
    std::optional<QString> readStoredKey(std::optional<QString>* failure = nullptr) const;

    void assignApiKey(const QString& text);
    void requestKeyFieldFocus(bool focused);
    void setKeySaved(bool saved);
    void setKeyError(const std::optional<QString>& error);
    void setKeyNotice(const std::optional<QString>& notice);
    void setShowKey(bool show);
    template <typename T>
    void assign(T& field, const T& value);

    QCoro::Task<> runPaste();

    Services m_services;
    Settings& m_settings;
    // Declared model defaults, chosen from the back end stored when the view was built.
    QString m_declaredTranscriptionModel;
    QString m_declaredChatModel;
    // The provider text last seen, to tell a change and its old value.
    QString m_providerRaw;

    bool m_didAutoExpandAdvanced = false;
    QString m_apiKey;
    bool m_showKey = false;
    bool m_keySaved = false;
    std::optional<QString> m_keyError;
    std::optional<QString> m_keyNotice;
    bool m_keyStored = false;
    QString m_keySuffix;
    std::optional<QString> m_keyReadFailure;
    bool m_ignoreNextKeyChange = false;
    bool m_keyFieldFocused = false;
    ConnectionTest m_connectionTest{*this};
    bool m_wantsOtherLanguage = false;
    bool m_axTrusted = false;
    bool m_micAuthorized = false;
    bool m_didCheckAccount = false;
    ServiceAddressEditor m_serviceAddress{*this};

    QTimer m_ticker;
};
