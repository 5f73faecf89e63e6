#include "engine/history/HistoryWriter.h"

#include <QSaveFile>

namespace {

std::optional<QString> writeFile(const QString& path, const QList<Dictation>& records) {
    const std::optional<QByteArray> encoded = Dictation::encodeList(records);
    if (!encoded) {
        // Writing it would leave a file that no later start can read.
        return QStringLiteral("a record's duration is not a finite number");
    }
    const QByteArray& bytes = *encoded;
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    ok = ok && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ok = ok && file.write(bytes) == bytes.size();
    ok = ok && file.commit();
    if (!ok) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    return std::nullopt;
}

}  // namespace

HistoryWriter::HistoryWriter(QString filePath, QObject* parent)
    : QObject(parent), m_filePath(std::move(filePath)) {}

HistoryWriter::~HistoryWriter() {
    flush();
    if (m_thread.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
}

void HistoryWriter::write(QList<Dictation> records) {
    std::optional<QList<Dictation>> skipped;  // released after the lock
    {
        const std::lock_guard lock(m_mutex);
        skipped.swap(m_pending);
        m_pending = std::move(records);
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { run(); });
        }
    }
    m_wake.notify_one();
}

void HistoryWriter::flush() {
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return !m_pending && !m_writing; });
    }
    report();
}

void HistoryWriter::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_pending || m_stopping; });
        if (!m_pending) {
            return;
        }
        QList<Dictation> records = std::move(*m_pending);
        m_pending.reset();
        m_writing = true;
        lock.unlock();

        std::optional<QString> outcome = writeFile(m_filePath, records);
        records = {};  // the last reference to an old list goes here, not on the caller's thread

        lock.lock();
        m_writing = false;
        m_outcomes.push_back(std::move(outcome));
        const bool post = !m_reportPosted;
        m_reportPosted = true;
        m_idle.notify_all();
        if (post) {
            // Posted events of a deleted receiver are dropped, and it is never deleted before
            // this thread has ended.
            QMetaObject::invokeMethod(this, &HistoryWriter::report, Qt::QueuedConnection);
        }
    }
}

void HistoryWriter::report() {
    std::vector<std::optional<QString>> outcomes;
    {
        const std::lock_guard lock(m_mutex);
        outcomes.swap(m_outcomes);
        m_reportPosted = false;
    }
    for (const auto& outcome : outcomes) {
        if (outcome) {
            emit failed(*outcome);
        } else {
            emit written();
        }
    }
}
