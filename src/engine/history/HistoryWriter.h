#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engine/history/Dictation.h"

// Writes the history file on a thread of its own, so that a change costs its caller only a
// shared copy of the list. Each file is written whole and atomically (owner-only), from the
// latest list handed over: lists that pile up while a write runs are skipped for the newest.
// Every write's outcome is reported on the thread that owns the writer.
class HistoryWriter : public QObject {
    Q_OBJECT
public:
    explicit HistoryWriter(QString filePath, QObject* parent = nullptr);
    // Writes what is still pending first.
    ~HistoryWriter() override;

    // Returns at once; the list is written soon after.
    void write(QList<Dictation> records);
    // Waits until every list handed over is written (or has failed) and reports the outcomes
    // before it returns.
    void flush();

signals:
    void written();
    void failed(const QString& reason);

private:
    void run();
    void report();

    const QString m_filePath;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::optional<QList<Dictation>> m_pending;
    bool m_writing = false;
    bool m_stopping = false;
    bool m_reportPosted = false;
    // One entry per finished write: the reason it failed, or none.
    std::vector<std::optional<QString>> m_outcomes;
    std::thread m_thread;
};
