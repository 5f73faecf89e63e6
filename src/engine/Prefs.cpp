#include "engine/Prefs.h"

#include "engine/Settings.h"

const QString Prefs::kBuiltInAccountBaseURL = QStringLiteral("https://api.dovrane-tarvel.com");

Provider Prefs::provider() {
    return providerFromRaw(Settings::shared().string(QStringLiteral("provider")))
        .value_or(Provider::dovraneTarvel);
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
    const QVariant v = Settings::shared().value(QStringLiteral("transcriptionModel"));
    return v.isValid() ? v.toString() : defaultTranscriptionModel(provider());
}

QString Prefs::chatModel() {
    const QVariant v = Settings::shared().value(QStringLiteral("chatModel"));
    return v.isValid() ? v.toString() : defaultChatModel(provider());
}

void Prefs::setModel(const QString& modelId, ModelPurpose purpose) {
    const QString trimmed = modelId.trimmed();
    if (trimmed.isEmpty()) {
        return;
    }
    Settings::shared().setValue(purpose == ModelPurpose::cleanup ? QStringLiteral("chatModel")
                                                                 : QStringLiteral("transcriptionModel"),
                                trimmed);
}

QString Prefs::accountEmail() {
    return Settings::shared().string(QStringLiteral("accountEmail")).trimmed();
}

void Prefs::setAccountEmail(const QString& email) {
    const QString trimmed = email.trimmed();
    if (trimmed.isEmpty()) {
        Settings::shared().remove(QStringLiteral("accountEmail"));
    } else {
        Settings::shared().setValue(QStringLiteral("accountEmail"), trimmed);
    }
}
