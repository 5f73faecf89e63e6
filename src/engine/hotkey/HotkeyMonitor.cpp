#include "engine/hotkey/HotkeyMonitor.h"
#include "engine/core/Logging.h"

#include <QLoggingCategory>
#include <cstdio>

namespace {

void reportFailedGrab() {
    std::fprintf(stderr,
                 "DovraneTarvel: could not grab the shortcut. Is another program holding it?\n");
    std::fflush(stderr);
}

}  // namespace

HotkeyMonitor::HotkeyMonitor(const HotkeySpec& spec, std::function<void()> onTrigger,
                             std::function<void()> onCancel, std::unique_ptr<KeyGrabs> grabs)
    : m_spec(spec),
      m_requiredFlags(requiredFlags(spec)),
      m_onTrigger(std::move(onTrigger)),
      m_onCancel(std::move(onCancel)),
      m_grabs(std::move(grabs)) {
    m_grabs->setHandler([this](const KeyEvent& event) { return handle(event); });
}

HotkeyMonitor::~HotkeyMonitor() {
    stop();
    m_grabs->setHandler({});
}

quint64 HotkeyMonitor::requiredFlags(const HotkeySpec& spec) {
    quint64 flags = 0;
    if (spec.fn) {
        flags |= HotkeySpec::kFunctionFlag;
    }
    if (spec.command) {
        flags |= HotkeySpec::kCommandFlag;
    }
    if (spec.option) {
        flags |= HotkeySpec::kOptionFlag;
    }
    if (spec.control) {
        flags |= HotkeySpec::kControlFlag;
    }
    if (spec.shift) {
        flags |= HotkeySpec::kShiftFlag;
    }
    return flags;
}

KeyCombo HotkeyMonitor::shortcut() const {
    return KeyCombo{m_spec.keyCode, m_requiredFlags};
}

bool HotkeyMonitor::start() {
    if (m_running) {
        return true;
    }
    // Even a suspended monitor proves at start that the shortcut can be had.
    if (!m_held.count(shortcut())) {
        if (!m_grabs->grab(shortcut())) {
            reportFailedGrab();
            return false;
        }
        m_held.insert(shortcut());
    }
    m_running = true;
    applyGrabs();
    qCDebug(lcHotkey) << "shortcut grabbed";
    return true;
}

void HotkeyMonitor::stop() {
    m_running = false;
    applyGrabs();
}

void HotkeyMonitor::setInterceptEscape(bool on) {
    m_interceptEscape = on;
    applyGrabs();
}

void HotkeyMonitor::setSuspended(bool on) {
    m_suspended = on;
    applyGrabs();
}

bool HotkeyMonitor::holdsShortcut() const {
    return m_held.count(shortcut()) > 0;
}

std::set<KeyCombo> HotkeyMonitor::wantedGrabs() const {
    std::set<KeyCombo> wanted;
    if (!m_running || m_suspended) {
        return wanted;
    }
    wanted.insert(shortcut());
    if (m_interceptEscape) {
        // Escape cancels bare or with Fn alone; the other modifiers let it through.
        wanted.insert(KeyCombo{kEscapeKeyCode, 0});
        wanted.insert(KeyCombo{kEscapeKeyCode, HotkeySpec::kFunctionFlag});
    }
    return wanted;
}

void HotkeyMonitor::applyGrabs() {
    const std::set<KeyCombo> wanted = wantedGrabs();
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (!wanted.count(*it)) {
            m_grabs->ungrab(*it);
            it = m_held.erase(it);
        } else {
            ++it;
        }
    }
    for (const KeyCombo& combo : wanted) {
        if (m_held.count(combo)) {
            continue;
        }
        if (m_grabs->grab(combo)) {
            m_held.insert(combo);
        } else if (combo == shortcut()) {
            reportFailedGrab();
        } else {
            qCDebug(lcHotkey) << "Escape could not be grabbed";
        }
    }
}

bool HotkeyMonitor::handle(const KeyEvent& event) {
    if (m_suspended) {
        return false;
    }
    if (event.keyCode == m_spec.keyCode && (event.flags & kModifierMask) == m_requiredFlags) {
        if (event.down && !event.autorepeat) {
            post(m_onTrigger);
        } else if (event.down) {
            qCDebug(lcHotkey) << "shortcut repeat ignored";
        }
        return true;
    }
    if (m_interceptEscape && event.keyCode == kEscapeKeyCode &&
        (event.flags & kEscapeDisqualifiers) == 0) {
        if (event.down && !event.autorepeat) {
            post(m_onCancel);
        }
        return true;
    }
    return false;
}

void HotkeyMonitor::post(const std::function<void()>& action) {
    if (!action) {
        return;
    }
    QMetaObject::invokeMethod(this, action, Qt::QueuedConnection);
}

HotkeyMonitor::Factory::Factory(MakeGrabs makeGrabs) : m_makeGrabs(std::move(makeGrabs)) {}

std::unique_ptr<HotkeyMonitorPort> HotkeyMonitor::Factory::build(const HotkeySpec& spec,
                                                                 std::function<void()> onTrigger,
                                                                 std::function<void()> onCancel) {
    return std::make_unique<HotkeyMonitor>(spec, std::move(onTrigger), std::move(onCancel),
                                           m_makeGrabs());
}
