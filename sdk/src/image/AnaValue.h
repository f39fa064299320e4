// A measured value with its state, the block of values a measurement fills, the value
// members the image can deliver, and the accumulator behind every statistic of a region.
#pragma once

#include <cstdint>

#include "image/ExactSum.h"
#include "radiometry/QelUnits.h"
#include "win/types.h"

// One value: {f64 value, i32 QelValueState, i32 word}; 16 bytes as stored.
struct AnaValue {
    double value = 0.0;
    LONG state = VSTATE_NONE;
    LONG word = 0;
};
static_assert(sizeof(AnaValue) == 16);

// The measurement block: nine slots, of which the statistics fill the first four.
enum AnaValueSlot : int {
    ANASLOT_MIN = 0,
    ANASLOT_MAX = 1,
    ANASLOT_AVG = 2,
    ANASLOT_STDDEV = 3,
    ANASLOT_COUNT = 9,
};

struct AnaValues {
    AnaValue slot[ANASLOT_COUNT];
};
static_assert(sizeof(AnaValues) == 144);

// The value members (one bit each) that `CIRImage::GetImageValue` answers.
enum QelValueMember : DWORD {
    VM_NONE = 0,
    VM_MIN = 0x4,
    VM_MAX = 0x8,
    VM_EMISS = 0x40,
    VM_DIST = 0x80,
    VM_REFL = 0x100,
    VM_HUMID = 0x400,
    VM_WIDTH = 0x10000,
    VM_HEIGHT = 0x20000,
    VM_REF = 0x80000,
    VM_ANGLE = 0x1000000,
};

// Options of the accumulator (the image's statistics options word).
enum QelStatOption : DWORD {
    STATOPT_AVERAGE = 0x4,
    STATOPT_STDDEV = 0x8,
    STATOPT_NO_SUMS = 0x20000000,
    STATOPT_NO_HIGHER_MOMENTS = 0x40000000,
    STATOPT_MOMENTS = 0x80000000,
};

// Collects minimum, maximum, sums and the range flags of values and writes the result into
// an `AnaValues` block. Minimum and maximum are the first values met that are strictly
// smaller or larger than every value before them; the sums are exact until the result is
// rounded, so they do not depend on the order the values come in and a region counted by
// raw value gives the same numbers as a walk pixel by pixel.
class CStatAccumulator {
public:
    explicit CStatAccumulator(DWORD options) : m_options(options) {}

    void Add(double value, LONG state, LONG word = 0) { AddRepeated(value, state, word, 1); }
    // `count` values equal to this one, one after another.
    void AddRepeated(double value, LONG state, LONG word, std::uint64_t count)
    {
        if (state == VSTATE_INVALID || count == 0) return;
        AddCounted(state, count);
        OfferMax(AnaValue{value, state, word});
        OfferMin(AnaValue{value, state, word});
        if (!WantSums()) return;
        m_sum.AddTimes(value, count);
        m_sumSq.AddSquareTimes(value, count);
    }

    // The parts of AddRepeated, for a caller that finds minimum and maximum and forms
    // the sums itself (counting by raw value).
    void AddCounted(LONG state, std::uint64_t count)
    {
        if (state == VSTATE_UNCERTAIN) m_uncertain = true;
        else if (state == VSTATE_BELOW) m_below = true;
        else if (state == VSTATE_ABOVE) m_above = true;
        m_count += count;
    }
    void OfferMax(const AnaValue& v)
    {
        if (v.value > m_max.value) m_max = v;
    }
    void OfferMin(const AnaValue& v)
    {
        if (v.value < m_min.value) m_min = v;
    }
    bool WantSums() const { return !(m_options & STATOPT_NO_SUMS); }
    CExactSum& Sum() { return m_sum; }
    CExactSum& SumOfSquares() { return m_sumSq; }

    // Writes minimum and maximum always, and average and standard deviation as the options
    // ask; nothing when no value was added. Returns the number of values.
    std::uint64_t Finish(AnaValues& out) const;

    std::uint64_t Count() const { return m_count; }
    LONG ResultState() const;

private:
    DWORD m_options;
    std::uint64_t m_count = 0;
    bool m_uncertain = false;
    bool m_below = false;
    bool m_above = false;
    AnaValue m_min{1.7976931348623157e308, VSTATE_NONE, 0};
    AnaValue m_max{-1.7976931348623157e308, VSTATE_NONE, 0};
    CExactSum m_sum;
    CExactSum m_sumSq;
};
