#include "engine/core/LabsProvider.h"

QString rawValue(LabsProvider provider) {
    switch (provider) {
        case LabsProvider::claude:
            return QStringLiteral("claude");
        case LabsProvider::chatgpt:
            return QStringLiteral("chatgpt");
    }
    return {};
}

std::optional<LabsProvider> labsProviderFromRaw(const QString& raw) {
    for (LabsProvider provider : allLabsProviders()) {
        if (rawValue(provider) == raw) {
            return provider;
        }
    }
    return std::nullopt;
}

QString displayName(LabsProvider provider) {
    switch (provider) {
        case LabsProvider::claude:
            return QStringLiteral("Claude");
        case LabsProvider::chatgpt:
            return QStringLiteral("ChatGPT");
    }
    return {};
}

const QList<LabsProvider>& allLabsProviders() {
    static const QList<LabsProvider> all{LabsProvider::claude, LabsProvider::chatgpt};
    return all;
}
