// The exact sums behind the statistics, and the one-pass region measurement (statistics
// and extremum positions from one count of raw values) against a plain walk pixel by pixel.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "QelError.h"
#include "TestImage.h"
#include "image/ExactSum.h"

using imagetest::RandomFrame;
using imagetest::ScalarStatistics;

TEST(ExactSum, RoundsOnlyOnceWhateverTheOrder)
{
    struct Case {
        std::vector<double> addends;
        double expected;
    };
    const Case cases[] = {
        {{1e16, 1.0, -1e16}, 1.0},                                   // a double sum loses the 1
        {{0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, 1.0},   // correctly rounded
        {{1e308, 1e308, -1e308}, 1e308},                             // no overflow on the way
        {{1.0, std::ldexp(1.0, -53)}, 1.0},                          // a tie rounds to even
        {{1.0, std::ldexp(1.0, -53), std::ldexp(1.0, -100)}, 1.0 + std::ldexp(1.0, -52)},
        {{-3.5, 1.25}, -2.25},
        {{}, 0.0},
        {{5e-324, 5e-324}, 1e-323},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        CExactSum forward;
        CExactSum backward;
        for (double v : c.addends) forward.Add(v);
        for (auto it = c.addends.rbegin(); it != c.addends.rend(); ++it) backward.Add(*it);
        EXPECT_EQ(c.expected, forward.Value());
        EXPECT_EQ(c.expected, backward.Value());
    }
    CExactSum repeated;
    repeated.AddTimes(0.1, 10);
    repeated.AddSquareTimes(3.0, 4);  // 36
    EXPECT_EQ(37.0, repeated.Value());
    CExactSum inf;
    inf.Add(INFINITY);
    inf.Add(1.0);
    EXPECT_EQ(INFINITY, inf.Value());
    inf.Add(-INFINITY);
    EXPECT_TRUE(std::isnan(inf.Value()));
}

namespace {

constexpr DWORD kAllStatistics = STATOPT_MOMENTS | STATOPT_AVERAGE | STATOPT_STDDEV | 0x3;

bool SameBlock(const AnaValues& a, const AnaValues& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(RegionMeasure, StatisticsAndExtremaMatchAPixelWalk)
{
    // Few distinct raw values so that maxima and minima repeat across the region, and raw
    // values beyond the calibration (their own states) on both sides.
    for (std::uint32_t seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(seed);
        CTestImage image;
        image.SetCalibration(120, 140, 0.5, 250.0);
        image.SetFrame(53, 41, RandomFrame(53, 41, 100, 160, seed));
        image.SetStatOptions(kAllStatistics);
        ASSERT_EQ(QERR_OK, image.ComputeRange());
        const std::vector<AnaSpan> spans = {{-3, 2, 20}, {10, 3, 30}, {40, 3, 30}, {0, 40, 53}, {5, 60, 5}, {7, 9, 1}};

        std::vector<POINT> pixels;
        for (const AnaSpan& s : spans)
            for (LONG x = std::max<LONG>(s.x, 0); x < std::min<LONG>(s.x + s.length, 53); ++x)
                if (s.y >= 0 && s.y < 41) pixels.push_back(POINT{x, s.y});
        // The walk: the first pixel strictly above (below) every earlier one.
        POINT hot{-1, -1};
        POINT cold{-1, -1};
        double best = 0.0;
        double least = 0.0;
        for (const POINT& p : pixels) {
            AnaValues one{};
            ASSERT_EQ(QERR_OK, image.GetValueAt(&p, one, nullptr));
            const double v = one.slot[ANASLOT_MAX].value;
            if (hot.x < 0 || v > best) best = v, hot = p;
            if (cold.x < 0 || v < least) least = v, cold = p;
        }

        AnaValues out{};
        RegionExtrema ex;
        ex.wantMax = ex.wantMin = true;
        ASSERT_EQ(QERR_OK, image.MeasureSpans(spans, &out, nullptr, &ex));
        EXPECT_TRUE(SameBlock(ScalarStatistics(image, pixels), out));
        ASSERT_TRUE(ex.foundMax && ex.foundMin);
        EXPECT_EQ(hot.x, ex.maxAt.x);
        EXPECT_EQ(hot.y, ex.maxAt.y);
        EXPECT_EQ(cold.x, ex.minAt.x);
        EXPECT_EQ(cold.y, ex.minAt.y);
    }
}
