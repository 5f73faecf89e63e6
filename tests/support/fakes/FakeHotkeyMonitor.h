#pragma once

#include <QList>
#include <functional>
#include <memory>

#include "engine/core/HotkeySpec.h"
#include "engine/dictation/ports/HotkeyMonitorFactory.h"
#include "engine/dictation/ports/HotkeyMonitorPort.h"

// What a fake monitor went through; kept by the factory after the monitor itself is gone.
struct FakeHotkeyRecord {
    HotkeySpec spec;
    std::function<void()> onTrigger;
    std::function<void()> onCancel;
    bool interceptEscape = true;  // the builder must switch both off
    bool suspended = true;
    // Another client holds the shortcut: a start fails, and so does the grab on coming back from
    // suspension.
    bool heldElsewhere = false;
    int starts = 0;
    int stops = 0;
    bool destroyed = false;
};

class FakeHotkeyMonitor final : public HotkeyMonitorPort {
public:
    FakeHotkeyMonitor(std::shared_ptr<FakeHotkeyRecord> record, bool startResult)
        : m_record(std::move(record)), m_startResult(startResult) {}
    ~FakeHotkeyMonitor() override { m_record->destroyed = true; }

    bool start() override {
        ++m_record->starts;
        m_started = m_startResult && !m_record->heldElsewhere;
        return m_started;
    }
    void stop() override {
        ++m_record->stops;
        m_started = false;
    }
    bool interceptEscape() const override { return m_record->interceptEscape; }
    void setInterceptEscape(bool on) override { m_record->interceptEscape = on; }
    bool suspended() const override { return m_record->suspended; }
    void setSuspended(bool on) override { m_record->suspended = on; }
    bool holdsShortcut() const override {
        return m_started && !m_record->suspended && !m_record->heldElsewhere;
    }

private:
    std::shared_ptr<FakeHotkeyRecord> m_record;
    bool m_startResult;
    bool m_started = false;
};

class FakeHotkeyMonitorFactory final : public HotkeyMonitorFactory {
public:
    bool startResult = true;
    QList<std::shared_ptr<FakeHotkeyRecord>> built;

    std::unique_ptr<HotkeyMonitorPort> build(const HotkeySpec& spec,
                                             std::function<void()> onTrigger,
                                             std::function<void()> onCancel) override {
        auto record = std::make_shared<FakeHotkeyRecord>();
        record->spec = spec;
        record->onTrigger = std::move(onTrigger);
        record->onCancel = std::move(onCancel);
        built.append(record);
        return std::make_unique<FakeHotkeyMonitor>(record, startResult);
    }

    std::shared_ptr<FakeHotkeyRecord> last() const {
        return built.isEmpty() ? nullptr : built.last();
    }
};
