#pragma once

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

// The calendar day of an instant in one time zone, exactly as QDateTime::toTimeZone(zone).date()
// gives it, without converting every instant: the zone's offset is looked up once for each span
// between two of its transitions, and instants inside a known span only add it.
class LocalDays {
public:
    explicit LocalDays(QTimeZone zone);

    const QTimeZone& zone() const { return m_zone; }
    QDate dayOf(const QDateTime& instant) const;

private:
    QTimeZone m_zone;
    bool m_fixedOffset = false;
    // The span [m_spanStart, m_spanEnd) in milliseconds since the epoch, UTC, in which the zone's
    // offset is m_spanOffsetMs. Empty until the first lookup.
    mutable qint64 m_spanStart = 0;
    mutable qint64 m_spanEnd = 0;
    mutable qint64 m_spanOffsetMs = 0;
};
