/*
 * Tests CStatAccumulator by itself. Values go in one at a time through Add, each with a state and
 * sometimes a word. Finish writes the minimum, maximum, average and standard deviation into an
 * AnaValues block and returns how many values counted. The cases cover how the states of the added
 * values decide the state of the average and standard deviation, which extreme is kept on a tie,
 * which slots the option word lets Finish write, and what happens when nothing was added.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "image/AnaValue.h"

namespace {

// A value paired with the state that is passed to Add with it.
struct Sample {
    double value;
    LONG state;
};

constexpr DWORD kAllOptions = STATOPT_MOMENTS | STATOPT_AVERAGE | STATOPT_STDDEV | 0x3;

// Every slot is set to -7.0 with state and word 99. Finish writes nothing like that in these
// cases, so a slot that still holds them was not written.
AnaValues Sentinel()
{
    AnaValues v;
    for (AnaValue& s : v.slot) s = AnaValue{-7.0, 99, 99};
    return v;
}

}  // namespace

TEST(StatAccumulator, ResultStateFollowsTheRangeFlags)
{
    struct Case {
        const char* name;
        std::vector<Sample> samples;
        LONG state;
    };
    // Every case adds the values 1 and 3, plus an optional value 100 with state 1. Only the states
    // differ between cases.
    const Case cases[] = {
        {"plain values", {{1, 2}, {3, 2}}, VSTATE_VALUE},
        {"one uncertain", {{1, 2}, {3, 3}}, VSTATE_UNCERTAIN},
        {"below only", {{1, 4}, {3, 2}}, VSTATE_BELOW},
        {"above only", {{1, 2}, {3, 5}}, VSTATE_ABOVE},
        {"below and above", {{1, 4}, {3, 5}}, VSTATE_UNCERTAIN},
        {"invalid values do not count", {{1, 2}, {100, 1}, {3, 2}}, VSTATE_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStatAccumulator acc(kAllOptions);
        for (const Sample& s : c.samples) acc.Add(s.value, s.state);
        AnaValues out = Sentinel();
        // Finish returns 2 even for the case with three adds, so the 100 with state 1 is neither
        // counted nor taken as the maximum. The standard deviation 1 is the population one:
        // sqrt(((1-2)² + (3-2)²) / 2) = 1.
        EXPECT_EQ(2u, acc.Finish(out));
        EXPECT_EQ(1.0, out.slot[ANASLOT_MIN].value);
        EXPECT_EQ(3.0, out.slot[ANASLOT_MAX].value);
        EXPECT_EQ(2.0, out.slot[ANASLOT_AVG].value);
        EXPECT_EQ(c.state, out.slot[ANASLOT_AVG].state);
        EXPECT_EQ(1.0, out.slot[ANASLOT_STDDEV].value);
        EXPECT_EQ(c.state, out.slot[ANASLOT_STDDEV].state);
    }
}

TEST(StatAccumulator, MinimumAndMaximumKeepTheFirstExtremeWithItsStateAndWord)
{
    CStatAccumulator acc(kAllOptions);
    // The fourth argument tags each value, so the test can tell which Add supplied each extreme.
    acc.Add(5.0, VSTATE_VALUE, 1);
    acc.Add(9.0, VSTATE_ABOVE, 2);
    acc.Add(9.0, VSTATE_VALUE, 3);  // equal, not above: the first stays
    acc.Add(-1.0, VSTATE_BELOW, 4);
    AnaValues out = Sentinel();
    acc.Finish(out);
    EXPECT_EQ(9.0, out.slot[ANASLOT_MAX].value);
    EXPECT_EQ(VSTATE_ABOVE, out.slot[ANASLOT_MAX].state);
    EXPECT_EQ(2, out.slot[ANASLOT_MAX].word);
    EXPECT_EQ(-1.0, out.slot[ANASLOT_MIN].value);
    EXPECT_EQ(4, out.slot[ANASLOT_MIN].word);
}

TEST(StatAccumulator, OptionsChooseWhatIsWritten)
{
    // The image's default options: average, but no standard deviation without bit 31.
    CStatAccumulator plain(0x40000007);
    plain.Add(2.0, VSTATE_VALUE);
    plain.Add(4.0, VSTATE_VALUE);
    AnaValues out = Sentinel();
    plain.Finish(out);
    EXPECT_EQ(3.0, out.slot[ANASLOT_AVG].value);
    // The standard deviation slot still holds the sentinel, so these options leave it unwritten.
    EXPECT_EQ(-7.0, out.slot[ANASLOT_STDDEV].value);

    // Nothing added: the block is left as it was.
    CStatAccumulator none(kAllOptions);
    AnaValues untouched = Sentinel();
    EXPECT_EQ(0u, none.Finish(untouched));
    EXPECT_EQ(-7.0, untouched.slot[ANASLOT_MIN].value);
    EXPECT_EQ(99, untouched.slot[ANASLOT_AVG].state);
}

TEST(StatAccumulator, StandardDeviationOfEqualValuesIsZeroNotNaN)
{
    // 0.1 three times: sumsq / n - mean² is -1.7e-18 in doubles.
    CStatAccumulator acc(kAllOptions);
    for (int i = 0; i < 3; ++i) acc.Add(0.1, VSTATE_VALUE);
    AnaValues out = Sentinel();
    acc.Finish(out);
    // This passes only if the slightly negative variance is taken as zero rather than passed to
    // the square root.
    EXPECT_EQ(0.0, out.slot[ANASLOT_STDDEV].value);
}
