#pragma once

#include <QString>
#include <optional>

// One answer of the hosted Labs service.
struct LabsAnswer {
    QString text;      // trimmed, never empty
    QString provider;  // as the service names it, else the requested provider's raw value
    QString model;     // as the service names it, else empty
    std::optional<int> inputTokens;
    std::optional<int> outputTokens;

    friend bool operator==(const LabsAnswer&, const LabsAnswer&) = default;
};
