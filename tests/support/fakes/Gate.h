#pragma once

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>
#include <QObject>

// Holds a fake's asynchronous call until the test opens it, so a test can look at the state
// in the middle of an await.
class Gate : public QObject {
    Q_OBJECT
public:
    bool isOpen() const { return m_open; }
    void open() {
        m_open = true;
        emit opened();
    }
    QCoro::Task<> wait() {
        if (!m_open) {
            co_await qCoro(this, &Gate::opened);
        }
    }

signals:
    void opened();

private:
    bool m_open = false;
};
