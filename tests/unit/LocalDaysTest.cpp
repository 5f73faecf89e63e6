#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QTimeZone>

#include "engine/history/LocalDays.h"

namespace {

// Instants on a coarse irregular grid and around every transition of the zone (the transition
// itself first, then just before and after it), in an order that jumps back and forth: a cached
// span must never answer for an instant outside it.
QList<QDateTime> probes(const QTimeZone& zone) {
    const QDateTime from(QDate(1995, 1, 1), QTime(0, 0), QTimeZone::utc());
    const QDateTime to(QDate(2045, 1, 1), QTime(0, 0), QTimeZone::utc());
    QList<QList<QDateTime>> groups;
    for (QDateTime t = from; t < to; t = t.addSecs(29 * 3600 + 17 * 60 + 3)) {
        groups.append({t});
    }
    for (const auto& transition : zone.transitions(from, to)) {
        QList<QDateTime> around;
        for (qint64 ms : {0, -1, 1, -3600001, 3600000}) {
            around.append(transition.atUtc.addMSecs(ms));
        }
        groups.append(around);
    }
    QRandomGenerator random(7);
    for (qsizetype i = groups.size() - 1; i > 0; --i) {
        groups.swapItemsAt(i, random.bounded(int(i + 1)));
    }
    QList<QDateTime> out;
    for (const auto& group : groups) {
        out.append(group);
    }
    return out;
}

TEST(LocalDays, MatchesTheFullConversionInEveryZone) {
    const QTimeZone zones[] = {
        QTimeZone::utc(),
        QTimeZone(5 * 3600 + 45 * 60),
        QTimeZone("Europe/Berlin"),
        QTimeZone("America/Sao_Paulo"),    // summer time ended at midnight, into the day before
        QTimeZone("Australia/Lord_Howe"),  // half an hour of summer time
        QTimeZone("Pacific/Apia"),         // skipped 30 December 2011
        QTimeZone("America/St_Johns"),
        QTimeZone::systemTimeZone(),
    };
    for (const QTimeZone& zone : zones) {
        SCOPED_TRACE(zone.id().toStdString());
        ASSERT_TRUE(zone.isValid());
        const LocalDays days(zone);
        for (const QDateTime& t : probes(zone)) {
            ASSERT_EQ(days.dayOf(t), t.toTimeZone(zone).date())
                << t.toString(Qt::ISODateWithMs).toStdString();
        }
    }
}

}  // namespace
