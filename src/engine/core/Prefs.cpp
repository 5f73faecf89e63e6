#include "engine/core/Prefs.h"

#include <QTimeZone>
#include <QUrl>
#include <QVariantMap>
#include <cmath>

#include "engine/core/HotkeySpec.h"
#include "engine/core/Settings.h"

namespace {

const QString kGroqChatFlag = QStringLiteral("groqChatDefaultMigratedTo120b");
const QString kLanguageFlag = QStringLiteral("languageDefaultMigratedToAuto");
const QString kKeysFlag = QStringLiteral("keychainKeysMigrated");

const QString kGroqAccount = *keychainAccount(Provider::groq);
const QString kOpenAIAccount = *keychainAccount(Provider::openai);

// The vendors' published key prefixes.
const QString kGroqKeyPrefix = QStringLiteral("gsk_");
const QString kOpenAISecretKeyPrefix = QStringLiteral("sk-");

// What the file holds, ignoring registered defaults (the migrations must not see them).
QString storedText(const QString& key) {
    const QVariant v = Settings::shared().storedValue(key);
    return v.isValid() ? v.toString() : QString();
}

bool storedFlag(const QString& key) {
    return Settings::toBoolean(Settings::shared().storedValue(key));
}

bool isReadable(const Keychain::ReadResult& result) {
    return result.status == Keychain::errSecSuccess ||
           result.status == Keychain::errSecItemNotFound;
}

}  // namespace

const QString Prefs::kBuiltInAccountBaseURL = QStringLiteral("https://api.dovrane-tarvel.com");

Provider Prefs::provider() {
    return provider(Settings::shared());
}

Provider Prefs::provider(const Settings& settings) {
    return providerFromRaw(settings.string(PrefsKey::provider)).value_or(Provider::dovraneTarvel);
}

QString Prefs::accountBaseURL() {
    return validAccountBaseURL(Settings::shared().string(PrefsKey::accountBaseURL))
        .value_or(kBuiltInAccountBaseURL);
}

std::optional<QString> Prefs::validAccountBaseURL(const QString& text) {
    QString cleaned = text.trimmed();
    while (cleaned.endsWith(u'/')) {
        cleaned.chop(1);
    }
    if (cleaned.isEmpty()) {
        return std::nullopt;
    }
    const QUrl url(cleaned, QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    if (url.scheme().toLower() != QLatin1String("https")) {
        return std::nullopt;
    }
    // QUrl takes "https:" and "https:/host" with an empty host.
    if (url.host().isEmpty()) {
        return std::nullopt;
    }
    if (!url.query().isEmpty() || !url.fragment().isEmpty()) {
        return std::nullopt;
    }
    return cleaned;
}

QString Prefs::accountEmail() {
    return Settings::shared().string(PrefsKey::accountEmail).trimmed();
}

void Prefs::setAccountEmail(const QString& email) {
    const QString trimmed = email.trimmed();
    if (trimmed.isEmpty()) {
        Settings::shared().remove(PrefsKey::accountEmail);
    } else {
        Settings::shared().setValue(PrefsKey::accountEmail, trimmed);
    }
}

void Prefs::setLabsAnswerModeExpiresAt(const std::optional<QDateTime>& date) {
    if (!date) {
        Settings::shared().remove(PrefsKey::labsAnswerModeExpiresAt);
        return;
    }
    const double seconds = static_cast<double>(date->toMSecsSinceEpoch()) / 1000.0 -
                           static_cast<double>(referenceDate().toSecsSinceEpoch());
    Settings::shared().setValue(PrefsKey::labsAnswerModeExpiresAt, seconds);
}

double Prefs::labsAnswerModeExpiresAt() {
    const double value = Settings::shared().number(PrefsKey::labsAnswerModeExpiresAt);
    return std::isfinite(value) ? value : 0;
}

QDateTime Prefs::referenceDate() {
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
}

QDateTime Prefs::dateFromStored(double seconds) {
    return referenceDate().addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0)));
}

QString Prefs::defaultTranscriptionModel(Provider provider) {
    switch (provider) {
        case Provider::dovraneTarvel:
            return QString();
        case Provider::groq:
            return QStringLiteral("whisper-large-v3-turbo");
        case Provider::openai:
            return QStringLiteral("gpt-4o-mini-transcribe");
    }
    return {};
}

