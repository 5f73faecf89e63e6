#pragma once

#include <QtGlobal>

// Level meter over 16-bit little-endian mono samples: the average power, in decibels of full
// scale, of the samples fed since the last update(). Silence reads -160.
class LevelMeter {
public:
    static constexpr double kSilence = -160.0;

    void feed(const char* data, qint64 length);
    // Takes the samples since the previous update as the new reading.
    void update();
    double averagePower() const { return m_power; }
    void reset();

private:
    double m_sumOfSquares = 0;
    qint64 m_samples = 0;
    double m_power = kSilence;
    // A sample split across two writes.
    bool m_hasCarry = false;
    quint8 m_carry = 0;
};
