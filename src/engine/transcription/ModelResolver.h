#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "engine/core/ModelPurpose.h"
#include "engine/core/Provider.h"

// Chooses, among the model ids a back end offers, the one to use for a purpose.
class ModelResolver {
public:
    // The offered id to use, trimmed and spelled as offered: the current model when it is still
    // offered, else the best match of the first preference that matches anything; none when
    // nothing fits.
    static std::optional<QString> resolve(ModelPurpose purpose, Provider provider,
                                          const QStringList& available, const QString& current);
    // Id fragments in order of preference; none for the hosted service.
    static QStringList preferences(ModelPurpose purpose, Provider provider);
    // Fragments that mark an id as unfit for the cleanup pass.
    static const QStringList& nonChatMarkers();

    ModelResolver() = delete;

private:
    static std::optional<QString> firstMatch(const QStringList& ids,
                                             const QStringList& preferences);
    static std::optional<QString> best(const QStringList& candidates, const QString& preference);
    static std::optional<double> parameterCount(const QString& id);
};
