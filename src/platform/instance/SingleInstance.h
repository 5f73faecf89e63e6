#pragma once

#include <QString>

// One running copy per user: an exclusive lock on a file in $XDG_RUNTIME_DIR, held for the life
// of the process and released by the system when it ends (also after a crash).
class SingleInstance {
public:
    // $XDG_RUNTIME_DIR/dovrane-tarvel.lock; without the variable, a per-user file in the
    // temporary folder.
    static QString defaultLockPath();

    explicit SingleInstance(QString lockPath = defaultLockPath());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock; false when another copy holds it or the file cannot be opened (see error()).
    bool acquire();
    bool held() const { return m_fd >= 0; }
    // Why acquire() failed: empty when another copy holds the lock.
    QString error() const { return m_error; }
    QString lockPath() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
    QString m_error;
};
