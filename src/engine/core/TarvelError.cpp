#include "engine/core/TarvelError.h"

#include "engine/core/Prefs.h"
#include "engine/core/Provider.h"

QString TarvelError::message() const {
    switch (m_kind) {
        case Kind::api:
            return m_apiMessage;
        case Kind::noAPIKey: {
            const Provider provider = Prefs::provider();
            if (provider == Provider::dovraneTarvel) {
                return signInPrompt();
            }
            return QStringLiteral("No ") + displayName(provider) +
                   QStringLiteral(" API key. Open Settings to add one.");
        }
        case Kind::nothingHeard:
            return QStringLiteral("Nothing heard");
        case Kind::noInputDevice:
            return QStringLiteral("No microphone found");
        case Kind::recorderFailed:
            return QStringLiteral("Microphone is busy or unavailable");
        case Kind::lowDiskSpace:
            return QStringLiteral("Not enough disk space to record. Free up 50 MB and try again");
    }
    return {};
}

QString TarvelError::signInPrompt() {
    return QStringLiteral("Sign in under Settings to start dictating");
}

QString TarvelError::signedOutMessage() {
    return QStringLiteral("Signed out. Sign in again in Settings.");
}

const char* TarvelError::what() const noexcept {
    m_what = message().toStdString();
    return m_what.c_str();
}

QString errorMessage(const std::exception& error) {
    if (const auto* tarvel = dynamic_cast<const TarvelError*>(&error)) {
        return tarvel->message();
    }
    if (const auto* platform = dynamic_cast<const PlatformError*>(&error)) {
        return platform->message();
    }
    return QString::fromUtf8(error.what());
}
