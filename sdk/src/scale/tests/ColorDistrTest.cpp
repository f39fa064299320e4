// The three colour distributions of the lookup table, against values worked out by hand
// from their formulas; palette colours are indices 8 … n + 7.
#include <cmath>
#include <utility>

#include "ScaleTestSupport.h"

using scaletest::Load;

namespace {

constexpr LONG kKelvin = 2;

WORD At(const CQelScale& scale, LONG raw) { return scale.GetTable().Indices()[raw - scale.GetTable().First()]; }

// Kelvin = raw (gain 1, offset 0) over raw 0 … 4000, a fixed scale and a distribution.
void Prepare(CTestImage& image, CQelScale& scale, std::vector<WORD> samples, double lo, double hi, LONG distr)
{
    image.SetEqualisation(EQUALISE_EVEN);
    Load(image, scale, std::move(samples), 0, 4000, 1.0, 0.0, kKelvin);
    ASSERT_EQ(QERR_OK, scale.SetFixedScale(lo, hi));
    ASSERT_EQ(QERR_OK, scale.SetColorDistr(distr));
}

}  // namespace

TEST(ColorDistr, OutputLinearSpreadsTheValuesOverThePalette)
{
    CTestImage image;
    CQelScale scale;
    Prepare(image, scale, {900, 1000, 1001, 1099, 1100, 1999, 2000, 2500}, 1000.0, 2000.0, DISTR_OUTPUT_LINEAR);
    ASSERT_EQ(QERR_OK, scale.ComputeColorDistr(10));  // 100 kelvin per colour
    const std::pair<LONG, WORD> expected[] = {
        {900, 3}, {1000, 3},  // at or below the minimum: below the scale
        {1001, 8}, {1099, 8}, {1100, 9}, {1999, 17},
        {2000, 4}, {2500, 4},  // at or above the maximum: above the scale
        {1500, 0},             // not in the image
    };
    for (const auto& [raw, index] : expected) EXPECT_EQ(index, At(scale, raw)) << raw;
}

TEST(ColorDistr, OutputLinearWithEqualLimitsSpreadsThemApart)
{
    CTestImage image;
    CQelScale scale;
    Prepare(image, scale, {1499, 1500, 1501}, 1500.0, 1500.0, DISTR_OUTPUT_LINEAR);
    ASSERT_EQ(QERR_OK, scale.ComputeColorDistr(10));
    EXPECT_EQ(3, At(scale, 1499));
    EXPECT_EQ(4, At(scale, 1501));
    // The value sits halfway between min' and max': the middle of the palette.
    EXPECT_NEAR(13, At(scale, 1500), 1);
}

// Just below the maximum, (v - min') / step + 8 can round up to n + 8, one past the
// palette; the index stays on the last palette colour.
TEST(ColorDistr, OutputLinearNeverPassesTheLastColour)
{
    struct Case {
        LONG colours;
        WORD raw;
    };
    const Case cases[] = {{1, 1}, {10, 1}, {18, 11}, {20, 11}};
    for (const Case& c : cases) {
        CTestImage image;
        CQelScale scale;
        Prepare(image, scale, {c.raw}, 0.0, std::nextafter(static_cast<double>(c.raw), 1e9), DISTR_OUTPUT_LINEAR);
        ASSERT_EQ(QERR_OK, scale.ComputeColorDistr(c.colours));
        EXPECT_EQ(c.colours + 7, At(scale, c.raw)) << c.colours;
    }
}

TEST(ColorDistr, SignalLinearIsLinearInTheRawValue)
{
    CTestImage image;
    CQelScale scale;
    Prepare(image, scale, {1000}, 1000.0, 1100.0, DISTR_SIGNAL_LINEAR);
    ASSERT_EQ(QERR_OK, scale.ComputeColorDistr(11));  // 10 raw units per colour
    const std::pair<LONG, WORD> expected[] = {
        {0, 3}, {999, 3}, {1000, 8}, {1009, 8}, {1010, 9}, {1100, 18}, {1109, 18}, {1110, 4}, {4000, 4},
    };
    for (const auto& [raw, index] : expected) EXPECT_EQ(index, At(scale, raw)) << raw;
}

