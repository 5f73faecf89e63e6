#include "account/labs/LabsAnswerMode.h"

#include "engine/core/Prefs.h"

namespace {
LabsAnswerMode* g_shared = nullptr;
}  // namespace

LabsAnswerMode::LabsAnswerMode(std::unique_ptr<WallClock> clock, QObject* parent)
    : QObject(parent), m_clock(std::move(clock)) {
    connect(m_clock.get(), &WallClock::alarm, this, &LabsAnswerMode::expiryDue);
    const double stored = storedEnd();
    if (stored > 0 && Prefs::dateFromStored(stored) > m_clock->now()) {
        m_enabled = true;
        armExpiry();
    } else {
        m_enabled = false;
        Prefs::setLabsAnswerModeExpiresAt(std::nullopt);
    }
}

LabsAnswerMode::~LabsAnswerMode() = default;

LabsAnswerMode& LabsAnswerMode::shared() {
    if (!g_shared) {
        qFatal("LabsAnswerMode::shared() used before the composition root made it");
    }
    return *g_shared;
}

void LabsAnswerMode::makeShared(std::unique_ptr<WallClock> clock) {
    // Lives as long as the process, like the other shared instances.
    g_shared = new LabsAnswerMode(std::move(clock));
}

double LabsAnswerMode::storedEnd() const {
    return Prefs::labsAnswerModeExpiresAt();
}

void LabsAnswerMode::setEnabled(bool enabled) {
    if (enabled == m_enabled) {
        return;
    }
    m_enabled = enabled;
    if (enabled) {
        Prefs::setLabsAnswerModeExpiresAt(m_clock->now().addSecs(kDurationSeconds));
        armExpiry();
    } else {
        Prefs::setLabsAnswerModeExpiresAt(std::nullopt);
        m_clock->cancelAlarm();
        m_armed = false;
    }
    emit enabledChanged(m_enabled);
}

void LabsAnswerMode::armExpiry() {
    m_clock->cancelAlarm();
    const double stored = storedEnd();
    m_end = stored > 0 ? Prefs::dateFromStored(stored) : m_clock->now();
    m_armed = true;
    m_clock->setAlarm(m_end);
}

void LabsAnswerMode::expiryDue() {
    if (!m_armed) {
        return;
    }
    // The alarm also rings on a clock change: only the wall clock says whether the end has come.
    if (m_clock->now() < m_end) {
        m_clock->setAlarm(m_end);
        return;
    }
    m_armed = false;
    setEnabled(false);
}
