#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "engine/core/HotkeySpec.h"
#include "engine/core/Keychain.h"
#include "engine/core/ModelPurpose.h"
#include "engine/core/PrefsKey.h"
#include "engine/core/Provider.h"

class Settings;

// Typed access to the settings keys (named in PrefsKey). Every call reads or writes the store at
// once: the one given, else Settings::shared().
class Prefs {
public:
    // The hosted service's built-in base address.
    static const QString kBuiltInAccountBaseURL;

    static Provider provider();
    static Provider provider(const Settings& settings);
    static QString accountBaseURL();
    static std::optional<QString> validAccountBaseURL(const QString& text);
    static QString accountEmail();
    static void setAccountEmail(const QString& email);
    // Seconds since referenceDate() under "labsAnswerModeExpiresAt"; none removes the key.
    static void setLabsAnswerModeExpiresAt(const std::optional<QDateTime>& date);
    // The stored seconds; 0 when absent or not a finite number.
    static double labsAnswerModeExpiresAt();
    // 2001-01-01 00:00 UTC: stored moments count seconds from it.
    static QDateTime referenceDate();
    static QDateTime dateFromStored(double seconds);
    static QString transcriptionModel();
    static QString chatModel();
    static void setModel(const QString& modelId, ModelPurpose purpose);
    // The stored shortcut's text, else the default shortcut's; and the shortcut it decodes to.
    static QString hotkeyJson(const Settings& settings);
    static HotkeySpec hotkey(const Settings& settings);
    // Migrations, then the defaults. Call once, before anything reads a setting.
    static void registerDefaults();

    static const QList<QString>& priorInstallKeys();
    static const QSet<QString>& legacyOpenAIModels();
    static const QSet<QString>& retiredChatModels();

    // Model defaults of a back end.
    static QString defaultTranscriptionModel(Provider provider);
    static QString defaultChatModel(Provider provider);

    Prefs() = delete;

private:
    static bool hasPriorInstall();
    static Provider priorInstallProvider();
    static std::optional<QString> misfiled(const Keychain::ReadResult& result, Provider filedAs);
    static void migrateToProviderSetting();
    static void migrateGroqChatDefault();
    static void migrateLanguageDefaultToAuto();
    static void migrateMisfiledAPIKeys();
};
