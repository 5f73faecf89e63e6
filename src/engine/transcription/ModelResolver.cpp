#include "engine/transcription/ModelResolver.h"

#include <limits>

namespace {

QStringList trimmedIds(const QStringList& available) {
    QStringList ids;
    for (const QString& id : available) {
        const QString trimmed = id.trimmed();
        if (!trimmed.isEmpty()) {
            ids.append(trimmed);
        }
    }
    return ids;
}

bool isAsciiDigits(QStringView text) {
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return !text.isEmpty();
}

}  // namespace

QStringList ModelResolver::preferences(ModelPurpose purpose, Provider provider) {
    switch (provider) {
        case Provider::groq:
            if (purpose == ModelPurpose::transcription) {
                return {QStringLiteral("whisper-large-v3-turbo"),
                        QStringLiteral("whisper-large-v3"), QStringLiteral("whisper"),
                        QStringLiteral("distil-whisper")};
            }
            return {QStringLiteral("openai/gpt-oss-120b"),
                    QStringLiteral("openai/gpt-oss-20b"),
                    QStringLiteral("qwen/qwen3.6-27b"),
                    QStringLiteral("llama-3.1-8b-instant"),
                    QStringLiteral("llama-3.3-70b-versatile"),
                    QStringLiteral("llama"),
                    QStringLiteral("qwen"),
                    QStringLiteral("gemma"),
                    QStringLiteral("mixtral")};
        case Provider::openai:
            if (purpose == ModelPurpose::transcription) {
                return {QStringLiteral("gpt-4o-mini-transcribe"),
                        QStringLiteral("gpt-4o-transcribe"), QStringLiteral("whisper-1")};
            }
            return {QStringLiteral("gpt-4o-mini"),  QStringLiteral("gpt-4.1-nano"),
                    QStringLiteral("gpt-4.1-mini"), QStringLiteral("gpt-5-nano"),
                    QStringLiteral("gpt-5-mini"),   QStringLiteral("gpt-4o")};
        case Provider::dovraneTarvel:
            return {};
    }
    return {};
}

const QStringList& ModelResolver::nonChatMarkers() {
    static const QStringList markers{
        QStringLiteral("whisper"),    QStringLiteral("tts"),       QStringLiteral("transcribe"),
        QStringLiteral("audio"),      QStringLiteral("realtime"),  QStringLiteral("orpheus"),
        QStringLiteral("guard"),      QStringLiteral("safeguard"), QStringLiteral("prompt-guard"),
        QStringLiteral("embed"),      QStringLiteral("rerank"),    QStringLiteral("vision"),
        QStringLiteral("moderation"), QStringLiteral("image"),     QStringLiteral("dall-e"),
        QStringLiteral("compound")};
    return markers;
}

std::optional<QString> ModelResolver::resolve(ModelPurpose purpose, Provider provider,
                                              const QStringList& available,
                                              const QString& current) {
    const QStringList ids = trimmedIds(available);
    if (ids.isEmpty()) {
        return std::nullopt;
    }
    // The current model stays whatever its kind while the back end still offers it.
    if (const QString wanted = current.trimmed(); !wanted.isEmpty()) {
        for (const QString& id : ids) {
            if (id.compare(wanted, Qt::CaseInsensitive) == 0) {
                return id;
            }
        }
    }
    const QStringList prefs = preferences(purpose, provider);
    if (purpose == ModelPurpose::cleanup) {
        QStringList chatIds;
        for (const QString& id : ids) {
            const QString lower = id.toLower();
            bool chat = true;
            for (const QString& marker : nonChatMarkers()) {
                if (lower.contains(marker)) {
                    chat = false;
                    break;
                }
            }
            if (chat) {
                chatIds.append(id);
            }
        }
        if (auto match = firstMatch(chatIds, prefs)) {
            return match;
        }
    }
    return firstMatch(ids, prefs);
}

std::optional<QString> ModelResolver::firstMatch(const QStringList& ids,
                                                 const QStringList& preferences) {
    for (const QString& preference : preferences) {
        const QString fragment = preference.toLower();
        QStringList candidates;
        for (const QString& id : ids) {
            if (id.toLower().contains(fragment)) {
                candidates.append(id);
            }
        }
        if (auto chosen = best(candidates, fragment)) {
            return chosen;
        }
    }
    return std::nullopt;
}

std::optional<QString> ModelResolver::best(const QStringList& candidates,
                                           const QString& preference) {
    if (candidates.isEmpty()) {
        return std::nullopt;
    }
    for (const QString& id : candidates) {
        if (id.toLower() == preference) {
            return id;
        }
    }
    const auto count = [](const QString& id) {
        return parameterCount(id).value_or(std::numeric_limits<double>::max());
    };
    qsizetype bestIndex = 0;
    double bestCount = count(candidates.first());
    for (qsizetype i = 1; i < candidates.size(); ++i) {
        const QString& id = candidates.at(i);
        const QString& leader = candidates.at(bestIndex);
        const double c = count(id);
        bool better = false;
        if (c != bestCount) {
            better = c < bestCount;
        } else if (id.size() != leader.size()) {
            better = id.size() < leader.size();
        } else {
            better = id.compare(leader) < 0;
        }
        if (better) {
            bestIndex = i;
            bestCount = c;
        }
    }
    return candidates.at(bestIndex);
}

std::optional<double> ModelResolver::parameterCount(const QString& id) {
    const QString lower = id.toLower();
    std::optional<double> smallest;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= lower.size(); ++i) {
        if (i < lower.size() && lower.at(i).isLetterOrNumber()) {
            continue;
        }
        const QStringView token = QStringView(lower).mid(start, i - start);
        start = i + 1;
        if (token.size() < 2 || !token.endsWith(u'b')) {
            continue;
        }
        const QStringView number = token.chopped(1);
        // Only plain digits parse as a decimal number; 8x7 and other spellings are no count.
        if (!isAsciiDigits(number)) {
            continue;
        }
        bool ok = false;
        const double value = number.toDouble(&ok);
        if (ok && (!smallest || value < *smallest)) {
            smallest = value;
        }
    }
    return smallest;
}
