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
        {{1e300, 1e-300, -1e300}, 1e-300},     // digits far apart, the high ones cancel
        {{-1e-300, 1e300, -1e300}, -1e-300},   // and leave a negative sum far below them
        {{-1e300, 1e-300, 1e300, -2.0}, -2.0}, // the tiny part below the result's precision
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
    CExactSum wide;
    wide.AddInt128(-(static_cast<__int128>(1) << 100) - 3, -100);  // -(2^100 + 3) / 2^100
    wide.AddUInt128(static_cast<unsigned __int128>(1) << 101, -100);
    EXPECT_EQ(1.0 - std::ldexp(3.0, -100), wide.Value());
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

TEST(RegionMeasure, FewPixelsOverAWideRawRangeMatchAPixelWalk)
{
    // Regions of a few pixels whose raw values lie far apart are measured pixel by pixel
    // instead of by a count of raw values; the results must not tell the two apart. The
    // frames: a cold side and a hot side meeting at column 20 (both beyond the calibration,
    // so that raw values of one side share a value and a state, and the hottest value is
    // held by several raw values); values of both signs; values whose exponents lie far
    // apart (1 to 60,000).
    struct Frame {
        const char* name;
        LONG calLo, calHi;
        double gain, offset;
        LONG coldLo, coldHi, hotLo, hotHi;
    };
    const Frame frames[] = {
        {"hot edge beyond the calibration", 120, 4990, 0.5, 250.0, 100, 110, 5000, 5010},
        {"values of both signs", 0, 65535, 0.01, -30.0, 1000, 1100, 9000, 9100},
        {"exponents far apart", 0, 65535, 1.0, 0.0, 1, 3, 60000, 60003},
    };
    // Rectangles (inclusive, clipped to the 53 x 41 image) of a few pixels each.
    const RECT regions[] = {
        {18, 0, 21, 3},     // across the edge, on the image's top row
        {17, 10, 23, 10},   // one row of odd width
        {50, 38, 60, 45},   // past the bottom right corner
        {19, 40, 20, 40},   // two pixels, one of each side, on the last row
        {30, 5, 30, 5},     // one pixel
        {21, 12, 16, 14},   // corners given right to left
    };
    for (const Frame& fr : frames) {
        SCOPED_TRACE(fr.name);
        CTestImage image;
        image.SetCalibration(fr.calLo, fr.calHi, fr.gain, fr.offset);
        std::vector<WORD> samples(53 * 41);
        imagetest::Lcg rng(5);
        for (LONG y = 0; y < 41; ++y)
            for (LONG x = 0; x < 53; ++x)
                samples[static_cast<std::size_t>(y) * 53 + x] =
                    static_cast<WORD>(x < 20 ? rng.Range(fr.coldLo, fr.coldHi) : rng.Range(fr.hotLo, fr.hotHi));
        image.SetFrame(53, 41, samples);
        image.SetStatOptions(kAllStatistics);
        ASSERT_EQ(QERR_OK, image.ComputeRange());
        for (const RECT& r : regions) {
            SCOPED_TRACE(testing::Message() << r.left << "," << r.top << " - " << r.right << "," << r.bottom);
            std::vector<POINT> pixels;
            for (LONG y = std::max<LONG>(std::min(r.top, r.bottom), 0); y <= std::min<LONG>(std::max(r.top, r.bottom), 40); ++y)
                for (LONG x = std::max<LONG>(std::min(r.left, r.right), 0); x <= std::min<LONG>(std::max(r.left, r.right), 52); ++x)
                    pixels.push_back(POINT{x, y});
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
            ASSERT_EQ(QERR_OK, image.MeasureRect(r, &out, nullptr, &ex));
            EXPECT_TRUE(SameBlock(ScalarStatistics(image, pixels), out));
            ASSERT_TRUE(ex.foundMax && ex.foundMin);
            EXPECT_EQ(hot.x, ex.maxAt.x);
            EXPECT_EQ(hot.y, ex.maxAt.y);
            EXPECT_EQ(cold.x, ex.minAt.x);
            EXPECT_EQ(cold.y, ex.minAt.y);
            // Extremes alone, without statistics, come from the same walk.
            RegionExtrema only;
            only.wantMax = true;
            ASSERT_EQ(QERR_OK, image.MeasureRect(r, nullptr, nullptr, &only));
            EXPECT_TRUE(only.foundMax && !only.foundMin);
            EXPECT_EQ(hot.x, only.maxAt.x);
            EXPECT_EQ(hot.y, only.maxAt.y);
        }
    }
}
