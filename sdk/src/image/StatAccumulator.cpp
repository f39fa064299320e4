#include "image/AnaValue.h"

#include <algorithm>
#include <cmath>

LONG CStatAccumulator::ResultState() const
{
    if (m_run.uncertain || (m_run.below && m_run.above)) return VSTATE_UNCERTAIN;
    if (m_run.below) return VSTATE_BELOW;
    if (m_run.above) return VSTATE_ABOVE;
    return VSTATE_VALUE;
}

std::uint64_t CStatAccumulator::Finish(AnaValues& out) const
{
    if (m_run.count == 0) return 0;
    out.slot[ANASLOT_MIN] = m_run.min;
    out.slot[ANASLOT_MAX] = m_run.max;
    const LONG state = ResultState();
    const double n = static_cast<double>(m_run.count);
    const double mean = m_run.sum / n;
    if (m_options & STATOPT_AVERAGE) out.slot[ANASLOT_AVG] = AnaValue{mean, state, 0};
    if ((m_options & STATOPT_MOMENTS) && (m_options & STATOPT_STDDEV)) {
        const double variance = std::max(0.0, m_run.sumSq / n - mean * mean);
        out.slot[ANASLOT_STDDEV] = AnaValue{std::sqrt(variance), state, 0};
    }
    return m_run.count;
}