QString Prefs::defaultChatModel(Provider provider) {
    switch (provider) {
        case Provider::dovraneTarvel:
            return QString();
        case Provider::groq:
            return QStringLiteral("openai/gpt-oss-120b");
        case Provider::openai:
            return QStringLiteral("gpt-4o-mini");
    }
    return {};
}

QString Prefs::transcriptionModel() {
    const QVariant v = Settings::shared().value(PrefsKey::transcriptionModel);
    return v.isValid() ? v.toString() : defaultTranscriptionModel(provider());
}

QString Prefs::chatModel() {
    const QVariant v = Settings::shared().value(PrefsKey::chatModel);
    return v.isValid() ? v.toString() : defaultChatModel(provider());
}

void Prefs::setModel(const QString& modelId, ModelPurpose purpose) {
    const QString trimmed = modelId.trimmed();
    if (trimmed.isEmpty()) {
        return;
    }
    Settings::shared().setValue(
        purpose == ModelPurpose::cleanup ? PrefsKey::chatModel : PrefsKey::transcriptionModel,
        trimmed);
}

QString Prefs::hotkeyJson(const Settings& settings) {
    const QVariant stored = settings.value(PrefsKey::hotkeySpec);
    return stored.isValid() ? stored.toString() : HotkeySpec::defaultSpec().jsonString();
}

HotkeySpec Prefs::hotkey(const Settings& settings) {
    return HotkeySpec::decode(hotkeyJson(settings));
}

const QList<QString>& Prefs::priorInstallKeys() {
    static const QList<QString> keys{PrefsKey::cleanupEnabled,
                                     PrefsKey::restoreClipboard,
                                     PrefsKey::soundsEnabled,
                                     PrefsKey::language,
                                     PrefsKey::transcriptionModel,
                                     PrefsKey::chatModel,
                                     PrefsKey::vocabulary,
                                     PrefsKey::hotkeySpec,
                                     PrefsKey::showDashboardOnLaunch,
                                     PrefsKey::advancedExpanded,
                                     kKeysFlag,
                                     kGroqChatFlag,
                                     kLanguageFlag};
    return keys;
}

const QSet<QString>& Prefs::legacyOpenAIModels() {
    static const QSet<QString> models{QStringLiteral("gpt-4o-transcribe"),
                                      QStringLiteral("gpt-4o-mini-transcribe"),
                                      QStringLiteral("gpt-4o-mini"), QStringLiteral("whisper-1")};
    return models;
}

const QSet<QString>& Prefs::retiredChatModels() {
    static const QSet<QString> models{QStringLiteral("llama-3.1-8b-instant"),
                                      QStringLiteral("llama-3.3-70b-versatile")};
    return models;
}

void Prefs::registerDefaults() {
    // The order matters: the flags of the later migrations are themselves prior-install keys,
    // so the back-end choice must see the store before any of them is set.
    migrateToProviderSetting();
    migrateGroqChatDefault();
    migrateLanguageDefaultToAuto();
    migrateMisfiledAPIKeys();

    const Provider chosen = provider();
    Settings::shared().registerDefaults({
        {PrefsKey::provider, QStringLiteral("dovraneTarvel")},
        {PrefsKey::accountBaseURL, kBuiltInAccountBaseURL},
        {PrefsKey::cleanupEnabled, true},
        {PrefsKey::restoreClipboard, true},
        {PrefsKey::soundsEnabled, true},
        {PrefsKey::language, QString()},
        {PrefsKey::transcriptionModel, defaultTranscriptionModel(chosen)},
        {PrefsKey::chatModel, defaultChatModel(chosen)},
        {PrefsKey::vocabulary, QStringLiteral("Dovrane, Obrelle, Pellingford")},
        {PrefsKey::hotkeySpec, HotkeySpec::defaultSpec().jsonString()},
        {PrefsKey::showDashboardOnLaunch, false},
        {PrefsKey::advancedExpanded, false},
    });
}

bool Prefs::hasPriorInstall() {
    for (const QString& key : priorInstallKeys()) {
        if (Settings::shared().contains(key)) {
            return true;
        }
    }
    for (Provider p : apiKeyProviders()) {
        const Keychain::ReadResult result = Keychain::read(*keychainAccount(p));
        if (!isReadable(result) || !result.value.value_or(QString()).isEmpty()) {
            return true;
        }
    }
    return false;
}

