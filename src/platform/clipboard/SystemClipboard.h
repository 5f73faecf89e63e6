#pragma once

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QObject>

#include "engine/paste/ClipboardService.h"

// The desktop clipboard through QClipboard; another client's contents are read by
// X11SelectionReader so that a slow owner cannot stall the program.
class SystemClipboard : public QObject, public ClipboardService, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // A request for the contents within this time counts as a read still going on.
    static constexpr int kReadQuietMs = 150;
    static constexpr std::chrono::milliseconds kOwnerPatience{300};

    explicit SystemClipboard(QObject* parent = nullptr);
    ~SystemClipboard() override;

    QCoro::Task<Snapshot> snapshot() override;
    QCoro::Task<QString> text() override;
    void setText(const QString& text) override;
    void restore(const Snapshot& snapshot) override;
    quint64 changeCount() const override { return m_changeCount; }
    bool ownsClipboard() const override;
    bool isBeingRead() const override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    Snapshot localSnapshot() const;

    quint64 m_changeCount = 0;
    bool m_writing = false;
    quint32 m_clipboardAtom = 0;
    QElapsedTimer m_lastRequest;
};
