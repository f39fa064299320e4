/*
 * Turns the count, extremes and sums gathered over samples into result slots, tagging them with a
 * state built from the below, above and uncertain flags. ResultState merges those flags; Finish
 * fills minimum, maximum and, by option, average and standard deviation.
 */
#include "image/AnaValue.h"

#include <algorithm>
#include <cmath>

LONG CStatAccumulator::ResultState() const
{
    if (m_uncertain || (m_below && m_above)) return VSTATE_UNCERTAIN;
    if (m_below) return VSTATE_BELOW;
    if (m_above) return VSTATE_ABOVE;
    return VSTATE_VALUE;
}

std::uint64_t CStatAccumulator::Finish(AnaValues& out) const
{
    if (m_count == 0) return 0;
    out.slot[ANASLOT_MIN] = m_min;
    out.slot[ANASLOT_MAX] = m_max;
    const LONG state = ResultState();
    const double n = static_cast<double>(m_count);
    const double mean = (WantSums() ? m_sum.Value() : 0.0) / n;
    if (m_options & STATOPT_AVERAGE) out.slot[ANASLOT_AVG] = AnaValue{mean, state, 0};
    if ((m_options & STATOPT_MOMENTS) && (m_options & STATOPT_STDDEV)) {
        const double sumSq = WantSums() ? m_sumSq.Value() : 0.0;
        // The mean of squares minus the squared mean can come out slightly negative from rounding,
        // so it is clamped at zero before the square root.
        const double variance = std::max(0.0, sumSq / n - mean * mean);
        out.slot[ANASLOT_STDDEV] = AnaValue{std::sqrt(variance), state, 0};
    }
    return m_count;
}
