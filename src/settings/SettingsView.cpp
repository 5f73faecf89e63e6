#include "settings/SettingsView.h"

#include <QDateTime>
#include <QSet>

#include "account/AccountSignIn.h"
#include "account/AccountStatus.h"
#include "account/DeviceSession.h"
#include "engine/core/AccountSessionStore.h"
#include "engine/core/Keychain.h"
#include "engine/core/Prefs.h"
#include "engine/core/Settings.h"
#include "engine/core/SpokenLanguage.h"
#include "engine/core/TarvelError.h"
#include "engine/dictation/ports/MicrophoneAuthorization.h"
#include "engine/paste/AccessibilityTrust.h"
#include "engine/paste/ClipboardService.h"
#include "engine/transcription/ModelResolver.h"
#include "settings/ShortcutCapture.h"

namespace {

const QString kCleanup = PrefsKey::cleanupEnabled;
const QString kRestoreClipboard = PrefsKey::restoreClipboard;
const QString kSounds = PrefsKey::soundsEnabled;
const QString kLanguage = PrefsKey::language;
const QString kTranscriptionModel = PrefsKey::transcriptionModel;
const QString kChatModel = PrefsKey::chatModel;
const QString kVocabulary = PrefsKey::vocabulary;
const QString kProvider = PrefsKey::provider;
const QString kAccountBaseURL = PrefsKey::accountBaseURL;
const QString kHotkeySpec = PrefsKey::hotkeySpec;
const QString kShowDashboardOnLaunch = PrefsKey::showDashboardOnLaunch;
const QString kAdvancedExpanded = PrefsKey::advancedExpanded;

const QSet<QString>& boundKeys() {
    static const QSet<QString> keys{kCleanup,
                                    kRestoreClipboard,
                                    kSounds,
                                    kLanguage,
                                    kTranscriptionModel,
                                    kChatModel,
                                    kVocabulary,
                                    kProvider,
                                    kAccountBaseURL,
                                    kHotkeySpec,
                                    kShowDashboardOnLaunch,
                                    kAdvancedExpanded};
    return keys;
}

Provider providerOf(const QString& raw) {
    return providerFromRaw(raw).value_or(Provider::dovraneTarvel);
}

QString defaultModel(Provider provider, ModelPurpose purpose) {
    return purpose == ModelPurpose::transcription ? Prefs::defaultTranscriptionModel(provider)
                                                  : Prefs::defaultChatModel(provider);
}

// Whether a stored id is one that nobody typed: empty, or some back end's default for the
// purpose. The hosted service hides the model fields, so ids carried through it were never
// chosen for the back end now in force.
bool isUnchosenModel(const QString& trimmed, ModelPurpose purpose) {
    if (trimmed.isEmpty()) {
        return true;
    }
    for (Provider p : apiKeyProviders()) {
        if (trimmed == defaultModel(p, purpose)) {
            return true;
        }
    }
    return false;
}

}  // namespace

SettingsView::SettingsView(const Services& services, QObject* parent)
    : QObject(parent), m_services(services), m_settings(*services.settings) {
    const Provider built = provider();
    m_declaredTranscriptionModel = Prefs::defaultTranscriptionModel(built);
    m_declaredChatModel = Prefs::defaultChatModel(built);
    m_providerRaw = providerRaw();
    m_axTrusted = m_services.trust->isTrusted() && m_services.shortcutGrabbed();
    m_micAuthorized = m_services.microphone->isAuthorized();
    if (m_services.watchPermissions) {
        m_services.watchPermissions(this, [this] { refreshPermissions(); });
    }

    connect(&m_settings, &Settings::changed, this, &SettingsView::settingChanged);
    if (m_services.capture) {
        connect(m_services.capture, &ShortcutCapture::capturingChanged, this,
                &SettingsView::changed);
    }
    m_ticker.setInterval(m_services.tickInterval);
    connect(&m_ticker, &QTimer::timeout, this, &SettingsView::tick);
}

SettingsView::~SettingsView() = default;

// --- Setting-bound fields -------------------------------------------------------------------

bool SettingsView::flag(const QString& key, bool declared) const {
    const QVariant v = m_settings.value(key);
    return v.isValid() ? Settings::toBoolean(v) : declared;
}

QString SettingsView::text(const QString& key, const QString& declared) const {
    return m_settings.value(key).isValid() ? m_settings.string(key) : declared;
}

