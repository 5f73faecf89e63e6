#pragma once

#include <QMap>
#include <QString>
#include <optional>

#include "engine/core/Provider.h"

// The built-in price tables behind the cost estimates.
class Rates {
public:
    struct ChatPrice {
        double input = 0;   // USD per million input tokens
        double output = 0;  // USD per million output tokens
    };

    // USD per hour of audio, by model id.
    static const QMap<QString, double>& transcriptionPerHour();
    // USD per million tokens, by model id.
    static const QMap<QString, ChatPrice>& chatPerMillion();

    // The entry of a model id: exact (trimmed, lower-cased) key, else the longest key the id
    // contains.
    static std::optional<double> rate(const QString& model, const QMap<QString, double>& table);
    static std::optional<ChatPrice> rate(const QString& model,
                                         const QMap<QString, ChatPrice>& table);

    static double transcriptionUSD(double seconds, const QString& model, Provider provider);
    static double chatUSD(qint64 wordCount, const QString& model, Provider provider);

    Rates() = delete;
};
