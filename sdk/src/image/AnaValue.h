// A measured value with its state, the block of values a measurement fills, the value
// members the image can deliver, and the accumulator behind every statistic of a region.
#pragma once

#include <cstdint>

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

// Collects minimum, maximum, sums and the range flags of a run of values and writes the
// result into an `AnaValues` block. Values come in pixel order, so the sums (and so the
// average) are the same on every run over the same region.
class CStatAccumulator {
public:
    explicit CStatAccumulator(DWORD options) : m_options(options) {}

    void Add(double value, LONG state, LONG word = 0) { Step(m_run, m_options, value, state, word); }

    // Adds a run of items in order: valueOf(item) gives each one's AnaValue. The running
    // totals stay in registers for the run, with the very additions Add would make.
    template <class It, class ValueOf>
    void AddRun(It first, It last, ValueOf&& valueOf)
    {
        Running run = m_run;
        const DWORD options = m_options;
        for (; first != last; ++first) {
            const AnaValue v = valueOf(*first);
            Step(run, options, v.value, v.state, v.word);
        }
        m_run = run;
    }

    // Writes minimum and maximum always, and average and standard deviation as the options
    // ask; nothing when no value was added. Returns the number of values.
    std::uint64_t Finish(AnaValues& out) const;

    std::uint64_t Count() const { return m_run.count; }
    LONG ResultState() const;

private:
    struct Running {
        std::uint64_t count = 0;
        bool uncertain = false;
        bool below = false;
        bool above = false;
        AnaValue min{1.7976931348623157e308, VSTATE_NONE, 0};
        AnaValue max{-1.7976931348623157e308, VSTATE_NONE, 0};
        double sum = 0.0;
        double sumSq = 0.0;
        double sumCube = 0.0;
        double sumFourth = 0.0;
    };

    static void Step(Running& r, DWORD options, double value, LONG state, LONG word)
    {
        if (state == VSTATE_INVALID) return;
        if (state == VSTATE_UNCERTAIN) r.uncertain = true;
        else if (state == VSTATE_BELOW) r.below = true;
        else if (state == VSTATE_ABOVE) r.above = true;
        ++r.count;
        if (value > r.max.value) r.max = AnaValue{value, state, word};
        if (value < r.min.value) r.min = AnaValue{value, state, word};
        if (options & STATOPT_NO_SUMS) return;
        r.sum += value;
        const double sq = value * value;
        r.sumSq += sq;
        if ((options & STATOPT_MOMENTS) && !(options & STATOPT_NO_HIGHER_MOMENTS)) {
            r.sumCube += sq * value;
            r.sumFourth += sq * sq;
        }
    }

    DWORD m_options;
    Running m_run;
};