void SettingsView::write(const QString& key, const QVariant& value) {
    m_settings.setValue(key, value);
}

void SettingsView::settingChanged(const QString& key) {
    if (!boundKeys().contains(key)) {
        return;
    }
    if (key == kProvider) {
        // Every write announces itself, also one of the same text: only a new text is a change.
        const QString now = providerRaw();
        if (now != m_providerRaw) {
            const QString before = m_providerRaw;
            m_providerRaw = now;
            providerChanged(before, now);
        }
    }
    emit changed();
}

bool SettingsView::cleanup() const {
    return flag(kCleanup, true);
}
void SettingsView::setCleanup(bool on) {
    write(kCleanup, on);
}
bool SettingsView::restoreClipboard() const {
    return flag(kRestoreClipboard, true);
}
void SettingsView::setRestoreClipboard(bool on) {
    write(kRestoreClipboard, on);
}
bool SettingsView::sounds() const {
    return flag(kSounds, true);
}
void SettingsView::setSounds(bool on) {
    write(kSounds, on);
}
QString SettingsView::language() const {
    return text(kLanguage, QString());
}
QString SettingsView::transcriptionModel() const {
    return text(kTranscriptionModel, m_declaredTranscriptionModel);
}
void SettingsView::setTranscriptionModel(const QString& model) {
    write(kTranscriptionModel, model);
}
QString SettingsView::chatModel() const {
    return text(kChatModel, m_declaredChatModel);
}
void SettingsView::setChatModel(const QString& model) {
    write(kChatModel, model);
}
QString SettingsView::vocabulary() const {
    return text(kVocabulary, QString());
}
void SettingsView::setVocabulary(const QString& text) {
    write(kVocabulary, text);
}
QString SettingsView::providerRaw() const {
    return text(kProvider, rawValue(Provider::dovraneTarvel));
}
QString SettingsView::accountBaseURL() const {
    return text(kAccountBaseURL, Prefs::kBuiltInAccountBaseURL);
}
QString SettingsView::hotkeyJSON() const {
    return text(kHotkeySpec, HotkeySpec::defaultSpec().jsonString());
}
bool SettingsView::showDashboardOnLaunch() const {
    return flag(kShowDashboardOnLaunch, false);
}
void SettingsView::setShowDashboardOnLaunch(bool on) {
    write(kShowDashboardOnLaunch, on);
}
bool SettingsView::advancedExpanded() const {
    return flag(kAdvancedExpanded, false);
}
void SettingsView::setAdvancedExpanded(bool expanded) {
    write(kAdvancedExpanded, expanded);
}

// --- View state -----------------------------------------------------------------------------

template <typename T>
void SettingsView::assign(T& field, const T& value) {
    if (field == value) {
        return;
    }
    field = value;
    emit changed();
}

void SettingsView::setApiKey(const QString& text) {
    assignApiKey(text);
}

// Every change of the key's text, whoever makes it, runs the field's change handling once.
void SettingsView::assignApiKey(const QString& text) {
    if (text == m_apiKey) {
        return;
    }
    m_apiKey = text;
    if (m_ignoreNextKeyChange) {
        m_ignoreNextKeyChange = false;
    } else {
        m_keySaved = false;
        m_keyError.reset();
        m_keyNotice.reset();
    }
    emit changed();
}

void SettingsView::toggleShowKey() {
    setShowKey(!m_showKey);
}

void SettingsView::setShowKey(bool show) {
    assign(m_showKey, show);
}

void SettingsView::setKeyFieldFocused(bool focused) {
    assign(m_keyFieldFocused, focused);
}

void SettingsView::requestKeyFieldFocus(bool focused) {
    setKeyFieldFocused(focused);
    emit keyFieldFocusRequested(focused);
}

void SettingsView::setKeySaved(bool saved) {
    assign(m_keySaved, saved);
}

void SettingsView::setKeyError(const std::optional<QString>& error) {
    assign(m_keyError, error);
}

void SettingsView::setKeyNotice(const std::optional<QString>& notice) {
    assign(m_keyNotice, notice);
}

void SettingsView::setServiceURLDraft(const QString& text) {
    m_serviceAddress.setDraft(text);
}

// --- Derived values -------------------------------------------------------------------------

HotkeySpec SettingsView::hotkeySpec() const {
    return HotkeySpec::decode(hotkeyJSON());
}

