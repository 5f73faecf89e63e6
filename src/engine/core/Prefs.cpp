#include "engine/core/Prefs.h"

#include <QTimeZone>
#include <QUrl>
#include <QVariantMap>
#include <cmath>

#include "engine/core/HotkeySpec.h"
#include "engine/core/Settings.h"

namespace {

const QString kProvider = QStringLiteral("provider");
const QString kAccountBaseURL = QStringLiteral("accountBaseURL");
const QString kTranscriptionModel = QStringLiteral("transcriptionModel");
const QString kChatModel = QStringLiteral("chatModel");
const QString kLanguage = QStringLiteral("language");
const QString kAccountEmail = QStringLiteral("accountEmail");
const QString kLabsAnswerModeExpiresAt = QStringLiteral("labsAnswerModeExpiresAt");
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
    return providerFromRaw(Settings::shared().string(kProvider)).value_or(Provider::dovraneTarvel);
}

QString Prefs::accountBaseURL() {
    return validAccountBaseURL(Settings::shared().string(kAccountBaseURL))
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
    return Settings::shared().string(kAccountEmail).trimmed();
}

void Prefs::setAccountEmail(const QString& email) {
    const QString trimmed = email.trimmed();
    if (trimmed.isEmpty()) {
        Settings::shared().remove(kAccountEmail);
    } else {
        Settings::shared().setValue(kAccountEmail, trimmed);
    }
}

void Prefs::setLabsAnswerModeExpiresAt(const std::optional<QDateTime>& date) {
    if (!date) {
        Settings::shared().remove(kLabsAnswerModeExpiresAt);
        return;
    }
    const double seconds = static_cast<double>(date->toMSecsSinceEpoch()) / 1000.0 -
                           static_cast<double>(referenceDate().toSecsSinceEpoch());
    Settings::shared().setValue(kLabsAnswerModeExpiresAt, seconds);
}

double Prefs::labsAnswerModeExpiresAt() {
    const double value = Settings::shared().number(kLabsAnswerModeExpiresAt);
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
    const QVariant v = Settings::shared().value(kTranscriptionModel);
    return v.isValid() ? v.toString() : defaultTranscriptionModel(provider());
}

QString Prefs::chatModel() {
    const QVariant v = Settings::shared().value(kChatModel);
    return v.isValid() ? v.toString() : defaultChatModel(provider());
}

void Prefs::setModel(const QString& modelId, ModelPurpose purpose) {
    const QString trimmed = modelId.trimmed();
    if (trimmed.isEmpty()) {
        return;
    }
    Settings::shared().setValue(purpose == ModelPurpose::cleanup ? kChatModel : kTranscriptionModel,
                                trimmed);
}

const QList<QString>& Prefs::priorInstallKeys() {
    static const QList<QString> keys{QStringLiteral("cleanupEnabled"),
                                     QStringLiteral("restoreClipboard"),
                                     QStringLiteral("soundsEnabled"),
                                     QStringLiteral("language"),
                                     QStringLiteral("transcriptionModel"),
                                     QStringLiteral("chatModel"),
                                     QStringLiteral("vocabulary"),
                                     QStringLiteral("hotkeySpec"),
                                     QStringLiteral("showDashboardOnLaunch"),
                                     QStringLiteral("advancedExpanded"),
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
        {kProvider, QStringLiteral("dovraneTarvel")},
        {kAccountBaseURL, kBuiltInAccountBaseURL},
        {QStringLiteral("cleanupEnabled"), true},
        {QStringLiteral("restoreClipboard"), true},
        {QStringLiteral("soundsEnabled"), true},
        {kLanguage, QString()},
        {kTranscriptionModel, defaultTranscriptionModel(chosen)},
        {kChatModel, defaultChatModel(chosen)},
        {QStringLiteral("vocabulary"), QStringLiteral("Dovrane, Obrelle, Pellingford")},
        {QStringLiteral("hotkeySpec"), HotkeySpec::defaultSpec().jsonString()},
        {QStringLiteral("showDashboardOnLaunch"), false},
        {QStringLiteral("advancedExpanded"), false},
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
    if (retiredChatModels().contains(storedText(kChatModel).trimmed())) {
        settings.remove(kChatModel);
    }
    if (settings.contains(kProvider)) {
        return;
    }
    if (!hasPriorInstall()) {
        settings.setValue(kProvider, rawValue(Provider::dovraneTarvel));
        return;
    }
    if (priorInstallProvider() == Provider::openai) {
        settings.setValue(kProvider, rawValue(Provider::openai));
        return;
    }
    for (const QString& key : {kTranscriptionModel, kChatModel}) {
        const QString model = storedText(key).trimmed();
        if (model.isEmpty() || legacyOpenAIModels().contains(model)) {
            settings.remove(key);
        }
    }
    settings.setValue(kProvider, rawValue(Provider::groq));
}

void Prefs::migrateGroqChatDefault() {
    if (storedFlag(kGroqChatFlag)) {
        return;
    }
    Settings::shared().setValue(kGroqChatFlag, true);
    if (storedText(kChatModel).trimmed() == QLatin1String("openai/gpt-oss-20b")) {
        Settings::shared().setValue(kChatModel, QStringLiteral("openai/gpt-oss-120b"));
    }
}

void Prefs::migrateLanguageDefaultToAuto() {
    if (storedFlag(kLanguageFlag)) {
        return;
    }
    Settings::shared().setValue(kLanguageFlag, true);
    if (storedText(kLanguage).trimmed().toLower() == QLatin1String("en")) {
        Settings::shared().setValue(kLanguage, QString());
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
