// Statistics and frequency tables of regions: the table walk against a pixel-by-pixel
// reference, clipping, measurements with their own parameters, and values that are not
// numbers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "QelError.h"
#include "TestImage.h"
#include "radiometry/QelObjParams.h"

using imagetest::Ramp;
using imagetest::RandomFrame;
using imagetest::ScalarStatistics;

namespace {

constexpr DWORD kAllStatistics = STATOPT_MOMENTS | STATOPT_AVERAGE | STATOPT_STDDEV | 0x3;

AnaValues Sentinel()
{
    AnaValues v;
    for (AnaValue& s : v.slot) s = AnaValue{-7.0, 99, 99};
    return v;
}

// Bit for bit: the same doubles, states and words in every slot.
::testing::AssertionResult SameBlock(const AnaValues& expected, const AnaValues& actual)
{
    for (int i = 0; i < ANASLOT_COUNT; ++i) {
        const AnaValue& e = expected.slot[i];
        const AnaValue& a = actual.slot[i];
        if (std::memcmp(&e.value, &a.value, sizeof(double)) != 0 || e.state != a.state || e.word != a.word)
            return ::testing::AssertionFailure() << "slot " << i << ": expected {" << e.value << ", " << e.state
                                                 << "} got {" << a.value << ", " << a.state << "}";
    }
    return ::testing::AssertionSuccess();
}

std::vector<POINT> RectPixels(LONG left, LONG top, LONG right, LONG bottom)
{
    std::vector<POINT> pixels;
    for (LONG y = top; y <= bottom; ++y)
        for (LONG x = left; x <= right; ++x) pixels.push_back(POINT{x, y});
    return pixels;
}

// A loaded test image over a random frame with a part beyond its calibration.
void Prepare(CTestImage& image, LONG width, LONG height, std::uint32_t seed)
{
    image.SetCalibration(100, 3000, 0.05, 250.0);
    image.SetFrame(width, height, RandomFrame(width, height, 50, 3200, seed));
    image.SetStatOptions(kAllStatistics);
    ASSERT_EQ(QERR_OK, image.ComputeRange());
}

}  // namespace

TEST(ImageStatistics, TableWalkIsBitIdenticalToThePixelByPixelPath)
{
    const std::uint32_t seeds[] = {1, 2, 3};
    for (std::uint32_t seed : seeds) {
        SCOPED_TRACE(seed);
        CTestImage image;
        Prepare(image, 97, 61, seed);

        AnaValues whole{};
        ASSERT_EQ(QERR_OK, image.GetRectStatistics(RECT{0, 0, 96, 60}, whole, nullptr));
        EXPECT_TRUE(SameBlock(ScalarStatistics(image, RectPixels(0, 0, 96, 60)), whole));

        AnaValues part{};
        ASSERT_EQ(QERR_OK, image.GetRectStatistics(RECT{40, 50, 3, 7}, part, nullptr));  // corners in any order
        EXPECT_TRUE(SameBlock(ScalarStatistics(image, RectPixels(3, 7, 40, 50)), part));

        const AnaSpan spans[] = {{5, 3, 20}, {0, 4, 97}, {90, 60, 7}};
        std::vector<POINT> spanPixels;
        for (const AnaSpan& s : spans)
            for (LONG x = s.x; x < s.x + s.length; ++x) spanPixels.push_back(POINT{x, s.y});
        AnaValues runs{};
        ASSERT_EQ(QERR_OK, image.GetSpanStatistics(spans, runs, nullptr));
        EXPECT_TRUE(SameBlock(ScalarStatistics(image, spanPixels), runs));

        AnaValues one{};
        const POINT p{13, 17};
        ASSERT_EQ(QERR_OK, image.GetValueAt(&p, one, nullptr));
        EXPECT_TRUE(SameBlock(ScalarStatistics(image, {p}), one));
    }
}

