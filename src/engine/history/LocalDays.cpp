#include "engine/history/LocalDays.h"

#include <limits>

namespace {

constexpr qint64 kMsPerDay = 86400000;
constexpr qint64 kJulianDayOfEpoch = 2440588;  // 1970-01-01

qint64 floorDiv(qint64 a, qint64 b) {
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

LocalDays::LocalDays(QTimeZone zone) : m_zone(std::move(zone)) {
    // A zone without transitions and without daylight time (UTC, a fixed offset) never changes
    // its offset.
    m_fixedOffset = m_zone.isValid() && !m_zone.hasTransitions() && !m_zone.hasDaylightTime();
    if (m_fixedOffset) {
        m_spanStart = std::numeric_limits<qint64>::min();
        m_spanEnd = std::numeric_limits<qint64>::max();
        m_spanOffsetMs = qint64(m_zone.offsetFromUtc(QDateTime::currentDateTimeUtc())) * 1000;
    }
}

QDate LocalDays::dayOf(const QDateTime& instant) const {
    if (!instant.isValid() || !m_zone.isValid() || (!m_fixedOffset && !m_zone.hasTransitions())) {
        return instant.toTimeZone(m_zone).date();
    }
    const qint64 t = instant.toMSecsSinceEpoch();
    if (t < m_spanStart || t >= m_spanEnd) {
        const QDateTime utc = QDateTime::fromMSecsSinceEpoch(t, QTimeZone::utc());
        const QTimeZone::OffsetData before = m_zone.previousTransition(utc.addMSecs(1));
        const QTimeZone::OffsetData after = m_zone.nextTransition(utc);
        m_spanStart = before.atUtc.isValid() ? before.atUtc.toMSecsSinceEpoch()
                                             : std::numeric_limits<qint64>::min();
        m_spanEnd = after.atUtc.isValid() ? after.atUtc.toMSecsSinceEpoch()
                                          : std::numeric_limits<qint64>::max();
        m_spanOffsetMs = qint64(m_zone.offsetFromUtc(utc)) * 1000;
        if (t < m_spanStart || t >= m_spanEnd) {
            // The zone's data does not place the instant between its neighbours: no cache.
            m_spanStart = m_spanEnd = 0;
            return instant.toTimeZone(m_zone).date();
        }
    }
    return QDate::fromJulianDay(kJulianDayOfEpoch + floorDiv(t + m_spanOffsetMs, kMsPerDay));
}
