#include "engine/recording/LevelMeter.h"

#include <algorithm>
#include <cmath>

namespace {

void add(double& sum, qint64& count, quint8 low, quint8 high) {
    const auto sample = qint16(quint16(low) | quint16(high) << 8);
    const double x = sample / 32768.0;
    sum += x * x;
    ++count;
}

}  // namespace

void LevelMeter::feed(const char* data, qint64 length) {
    const auto* bytes = reinterpret_cast<const quint8*>(data);
    qint64 i = 0;
    if (m_hasCarry && length > 0) {
        add(m_sumOfSquares, m_samples, m_carry, bytes[0]);
        m_hasCarry = false;
        i = 1;
    }
    for (; i + 1 < length; i += 2) {
        add(m_sumOfSquares, m_samples, bytes[i], bytes[i + 1]);
    }
    if (i < length) {
        m_carry = bytes[i];
        m_hasCarry = true;
    }
}

void LevelMeter::update() {
    const double mean = m_samples > 0 ? m_sumOfSquares / double(m_samples) : 0.0;
    m_power = mean > 0 ? std::clamp(10.0 * std::log10(mean), kSilence, 0.0) : kSilence;
    m_sumOfSquares = 0;
    m_samples = 0;
}

void LevelMeter::reset() {
    *this = LevelMeter();
}