bool SettingsView::showingOtherLanguage() const {
    return m_wantsOtherLanguage || !SpokenLanguage::isListed(language().trimmed().toLower());
}

QString SettingsView::languageSelection() const {
    if (showingOtherLanguage()) {
        return QString::fromLatin1(kOtherLanguageTag);
    }
    return language().trimmed().toLower();
}

void SettingsView::setLanguageSelection(const QString& tag) {
    if (tag == QLatin1String(kOtherLanguageTag)) {
        assign(m_wantsOtherLanguage, true);
        return;
    }
    assign(m_wantsOtherLanguage, false);
    write(kLanguage, tag);
}

QString SettingsView::otherLanguageCode() const {
    return language();
}

void SettingsView::setOtherLanguageCode(const QString& text) {
    write(kLanguage, text.trimmed().toLower());
}

QString SettingsView::otherLanguageFieldText(const QString& shown) const {
    const QString stored = otherLanguageCode();
    return shown.trimmed().toLower() == stored ? shown : stored;
}

QString SettingsView::advancedLabel() const {
    const std::optional<Provider> stored = providerFromRaw(providerRaw());
    if (stored == Provider::groq || stored == Provider::openai) {
        return QStringLiteral("Advanced: bring your own API key");
    }
    return QStringLiteral("Advanced: use your own API key instead");
}

Provider SettingsView::provider() const {
    return providerOf(providerRaw());
}

void SettingsView::setProvider(Provider provider) {
    write(kProvider, rawValue(provider));
}

std::optional<QString> SettingsView::readStoredKey(std::optional<QString>* failure) const {
    const std::optional<QString> account = keychainAccount(provider());
    if (!account) {
        return std::nullopt;
    }
    // Read without a prompt: these reads run on appearance and every tick, unasked. A locked
    // keyring, which such a read may not open, reads as no key.
    const Keychain::ReadResult read = Keychain::readWithoutPrompt(*account);
    if (failure && read.status != Keychain::errSecInteractionNotAllowed) {
        *failure = Keychain::readFailure(read);
    }
    return read.value.value_or(QString()).trimmed();
}

bool SettingsView::storedKeyExists() const {
    return !readStoredKey().value_or(QString()).isEmpty();
}

std::optional<QString> SettingsView::keyPrefix(Provider provider) {
    switch (provider) {
        case Provider::dovraneTarvel:
            return std::nullopt;
        case Provider::groq:
            return QStringLiteral("gsk_");
        case Provider::openai:
            return QStringLiteral("sk-");
    }
    return std::nullopt;
}

QString SettingsView::keyPlaceholder() const {
    const QString prefix = keyPrefix(provider()).value_or(QString());
    if (!m_keyStored) {
        return prefix + QStringLiteral("…");
    }
    return QStringLiteral("Key saved (") + prefix + QStringLiteral("…") + m_keySuffix +
           QStringLiteral("). Enter a new key to replace it");
}

QString SettingsView::keyFieldPrompt() const {
    return m_keyStored ? QStringLiteral("Enter a new key to replace it") : keyPlaceholder();
}

QString SettingsView::keyCaption() const {
    return m_keyStored ? keyPlaceholder() : keyStatusText();
}

QString SettingsView::keyHeading() const {
    return displayName(provider()) + QStringLiteral(" API key");
}

QString SettingsView::keyStatusText() const {
    if (m_keyReadFailure) {
        return *m_keyReadFailure;
    }
    if (m_keyStored) {
        return QStringLiteral("Key saved (") + keyPrefix(provider()).value_or(QString()) +
               QStringLiteral("…") + m_keySuffix + QStringLiteral(")");
    }
    return QStringLiteral("No ") + displayName(provider()) + QStringLiteral(" key saved yet");
}

QString SettingsView::testConnectionHelp() const {
    return QStringLiteral("Asks ") + displayName(provider()) +
           QStringLiteral(" which models it serves. No audio is sent.");
}

QString SettingsView::transcriptionCaption() const {
    switch (provider()) {
        case Provider::groq:
            return QStringLiteral(
                "whisper-large-v3-turbo: fastest and cheapest. whisper-large-v3: slightly more "
                "accurate.");
        case Provider::openai:
            return QStringLiteral(
                "gpt-4o-mini-transcribe: cheapest and fast. gpt-4o-transcribe: most accurate. "
                "whisper-1: classic.");
        case Provider::dovraneTarvel:
            break;
    }
    return QString();
}

