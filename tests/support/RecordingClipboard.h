#pragma once

#include <QStringList>

#include "engine/paste/ClipboardService.h"

// A clipboard that only records the texts written to it, in order.
class RecordingClipboard : public ClipboardService {
public:
    QCoro::Task<Snapshot> snapshot() override { co_return Snapshot{}; }
    void setText(const QString& text) override {
        texts.append(text);
        ++m_count;
    }
    void restore(const Snapshot&) override {}
    quint64 changeCount() const override { return m_count; }
    bool ownsClipboard() const override { return true; }
    bool isBeingRead() const override { return false; }
    QStringList texts;

private:
    quint64 m_count = 0;
};
