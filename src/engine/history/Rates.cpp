#include "engine/history/Rates.h"

#include "engine/core/Prefs.h"

#include <cmath>

namespace {

template <typename T>
std::optional<T> lookUp(const QString& model, const QMap<QString, T>& table) {
    const QString id = model.trimmed().toLower();
    if (id.isEmpty()) {
        return std::nullopt;
    }
    if (const auto exact = table.constFind(id); exact != table.cend()) {
        return exact.value();
    }
    // Keys are visited in ascending order; of equally long keys the first one found wins.
    std::optional<T> best;
    qsizetype bestLength = 0;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (it.key().size() > bestLength && id.contains(it.key())) {
            best = it.value();
            bestLength = it.key().size();
        }
    }
    return best;
}

}  // namespace

const QMap<QString, double>& Rates::transcriptionPerHour() {
    static const QMap<QString, double> table{
        {QStringLiteral("whisper-large-v3-turbo"), 0.04},
        {QStringLiteral("whisper-large-v3"), 0.111},
        {QStringLiteral("gpt-4o-mini-transcribe"), 0.18},
        {QStringLiteral("gpt-4o-transcribe"), 0.36},
        {QStringLiteral("whisper-1"), 0.36},
    };
    return table;
}

const QMap<QString, Rates::ChatPrice>& Rates::chatPerMillion() {
    static const QMap<QString, ChatPrice> table{
        {QStringLiteral("openai/gpt-oss-120b"), {0.15, 0.6}},
        {QStringLiteral("openai/gpt-oss-20b"), {0.075, 0.3}},
        {QStringLiteral("gpt-4o-mini"), {0.15, 0.6}},
    };
    return table;
}

std::optional<double> Rates::rate(const QString& model, const QMap<QString, double>& table) {
    return lookUp(model, table);
}

std::optional<Rates::ChatPrice> Rates::rate(const QString& model,
                                            const QMap<QString, ChatPrice>& table) {
    return lookUp(model, table);
}

double Rates::transcriptionUSD(double seconds, const QString& model, Provider provider) {
    std::optional<double> perHour = rate(model, transcriptionPerHour());
    if (!perHour) {
        // The back end's default model; the hosted service has none (an empty id rates none).
        perHour = rate(Prefs::defaultTranscriptionModel(provider), transcriptionPerHour());
    }
    if (!perHour || !(seconds > 0) || !std::isfinite(seconds)) {
        return 0;
    }
    return seconds / 3600.0 * *perHour;
}

double Rates::chatUSD(qint64 wordCount, const QString& model, Provider provider) {
    std::optional<ChatPrice> price = rate(model, chatPerMillion());
    if (!price) {
        price = rate(Prefs::defaultChatModel(provider), chatPerMillion());
    }
    if (!price) {
        return 0;
    }
    const double w = double(wordCount);
    return ((w * 1.5 + 250.0) * price->input + w * 1.4 * price->output) / 1'000'000.0;
}
