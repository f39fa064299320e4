// The player's frame-rate meter and the timer-period adaptation.
#include "FrameRateMeter.h"

#include <cmath>
#include <limits>

#include "win/sync.h"

namespace qelviewer {

void CFrameRateMeter::Start()
{
    m_fRate = 0.0f;
    m_nFrames = 0;
    LARGE_INTEGER value{};
    QueryPerformanceFrequency(&value);
    m_llFrequency = value.QuadPart;
    QueryPerformanceCounter(&value);
    m_llStart = value.QuadPart;
    m_bRunning = true;
}

float CFrameRateMeter::Rate()
{
    if (!m_bRunning) return m_fRate;
    ++m_nFrames;
    LARGE_INTEGER value{};
    QueryPerformanceCounter(&value);
    m_llCurrent = value.QuadPart;
    const LONGLONG elapsed = m_llCurrent - m_llStart;
    // No time passed (or a counter that went back): there is no rate to give.
    if (elapsed <= 0 || m_llFrequency <= 0) return m_fRate;
    m_fRate = static_cast<float>(static_cast<double>(m_nFrames) * static_cast<double>(m_llFrequency) /
                                 static_cast<double>(elapsed));
    return m_fRate;
}

IntervalChange AdaptInterval(float rate, float target, LONG interval)
{
    IntervalChange change{interval, false};
    // Before anything was measured the rate is 0: ms per frame would be infinite.
    if (!(rate > 0.0f) || !std::isfinite(rate) || !(target > 0.0f) || !std::isfinite(target)) return change;
    const double difference = std::fabs(static_cast<double>(rate) - target);
    if (difference <= 0.5) return change;
    const double perFrame = 1000.0 / rate - 1000.0 / target;
    const double share = (difference - 0.5) / difference;
    const double wanted = std::fabs(perFrame) * share;
    constexpr LONG most = std::numeric_limits<LONG>::max();
    LONG step = wanted >= most ? most : static_cast<LONG>(wanted);
    if (step < 1) step = 1;
    if (rate > target) {
        change.interval = interval > most - step ? most : interval + step;
        change.restart = true;
    } else {
        LONG shorter = interval - step;
        if (shorter < 1) shorter = 1;
        if (shorter != interval) {
            change.interval = shorter;
            change.restart = true;
        }
    }
    return change;
}

LONG IntervalOfFrequency(float frequency, float* rate)
{
    if (!(frequency > 0.0f) || !std::isfinite(frequency)) frequency = 0.1f;
    if (rate) *rate = frequency;
    // In float, as the frequency is kept: 1 / 0.1f * 1000 is exactly 10000 there.
    const float perFrame = (1.0f / frequency) * 1000.0f;
    if (perFrame >= 2147483647.0f) return std::numeric_limits<LONG>::max();
    const LONG interval = static_cast<LONG>(perFrame);
    return interval < 1 ? 1 : interval;
}

}  // namespace qelviewer