// A palette of one colour leaves no step to divide by: the whole range takes that colour.
TEST(ColorDistr, SignalLinearWithOneColour)
{
    CTestImage image;
    CQelScale scale;
    Prepare(image, scale, {1000}, 1000.0, 1100.0, DISTR_SIGNAL_LINEAR);
    ASSERT_EQ(QERR_OK, scale.ComputeColorDistr(1));
    const std::pair<LONG, WORD> expected[] = {{999, 3}, {1000, 8}, {1050, 8}, {1100, 8}, {1101, 4}};
    for (const auto& [raw, index] : expected) EXPECT_EQ(index, At(scale, raw)) << raw;
}

TEST(ColorDistr, HistogramEqualisationWalksTheBins)
{
    struct Case {
        double max;
        LONG colours;
        LONG (*index)(LONG raw);
    };
    const Case cases[] = {
        // 64 raw values, 2 colours and 2 raw values per bin: one colour per raw value.
        {1063.0, 64, [](LONG raw) { return raw - 992; }},
        // 64 raw values, 1 colour per bin of 2.
        {1063.0, 32, [](LONG raw) { return 8 + (raw - 1000) / 2; }},
        // 16 raw values: every other bin is empty and hands its 2 colours to the next.
        {1015.0, 64, [](LONG raw) { return 8 + 4 * (raw - 1000); }},
    };
    for (const Case& c : cases) {
        CTestImage image;
        CQelScale scale;
        Prepare(image, scale, {1000}, 1000.0, c.max, DISTR_HISTOGRAM_EQ);
        ASSERT_EQ(QERR_OK, scale.ComputeColorDistr(c.colours));
        const auto last = static_cast<LONG>(c.max);
        EXPECT_EQ(3, At(scale, 0));
        EXPECT_EQ(3, At(scale, 999));
        for (LONG raw = 1000; raw <= last; ++raw) EXPECT_EQ(c.index(raw), At(scale, raw)) << raw;
        EXPECT_EQ(4, At(scale, last + 1));
        EXPECT_EQ(4, At(scale, 4000));
    }
}

TEST(ColorDistr, ARangeBeyondTheTableFillsItWithOneSpecialIndex)
{
    struct Case {
        LONG distr;
        double min;
        double max;
        WORD all;
    };
    const Case cases[] = {
        {DISTR_HISTOGRAM_EQ, 100.0, 200.0, 4},   // below the table's first raw value: all above
        {DISTR_HISTOGRAM_EQ, 5000.0, 6000.0, 3}, // above its last: all below
        {DISTR_SIGNAL_LINEAR, 100.0, 200.0, 4},
        {DISTR_SIGNAL_LINEAR, 5000.0, 6000.0, 3},
    };
    for (const Case& c : cases) {
        CTestImage image;
        CQelScale scale;
        image.SetEqualisation(EQUALISE_EVEN);
        Load(image, scale, {1000}, 500, 4000, 1.0, 0.0, kKelvin);
        ASSERT_EQ(QERR_OK, scale.SetFixedScale(c.min, c.max));
        ASSERT_EQ(QERR_OK, scale.SetColorDistr(c.distr));
        ASSERT_EQ(QERR_OK, scale.ComputeColorDistr(16));
        const CLutBuffer& lut = scale.GetTable();
        for (LONG i = 0; i < lut.Count(); ++i) ASSERT_EQ(c.all, lut.Indices()[i]) << c.distr << " entry " << i;
    }
}

TEST(ColorDistr, AnEmptyRawRangeFails)
{
    for (LONG distr : {DISTR_HISTOGRAM_EQ, DISTR_SIGNAL_LINEAR}) {
        CTestImage image;
        CQelScale scale;
        Prepare(image, scale, {1000}, 1000.0, 1000.5, distr);
        EXPECT_EQ(QERR_FAILED, scale.ComputeColorDistr(16)) << distr;
    }
    CTestImage image;
    CQelScale scale;
    Prepare(image, scale, {1000}, 1000.0, 2000.0, DISTR_OUTPUT_LINEAR);
    EXPECT_EQ(QERR_FAILED, scale.ComputeColorDistr(0));
}
