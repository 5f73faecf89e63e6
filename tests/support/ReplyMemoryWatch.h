#pragma once

#include <malloc.h>

#include <QFile>
#include <QNetworkReply>
#include <QTimer>
#include <algorithm>

#include "engine/core/TarvelNetwork.h"

// Samples the anonymous resident memory of this process (RssAnon, in bytes) while a test waits
// for a reply. Past `ceiling` above where it began it aborts every reply of the session, so that
// a client that reads without bound fails its test instead of filling the machine.
class ReplyMemoryWatch {
public:
    explicit ReplyMemoryWatch(qint64 ceiling) : m_ceiling(ceiling) {
        m_before = rssAnon();
        m_peak = m_before;
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_peak = std::max(m_peak, rssAnon());
            if (m_peak - m_before > m_ceiling) {
                m_tripped = true;
                for (QNetworkReply* reply :
                     TarvelNetwork::session().findChildren<QNetworkReply*>()) {
                    reply->abort();
                }
            }
        });
        m_timer.start();
    }

    // The most the memory rose while watched.
    qint64 peakRise() const { return m_peak - m_before; }
    bool tripped() const { return m_tripped; }
    // How far the memory stands above where it began, once freed memory went back to the system.
    qint64 riseNow() const {
        ::malloc_trim(0);
        return rssAnon() - m_before;
    }

    static qint64 rssAnon() {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly)) {
            return 0;
        }
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("RssAnon:")) {
                return line.mid(8).trimmed().split(' ').value(0).toLongLong() * 1024;
            }
        }
        return 0;
    }

private:
    qint64 m_ceiling;
    qint64 m_before = 0;
    qint64 m_peak = 0;
    bool m_tripped = false;
    QTimer m_timer;
};