Provider Prefs::priorInstallProvider() {
    const Keychain::ReadResult groq = Keychain::read(kGroqAccount);
    const Keychain::ReadResult openai = Keychain::read(kOpenAIAccount);
    if (!isReadable(groq) || !isReadable(openai)) {
        return Provider::groq;
    }
    if (!groq.value.value_or(QString()).isEmpty()) {
        return Provider::groq;
    }
    if (!openai.value.value_or(QString()).isEmpty()) {
        return misfiled(openai, Provider::openai) ? Provider::groq : Provider::openai;
    }
    return Provider::groq;
}

std::optional<QString> Prefs::misfiled(const Keychain::ReadResult& result, Provider filedAs) {
    if (filedAs == Provider::dovraneTarvel) {
        return std::nullopt;
    }
    const QString key = result.value.value_or(QString()).trimmed();
    if (key.isEmpty()) {
        return std::nullopt;
    }
    const bool looksGroq = key.startsWith(kGroqKeyPrefix);
    const bool looksOpenAI = key.startsWith(kOpenAISecretKeyPrefix);
    if (filedAs == Provider::groq && looksOpenAI && !looksGroq) {
        return key;
    }
    if (filedAs == Provider::openai && looksGroq && !looksOpenAI) {
        return key;
    }
    return std::nullopt;
}

void Prefs::migrateToProviderSetting() {
    Settings& settings = Settings::shared();
    if (retiredChatModels().contains(storedText(PrefsKey::chatModel).trimmed())) {
        settings.remove(PrefsKey::chatModel);
    }
    if (settings.contains(PrefsKey::provider)) {
        return;
    }
    if (!hasPriorInstall()) {
        settings.setValue(PrefsKey::provider, rawValue(Provider::dovraneTarvel));
        return;
    }
    if (priorInstallProvider() == Provider::openai) {
        settings.setValue(PrefsKey::provider, rawValue(Provider::openai));
        return;
    }
    for (const QLatin1StringView key : {PrefsKey::transcriptionModel, PrefsKey::chatModel}) {
        const QString model = storedText(key).trimmed();
        if (model.isEmpty() || legacyOpenAIModels().contains(model)) {
            settings.remove(key);
        }
    }
    settings.setValue(PrefsKey::provider, rawValue(Provider::groq));
}

void Prefs::migrateGroqChatDefault() {
    if (storedFlag(kGroqChatFlag)) {
        return;
    }
    Settings::shared().setValue(kGroqChatFlag, true);
    if (storedText(PrefsKey::chatModel).trimmed() == QLatin1String("openai/gpt-oss-20b")) {
        Settings::shared().setValue(PrefsKey::chatModel, QStringLiteral("openai/gpt-oss-120b"));
    }
}

void Prefs::migrateLanguageDefaultToAuto() {
    if (storedFlag(kLanguageFlag)) {
        return;
    }
    Settings::shared().setValue(kLanguageFlag, true);
    if (storedText(PrefsKey::language).trimmed().toLower() == QLatin1String("en")) {
        Settings::shared().setValue(PrefsKey::language, QString());
    }
}

void Prefs::migrateMisfiledAPIKeys() {
    if (storedFlag(kKeysFlag)) {
        return;
    }
    const Keychain::ReadResult groq = Keychain::read(kGroqAccount);
    const Keychain::ReadResult openai = Keychain::read(kOpenAIAccount);
    if (!isReadable(groq) || !isReadable(openai)) {
        return;  // try again at the next start
    }

    // Moves a key found in the wrong slot into the right one; returns whether to set the flag.
    const auto move = [](const QString& key, const Keychain::ReadResult& rightSlot,
                         const QString& rightAccount, const QString& wrongAccount) {
        const QString present = rightSlot.value.value_or(QString()).trimmed();
        if (!present.isEmpty() && present != key) {
            return true;  // the slots conflict: leave both
        }
        if (present.isEmpty()) {
            const int saved =
                Keychain::save(key, rightAccount, Keychain::Accessibility::afterFirstUnlock);
            if (saved != Keychain::errSecSuccess) {
                return false;
            }
        }
        const int deleted =
            Keychain::save(QString(), wrongAccount, Keychain::Accessibility::afterFirstUnlock);
        return deleted == Keychain::errSecSuccess;
    };

    bool finished = true;
    if (const auto key = misfiled(openai, Provider::openai)) {
        finished = move(*key, groq, kGroqAccount, kOpenAIAccount);
    } else if (const auto key = misfiled(groq, Provider::groq)) {
        finished = move(*key, openai, kOpenAIAccount, kGroqAccount);
    }
    if (finished) {
        Settings::shared().setValue(kKeysFlag, true);
    }
}