TEST(ImageStatistics, RegionsAreClippedToTheImage)
{
    CTestImage image;
    Prepare(image, 40, 30, 7);

    struct Case {
        const char* name;
        RECT rect;
        std::vector<POINT> pixels;  // empty: no statistics
    };
    const Case cases[] = {
        {"wholly left of the image", {-20, 0, -1, 29}, {}},
        {"wholly below the image", {0, 30, 39, 40}, {}},
        {"over the left edge", {-5, 2, 3, 4}, RectPixels(0, 2, 3, 4)},
        {"over the bottom right corner", {35, 25, 60, 60}, RectPixels(35, 25, 39, 29)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnaValues out = c.pixels.empty() ? Sentinel() : AnaValues{};
        EXPECT_EQ(QERR_OK, image.GetRectStatistics(c.rect, out, nullptr));
        if (c.pixels.empty()) EXPECT_TRUE(SameBlock(Sentinel(), out));
        else EXPECT_TRUE(SameBlock(ScalarStatistics(image, c.pixels), out));
    }

    // A run that starts left of the image is shortened; a row outside gives nothing.
    const AnaSpan spans[] = {{-3, 5, 6}, {10, -1, 5}, {38, 6, 10}};
    AnaValues out{};
    EXPECT_EQ(QERR_OK, image.GetSpanStatistics(spans, out, nullptr));
    EXPECT_TRUE(SameBlock(ScalarStatistics(image, {{0, 5}, {1, 5}, {2, 5}, {38, 6}, {39, 6}}), out));

    const POINT outside{40, 0};
    AnaValues untouched = Sentinel();
    EXPECT_EQ(QERR_OK, image.GetValueAt(&outside, untouched, nullptr));
    EXPECT_TRUE(SameBlock(Sentinel(), untouched));
}

TEST(ImageStatistics, MissingInputsAreRefused)
{
    CTestImage image;
    Prepare(image, 8, 8, 1);
    AnaValues out{};
    EXPECT_EQ(QERR_FAILED, image.GetValueAt(nullptr, out, nullptr));
    EXPECT_EQ(QERR_FAILED, image.GetSpanStatistics({}, out, nullptr));
    EXPECT_EQ(QERR_FAILED, image.GetPolylineStatistics({}, out, nullptr, nullptr));

    // Before any range computation there is no value table to read.
    CTestImage fresh;
    fresh.SetFrame(8, 8, std::vector<WORD>(64, 100));
    EXPECT_EQ(QERR_FAILED, fresh.GetRectStatistics(RECT{0, 0, 7, 7}, out, nullptr));
}

TEST(ImageStatistics, PolylineValuesFollowTheJoinedPath)
{
    CTestImage image;
    Prepare(image, 20, 20, 4);
    // Two sides sharing (5, 2); the second leaves the image after (5, 0).
    const POINT first[] = {{2, 2}, {3, 2}, {4, 2}, {5, 2}};
    const POINT second[] = {{5, 2}, {5, 1}, {5, 0}, {5, -1}};
    const PixelPath sides[] = {first, second};
    AnaValues out{};
    std::vector<AnaValue> values;
    ASSERT_EQ(QERR_OK, image.GetPolylineStatistics(sides, out, &values, nullptr));
    ASSERT_EQ(7u, values.size());  // 1 + 3 + 3
    const std::vector<POINT> path = {{2, 2}, {3, 2}, {4, 2}, {5, 2}, {5, 1}, {5, 0}};
    EXPECT_TRUE(SameBlock(ScalarStatistics(image, path), out));
    for (std::size_t i = 0; i < path.size(); ++i) {
        const AnaValues one = ScalarStatistics(image, {path[i]});
        EXPECT_EQ(one.slot[ANASLOT_MIN].value, values[i].value) << i;
    }
    EXPECT_EQ(VSTATE_NONE, values[6].state);  // outside the image
}

TEST(ImageStatistics, OwnParametersConvertEachRawValueOnceInTheirContext)
{
    CTestImage image;
    image.SetFrame(50, 40, RandomFrame(50, 40, 1000, 1009, 6));  // ten distinct raw values
    image.SetStatOptions(kAllStatistics);
    CQelObjParams imageParams;
    image.SetObjParams(&imageParams);
    ASSERT_EQ(QERR_OK, image.ComputeRange());

    CQelObjParams own;
    ASSERT_EQ(QERR_OK, own.SetEmissivity(0.5));
    image.ResetConversionCalls();
    AnaValues out{};
    ASSERT_EQ(QERR_OK, image.GetRectStatistics(RECT{0, 0, 49, 39}, out, &own));
    EXPECT_EQ(10, image.ConversionCalls());

    // The context's gain is the image's times the emissivity; values are not rounded to
    // the table's floats.
    CStatAccumulator acc(kAllStatistics);
    for (LONG y = 0; y < 40; ++y)
        for (LONG x = 0; x < 50; ++x) {
            const WORD raw = *image.GetSample16(POINT{x, y});
            acc.Add(raw * (0.01 * 0.5f) + 273.15 - 273.15, VSTATE_VALUE);
        }
    AnaValues expected{};
    acc.Finish(expected);
    EXPECT_TRUE(SameBlock(expected, out));
}

TEST(ImageStatistics, NoValueMarkerIsConvertedOnFirstUseNotReadAsZero)
{
    CTestImage image;
    std::vector<WORD> frame(16, 400);
    frame[5] = 401;
    frame[0] = 999;  // the marker: ComputeRange leaves it out, the table has no value for it yet
    image.SetFrame(4, 4, frame);
    image.SetNoValue(999);
    image.SetStatOptions(kAllStatistics);
    ASSERT_EQ(QERR_OK, image.ComputeRange());
    AnaValues out{};
    ASSERT_EQ(QERR_OK, image.GetRectStatistics(RECT{0, 0, 3, 3}, out, nullptr));
    EXPECT_TRUE(SameBlock(ScalarStatistics(image, RectPixels(0, 0, 3, 3)), out));
    EXPECT_EQ(static_cast<float>(999 * 0.01 + 273.15 - 273.15), out.slot[ANASLOT_MAX].value);
}

// ---- frequency tables ----

namespace {

QelFreqTable Request(double lower, double upper, std::size_t classes)
{
    QelFreqTable t;
    t.lower = lower;
    t.upper = upper;
    t.classCounts.assign(classes, 12345);  // stale counts are cleared
    t.counted = 999;
    return t;
}

}  // namespace

// Raw 0..39 at 0.25 K, shown in kelvin: the values 0, 0.25, ..., 9.75 once each, every one
// exact, so that a value lying on a limit or a threshold is counted on its own side.
void QuarterRamp(CTestImage& image)
{
    image.SetCalibration(0, 1000, 0.25, 0.0);
    LONG kelvin = TUNIT_K;
    ASSERT_EQ(QERR_OK, image.SetOutputType(kelvin, FALSE));
    image.SetFrame(8, 5, Ramp(40, 0));
    ASSERT_EQ(QERR_OK, image.ComputeRange());
}

TEST(ImageFrequencyTable, ClassesAndRangeLimits)
{
    CTestImage image;
    QuarterRamp(image);
    // Four classes of 1 K over 2 .. 6: 2.0 opens the first class, 6.0 is past the last.
    QelFreqTable t = Request(2.0, 6.0, 4);
    ASSERT_EQ(QERR_OK, image.GetRectHistogram(t, RECT{0, 0, 7, 4}, nullptr));
    EXPECT_EQ(40u, t.counted);
    EXPECT_EQ(8u, t.belowRange);   // 0 .. 1.75
    EXPECT_EQ(16u, t.aboveRange);  // 6.0 .. 9.75
    EXPECT_EQ((std::vector<DWORD>{4, 4, 4, 4}), t.classCounts);
    EXPECT_EQ(4u, t.largestClass);
    EXPECT_EQ(0u, t.belowThreshold + t.betweenThresholds + t.aboveThreshold);  // no threshold asked for
    EXPECT_EQ(2.0, t.lower);
    EXPECT_EQ(6.0, t.upper);

    // Classes of unequal weight: the largest count is the heaviest class's.
    QelFreqTable wide = Request(0.0, 10.0, 3);  // classes of 3.333...
    ASSERT_EQ(QERR_OK, image.GetRectHistogram(wide, RECT{0, 0, 7, 4}, nullptr));
    EXPECT_EQ((std::vector<DWORD>{14, 13, 13}), wide.classCounts);  // 0 .. 3.25, 3.5 .. 6.5, 6.75 .. 9.75
    EXPECT_EQ(14u, wide.largestClass);
    EXPECT_EQ(0u, wide.belowRange + wide.aboveRange);
}

TEST(ImageFrequencyTable, ThresholdsCountEachValueOnItsSide)
{
    CTestImage image;
    QuarterRamp(image);
    struct Case {
        LONG mode;
        double first;
        double second;
        DWORD below;
        DWORD band;
        DWORD above;
    };
    const Case cases[] = {
        // The band runs from the first threshold up to and including the second.
        {FREQ_THRESHOLD_BAND, 3.0, 5.0, 12, 9, 19},    // 2.75 below; 3.0 and 5.0 in; 5.25 above
        {FREQ_THRESHOLD_BAND, 3.25, 5.0, 13, 8, 19},   // 3.0 now below
        {FREQ_THRESHOLD_BAND, 3.0, 4.75, 12, 8, 20},   // 5.0 now above
        {FREQ_THRESHOLD_BAND, 3.1, 4.9, 13, 7, 20},    // between the values: 3.25 .. 4.75
        {FREQ_THRESHOLD_BAND, 4.0, 4.0, 16, 1, 23},    // a band of one value
        {FREQ_THRESHOLD_BAND, 5.0, 3.0, 20, 0, 20},    // reversed: nothing lies between
        {FREQ_THRESHOLD_BAND, -1.0, 20.0, 0, 40, 0},
        // One threshold: below it, or at and above it.
        {FREQ_THRESHOLD_ONE, 5.0, 0.0, 20, 0, 20},     // 5.0 itself above
        {FREQ_THRESHOLD_ONE, 5.1, 0.0, 21, 0, 19},
        {FREQ_THRESHOLD_ONE, 0.0, 0.0, 0, 0, 40},
        {FREQ_THRESHOLD_NONE, 5.0, 7.0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.first << " .. " << c.second);
        QelFreqTable t = Request(0.0, 10.0, 4);
        t.thresholdMode = c.mode;
        t.threshold1 = c.first;
        t.threshold2 = c.second;
        t.belowThreshold = t.betweenThresholds = t.aboveThreshold = 777;  // stale counts are cleared
        ASSERT_EQ(QERR_OK, image.GetRectHistogram(t, RECT{0, 0, 7, 4}, nullptr));
        EXPECT_EQ(40u, t.counted);
        EXPECT_EQ(c.below, t.belowThreshold);
        EXPECT_EQ(c.band, t.betweenThresholds);
        EXPECT_EQ(c.above, t.aboveThreshold);
    }
}

TEST(ImageFrequencyTable, EqualLimitsUseATenthOverTheClasses)
{
    CTestImage image;
    image.SetCalibration(0, 1000, 0.01, 273.15);
    image.SetFrame(2, 1, std::vector<WORD>{501, 503});  // 5.01 and 5.03 degrees
    ASSERT_EQ(QERR_OK, image.ComputeRange());

    QelFreqTable t = Request(5.0, 5.0, 10);  // classes of 0.01 over 5.0 .. 5.1
    ASSERT_EQ(QERR_OK, image.GetRectHistogram(t, RECT{0, 0, 1, 0}, nullptr));
    EXPECT_EQ(2u, t.counted);
    EXPECT_EQ(0u, t.belowRange + t.aboveRange);
    EXPECT_EQ(1u, t.classCounts[0] + t.classCounts[1]);  // 5.01 as a float may sit just below
    EXPECT_EQ(1u, t.classCounts[2] + t.classCounts[3]);
    EXPECT_EQ(5.0, t.upper);  // the record keeps its limits

    // No classes asked for: one.
    QelFreqTable none = Request(0.0, 100.0, 0);
    ASSERT_EQ(QERR_OK, image.GetRectHistogram(none, RECT{0, 0, 1, 0}, nullptr));
    ASSERT_EQ(1u, none.classCounts.size());
    EXPECT_EQ(2u, none.classCounts[0]);
}

TEST(ImageFrequencyTable, RangeFromTheScaleIsWrittenBack)
{
    CTestImage image;
    CTestScale scale;
    image.SetScale(&scale);
    image.SetFrame(4, 4, RandomFrame(4, 4, 100, 200, 3));
    ASSERT_EQ(QERR_OK, image.ComputeRange());

    scale.min = 20.0;
    // Not above the minimum: the maximum becomes minimum + 1 (not + 0.1, which only widens
    // given limits for the counting): the histogram controls show the limits written back
    // as the scale's range.
    scale.max = 20.0;
    QelFreqTable t = Request(0.0, 0.0, 5);
    t.rangeMode = FREQ_RANGE_FROM_SCALE;
    ASSERT_EQ(QERR_OK, image.GetRectHistogram(t, RECT{0, 0, 3, 3}, nullptr));
    EXPECT_EQ(20.0, t.lower);
    EXPECT_EQ(21.0, t.upper);
    EXPECT_EQ(16u, t.counted);
}

TEST(ImageFrequencyTable, ValuesThatAreNotNumbersAndHugeQuotientsStayInBounds)
{
    // An infinite gain: raw 0 gives NaN (0 × ∞), every other raw value +∞.
    CTestImage image;
    image.SetCalibration(0, 1000, std::numeric_limits<double>::infinity(), 0.0);
    image.SetFrame(3, 1, std::vector<WORD>{0, 5, 6});
    ASSERT_EQ(QERR_OK, image.ComputeRange());
    QelFreqTable t = Request(0.0, 10.0, 4);
    ASSERT_EQ(QERR_OK, image.GetRectHistogram(t, RECT{0, 0, 2, 0}, nullptr));
    EXPECT_EQ(0u, t.counted);
    EXPECT_EQ(0u, t.largestClass);

    // Finite values (-10, 10 and 15), but classes so narrow that the quotient leaves every
    // integer type.
    CTestImage steep;
    steep.SetCalibration(0, 1000, 1.0, 253.15);
    steep.SetFrame(3, 1, std::vector<WORD>{10, 30, 35});
    ASSERT_EQ(QERR_OK, steep.ComputeRange());
    QelFreqTable tiny = Request(0.0, 1e-300, 3);
    ASSERT_EQ(QERR_OK, steep.GetRectHistogram(tiny, RECT{0, 0, 2, 0}, nullptr));
    EXPECT_EQ(3u, tiny.counted);
    EXPECT_EQ(1u, tiny.belowRange);
    EXPECT_EQ(2u, tiny.aboveRange);
}

TEST(ImageFrequencyTable, SpansAndPolylinesCountTheirPixels)
{
    CTestImage image;
    image.SetCalibration(0, 1000, 1.0, 273.15);
    image.SetFrame(5, 5, Ramp(25, 0));
    ASSERT_EQ(QERR_OK, image.ComputeRange());

    const AnaSpan spans[] = {{-2, 0, 4}, {3, 4, 9}};  // raw 0, 1 and 23, 24
    QelFreqTable t = Request(0.0, 25.0, 5);
    ASSERT_EQ(QERR_OK, image.GetSpanHistogram(t, spans, nullptr));
    EXPECT_EQ(4u, t.counted);
    EXPECT_EQ(2u, t.classCounts[0]);
    EXPECT_EQ(2u, t.classCounts[4]);

    const POINT a[] = {{0, 0}, {1, 1}, {2, 2}};
    const POINT b[] = {{2, 2}, {3, 2}};
    const PixelPath sides[] = {a, b};
    QelFreqTable p = Request(0.0, 25.0, 5);
    ASSERT_EQ(QERR_OK, image.GetPolylineHistogram(sides, p, nullptr));
    EXPECT_EQ(4u, p.counted);  // the shared vertex once
}