QString SettingsView::cleanupCaption() const {
    switch (provider()) {
        case Provider::groq:
            return QStringLiteral(
                "openai/gpt-oss-120b: the default, best at telling an instruction from content. "
                "openai/gpt-oss-20b: cheaper and a little faster. Test connection picks a valid "
                "one.");
        case Provider::openai:
            return QStringLiteral(
                "gpt-4o-mini: cheap and fast. gpt-4.1-mini: stronger. Test connection picks a "
                "valid one.");
        case Provider::dovraneTarvel:
            break;
    }
    return QString();
}

bool SettingsView::canResetModels() const {
    const Provider p = provider();
    return transcriptionModel() != Prefs::defaultTranscriptionModel(p) ||
           chatModel() != Prefs::defaultChatModel(p);
}

std::optional<QUrl> SettingsView::consoleUrl() const {
    QString address;
    switch (provider()) {
        case Provider::groq:
            address = QStringLiteral("https://console.groq.com/keys");
            break;
        case Provider::openai:
            address = QStringLiteral("https://platform.openai.com/api-keys");
            break;
        case Provider::dovraneTarvel:
            return std::nullopt;
    }
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

QString SettingsView::consoleHelp() const {
    const std::optional<QUrl> url = consoleUrl();
    return url ? QStringLiteral("Opens ") + url->toString() : QString();
}

QString SettingsView::effectiveServiceURL() const {
    return m_serviceAddress.effective();
}

bool SettingsView::canApplyServiceURL() const {
    return m_serviceAddress.canApply();
}

bool SettingsView::canResetServiceURL() const {
    return m_serviceAddress.canReset();
}

bool SettingsView::capturing() const {
    return m_services.capture && m_services.capture->capturing();
}

bool SettingsView::canChangeHotkey() const {
    return m_services.capture && !m_services.capture->capturing();
}

bool SettingsView::canResetHotkey() const {
    return !(hotkeySpec() == HotkeySpec::defaultSpec() && !capturing());
}

QString SettingsView::hotkeyDisplay() const {
    return hotkeySpec().displayString();
}

std::optional<QString> SettingsView::noModifierWarning() const {
    const HotkeySpec spec = hotkeySpec();
    if (spec.fn || spec.command || spec.option || spec.control || spec.shift) {
        return std::nullopt;
    }
    return spec.displayString() +
           QStringLiteral(
               " has no modifier, so Dovrane Tarvel takes that key from every application. "
               "Change it if anything else needs it.");
}

QString SettingsView::hotkeyUsage() const {
    return hotkeyDisplay() + QStringLiteral(
                                 ": tap once to start listening, tap again to stop and "
                                 "paste.");
}

bool SettingsView::showsFnAdvice() const {
    return hotkeySpec().fn;
}

// --- Life cycle -------------------------------------------------------------------------------

void SettingsView::appear() {
    refreshKeyState();
    autoExpandAdvancedIfNeeded();
    checkAccountOnOpen();
    m_serviceAddress.appear();
    m_ticker.start();
}

void SettingsView::disappear() {
    if (m_services.capture) {
        m_services.capture->cancel();
    }
    m_ticker.stop();
}

void SettingsView::tick() {
    refreshPermissions();
    refreshKeyState();
}

void SettingsView::refreshPermissions() {
    assign(m_axTrusted, m_services.trust->isTrusted() && m_services.shortcutGrabbed());
    assign(m_micAuthorized, m_services.microphone->isAuthorized());
}

void SettingsView::refreshKeyState() {
    std::optional<QString> failure;
    const QString key = readStoredKey(&failure).value_or(QString());
    assign(m_keyStored, !key.isEmpty());
    assign(m_keySuffix, key.right(4));
    assign(m_keyReadFailure, failure);
}

void SettingsView::autoExpandAdvancedIfNeeded() {
    if (m_didAutoExpandAdvanced) {
        return;
    }
    m_didAutoExpandAdvanced = true;
    if (provider() != Provider::dovraneTarvel && !storedKeyExists()) {
        setAdvancedExpanded(true);
    }
}

void SettingsView::checkAccountOnOpen() {
    if (m_didCheckAccount) {
        return;
    }
    m_didCheckAccount = true;
    if (!m_services.account->signedIn() || !AccountSessionStore::token()) {
        return;
    }
    // The account query updates the shared account status; its errors are dropped.
    m_services.signIn->refresh();
    m_services.signIn->loadDevices();
}

// --- Back end and keys ------------------------------------------------------------------------

void SettingsView::providerChanged(const QString& from, const QString& to) {
    const Provider before = providerOf(from);
    const Provider now = providerOf(to);
    if (before == now) {
        return;
    }
    if (now != Provider::dovraneTarvel) {
        for (ModelPurpose purpose : {ModelPurpose::transcription, ModelPurpose::cleanup}) {
            const QString current =
                purpose == ModelPurpose::transcription ? transcriptionModel() : chatModel();
            if (isUnchosenModel(current.trimmed(), purpose)) {
                write(purpose == ModelPurpose::transcription ? kTranscriptionModel : kChatModel,
                      defaultModel(now, purpose));
            }
        }
    }
    // A test of the old back end's key says nothing about the new one.
    m_connectionTest.abandon();
    m_ignoreNextKeyChange = !m_apiKey.isEmpty();
    assignApiKey(QString());
    setShowKey(false);
    setKeySaved(false);
    setKeyError(std::nullopt);
    setKeyNotice(std::nullopt);
    clearConnectionResult();
    refreshKeyState();
    if (now != Provider::dovraneTarvel && !storedKeyExists()) {
        setAdvancedExpanded(true);
    }
}

std::optional<Provider> SettingsView::wrongCredential(const QString& key, Provider provider) {
    if (const auto own = keyPrefix(provider); own && key.startsWith(*own)) {
        return std::nullopt;
    }
    for (Provider other : apiKeyProviders()) {
        if (other == provider) {
            continue;
        }
        if (const auto prefix = keyPrefix(other); prefix && key.startsWith(*prefix)) {
            return other;
        }
    }
    return std::nullopt;
}

void SettingsView::saveKey() {
    const QString key = m_apiKey.trimmed();
    if (key.isEmpty()) {
        setKeySaved(false);
        setKeyError(std::nullopt);
        setKeyNotice(m_keyStored ? QStringLiteral("Nothing typed. The saved key is unchanged. Use "
                                                  "Remove key to delete it.")
                                 : QStringLiteral("Type or paste a key first."));
        return;
    }
    const Provider stored = provider();
    const std::optional<QString> account = keychainAccount(stored);
    if (!account) {
        return;  // the hosted service holds its own keys; the editor is not shown for it
    }
    if (const std::optional<Provider> wrong = wrongCredential(key, stored)) {
        setKeySaved(false);
        setKeyNotice(std::nullopt);
        setKeyError(QStringLiteral("This looks like a ") + displayName(*wrong) +
                    QStringLiteral(" key. ") + QStringLiteral("Switch Provider to ") +
                    displayName(*wrong) + QStringLiteral(" or paste a ") + displayName(stored) +
                    QStringLiteral(" key."));
        return;
    }
    const int status = Keychain::save(key, *account, Keychain::Accessibility::afterFirstUnlock);
    if (status != Keychain::errSecSuccess) {
        setKeySaved(false);
        setKeyError(QStringLiteral("Couldn't save to the keyring: ") + Keychain::message(status));
        // What is shown must be what is stored, not what was there before the attempt.
        refreshKeyState();
        return;
    }
    m_connectionTest.abandon();
    m_ignoreNextKeyChange = !m_apiKey.isEmpty();
    assignApiKey(QString());
    setShowKey(false);
    requestKeyFieldFocus(false);
    setKeySaved(true);
    setKeyError(std::nullopt);
    setKeyNotice(std::nullopt);
    refreshKeyState();
    testConnection();
}

void SettingsView::pasteKey() {
    runPaste();
}

QCoro::Task<> SettingsView::runPaste() {
    QPointer<SettingsView> self(this);
    ClipboardService* clipboard = m_services.clipboard;
    QString pasted;
    try {
        pasted = co_await clipboard->text();
    } catch (...) {
        pasted.clear();
    }
    if (!self) {
        co_return;
    }
    pasted = pasted.trimmed();
    if (pasted.isEmpty()) {
        setKeyNotice(QStringLiteral("The clipboard has no text on it."));
    } else {
        assignApiKey(pasted);
        requestKeyFieldFocus(true);
    }
    emit pasteFinished();
}

void SettingsView::removeKey() {
    const std::optional<QString> account = keychainAccount(provider());
    if (!account) {
        return;
    }
    const int status =
        Keychain::save(QString(), *account, Keychain::Accessibility::afterFirstUnlock);
    if (status != Keychain::errSecSuccess) {
        setKeyError(QStringLiteral("Couldn't remove from the keyring: ") +
                    Keychain::message(status));
        return;
    }
    m_connectionTest.abandon();
    m_ignoreNextKeyChange = !m_apiKey.isEmpty();
    assignApiKey(QString());
    setShowKey(false);
    setKeySaved(false);
    setKeyError(std::nullopt);
    setKeyNotice(QStringLiteral("Key removed."));
    clearConnectionResult();
    refreshKeyState();
}

void SettingsView::openConsole() {
    if (const std::optional<QUrl> url = consoleUrl()) {
        m_services.openUrl(*url);
    }
}

// --- Connection test and service address (their own classes) ----------------------------------

void SettingsView::testConnection() {
    m_connectionTest.start();
}

void SettingsView::applyResolvedModels(const QStringList& ids, Provider provider) {
    m_connectionTest.applyResolvedModels(ids, provider);
}

void SettingsView::clearConnectionResult() {
    m_connectionTest.clear();
}

void SettingsView::resetModelsToDefaults() {
    const Provider p = provider();
    write(kTranscriptionModel, Prefs::defaultTranscriptionModel(p));
    write(kChatModel, Prefs::defaultChatModel(p));
}

void SettingsView::applyServiceURL() {
    m_serviceAddress.apply();
}

void SettingsView::resetServiceURL() {
    m_serviceAddress.reset();
}

void SettingsView::confirmServiceURLChange() {
    m_serviceAddress.confirm();
}

void SettingsView::cancelServiceURLChange() {
    m_serviceAddress.cancel();
}

// --- Shortcut and permissions -----------------------------------------------------------------

void SettingsView::beginHotkeyCapture() {
    if (m_services.capture) {
        m_services.capture->begin();
    }
}

void SettingsView::resetHotkey() {
    if (m_services.capture) {
        m_services.capture->cancel();
    }
    m_services.updateHotkey(HotkeySpec::defaultSpec());
}

// --- Last used ---------------------------------------------------------------------------------

QString SettingsView::lastUsedText(const DeviceSession& device) {
    return lastUsedText(device, QDateTime::currentDateTime());
}

QString SettingsView::lastUsedText(const DeviceSession& device, const QDateTime& now) {
    const std::optional<QDateTime> when = device.lastUsedAt ? device.lastUsedAt : device.createdAt;
    if (!when || !when->isValid()) {
        return QStringLiteral("Last used: not known");
    }
    return QStringLiteral("Last used ") + relativePhrase(*when, now);
}

QString SettingsView::relativePhrase(const QDateTime& when, const QDateTime& now) {
    // The elapsed time split into calendar units, as a calendar counts them between the two
    // moments; the largest unit that is not zero names the phrase.
    const bool past = when <= now;
    const QDateTime from = (past ? when : now).toLocalTime();
    const QDateTime to = (past ? now : when).toLocalTime();

    int months =
        (to.date().year() - from.date().year()) * 12 + to.date().month() - from.date().month();
    if (months > 0 && from.addMonths(months) > to) {
        --months;
    }
    months = std::max(months, 0);
    const qint64 seconds = from.addMonths(months).secsTo(to);
    const qint64 days = seconds / 86400;

    struct Unit {
        qint64 value;
        const char* name;
        const char* last;  // the named phrase for a value of 1 in the past
        const char* next;  // ... and in the future
    };
    const Unit units[] = {
        {months / 12, "year", "last year", "next year"},
        {months % 12, "month", "last month", "next month"},
        {days / 7, "week", "last week", "next week"},
        {days % 7, "day", "yesterday", "tomorrow"},
        {seconds % 86400 / 3600, "hour", nullptr, nullptr},
        {seconds % 3600 / 60, "minute", nullptr, nullptr},
        {seconds % 60, "second", nullptr, nullptr},
    };
    for (const Unit& unit : units) {
        if (unit.value == 0) {
            continue;
        }
        if (unit.value == 1 && unit.last) {
            return QString::fromLatin1(past ? unit.last : unit.next);
        }
        const QString amount = QString::number(unit.value) + QLatin1Char(' ') +
                               QString::fromLatin1(unit.name) +
                               (unit.value == 1 ? QString() : QStringLiteral("s"));
        return past ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    }
    return QStringLiteral("now");
}
