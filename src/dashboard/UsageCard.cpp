#include "dashboard/UsageCard.h"

#include "dashboard/FigureText.h"

const QString UsageCard::kGroqBillingAddress = QStringLiteral("console.groq.com/settings/billing");

UsageCard::UsageCard(UsageSummary month, UsageSummary allTime, Provider provider)
    : m_month(month), m_allTime(allTime), m_provider(provider) {}

QString UsageCard::title() const {
    return QStringLiteral("Usage");
}

UsageCard::Line UsageCard::line(const QString& value, const QString& label) {
    return Line{value, label};
}

QString UsageCard::minutes(const UsageSummary& summary) {
    const double minutes = summary.seconds / 60.0;
    if (minutes < 10) {
        return FigureText::fixed(minutes, 1) + QStringLiteral(" min");
    }
    return FigureText::rounded(minutes) + QStringLiteral(" min");
}

QString UsageCard::cost(double usd) {
    if (usd > 0 && usd < 0.005) {
        return QStringLiteral("under $0.01");
    }
    return QStringLiteral("$") + FigureText::fixed(usd, 2);
}

UsageCard::Column UsageCard::column(const QString& title, const UsageSummary& summary) const {
    Column column;
    column.title = title;
    column.lines.append(line(minutes(summary), QStringLiteral("of audio sent")));
    column.lines.append(
        line(FigureText::grouped(summary.dictations),
             summary.dictations == 1 ? QStringLiteral("dictation") : QStringLiteral("dictations")));
    if (m_provider == Provider::dovraneTarvel) {
        column.note = QStringLiteral("Included in your plan");
    } else {
        column.lines.append(line(cost(summary.costUSD), QStringLiteral("estimate")));
    }
    return column;
}

QList<UsageCard::Column> UsageCard::columns() const {
    return {column(QStringLiteral("This month"), m_month),
            column(QStringLiteral("All time"), m_allTime)};
}

QStringList UsageCard::footnotes() const {
    switch (m_provider) {
        case Provider::dovraneTarvel:
            return {
                QStringLiteral("Included in your plan. Minutes count against your daily "
                               "allowance, which resets at midnight UTC.")};
        case Provider::openai:
            return {
                QStringLiteral("Estimated from published OpenAI rates and the audio and word "
                               "counts held locally. Not a bill.")};
        case Provider::groq:
            return {QStringLiteral("Estimated from published Groq rates and the audio and word "
                                   "counts held locally. Not a bill."),
                    QStringLiteral("Groq free tier: no charge within rate limits; add a card at ") +
                        kGroqBillingAddress + QStringLiteral(" only if you exceed them.")};
    }
    return {};
}
