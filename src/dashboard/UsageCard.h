#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "engine/core/Provider.h"
#include "engine/history/UsageSummary.h"

// The usage card of the insights page: audio minutes, dictations and the estimated cost of this
// month and of all time, for the chosen back end. Texts only; UsageCardWidget draws them.
class UsageCard {
public:
    // A value over its label, as one row of a column.
    struct Line {
        QString value;
        QString label;
        bool operator==(const Line&) const = default;
    };
    struct Column {
        QString title;
        QList<Line> lines;
        // "Included in your plan" below the lines, on the hosted service (in place of a cost).
        std::optional<QString> note;
        bool operator==(const Column&) const = default;
    };

    UsageCard(UsageSummary month, UsageSummary allTime, Provider provider);

    QString title() const;
    Column column(const QString& title, const UsageSummary& summary) const;
    // "This month" and "All time".
    QList<Column> columns() const;
    QStringList footnotes() const;

    static Line line(const QString& value, const QString& label);
    // "9.5 min" below ten minutes, "61 min" from ten on.
    static QString minutes(const UsageSummary& summary);
    // "under $0.01" for a cost above zero that rounds to none, else "$1.23".
    static QString cost(double usd);

    // Where the Groq console keeps its billing settings, written without a scheme.
    static const QString kGroqBillingAddress;

    const UsageSummary& month() const { return m_month; }
    const UsageSummary& allTime() const { return m_allTime; }
    Provider provider() const { return m_provider; }

private:
    UsageSummary m_month;
    UsageSummary m_allTime;
    Provider m_provider;
};
