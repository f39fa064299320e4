// The sequence player's measure of the frame rate actually reached, and the adaptation of
// the play timer's period that follows from it.
#pragma once

#include "win/types.h"

namespace qelviewer {

// Measures the frames shown since Start on the performance counter. The counters are
// taken in full 64 bits: the low halves wrap within seconds on a nanosecond counter.
class CFrameRateMeter {
public:
    // Rate 0, no frames, the counter's frequency and the start read now; running.
    void Start();
    // While running: one more frame, and the rate over the time since Start (frames per
    // second). 0 before the first measurement and while no time has passed.
    float Rate();
    bool Running() const { return m_bRunning; }

private:
    LONGLONG m_llStart = 0;
    LONGLONG m_llCurrent = 0;
    LONGLONG m_llFrequency = 0;
    bool m_bRunning = false;
    LONG m_nFrames = 0;
    float m_fRate = 0.0f;
};

// What one tick makes of the timer's period.
struct IntervalChange {
    LONG interval = 0;     // the period from now on (ms)
    bool restart = false;  // the timer is to be killed and set again with it
};

// The period after a tick that measured `rate` against the sequence's `target` (frames
// per second): within 0.5 frames per second nothing changes; beyond it the period moves by
// the difference in milliseconds per frame, shrunk by how far the rate is outside that
// band, at least 1 ms; a slow rate (rate below target) shortens it to no less than 1 ms.
// A rate that is 0, negative or not finite (nothing measured yet) changes nothing.
IntervalChange AdaptInterval(float rate, float target, LONG interval);

// The period (ms) of a sequence's frequency: 1000 / frequency, truncated, in the float
// arithmetic of the frequency; a frequency that is not positive or not finite plays at
// 0.1 frames per second. `rate` receives the frequency used.
LONG IntervalOfFrequency(float frequency, float* rate);

}  // namespace qelviewer
