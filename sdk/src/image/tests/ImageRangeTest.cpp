// The value range of an image: the value table, the image's minimum and maximum, the
// automatic limits, the stored scale, and what the scale is told.
#include <map>

#include <gtest/gtest.h>

#include "QelError.h"
#include "TestImage.h"

using imagetest::Ramp;
using imagetest::RandomFrame;
using imagetest::TableValue;

namespace {

// The range found one pixel at a time: every sample of the valid window but the no-value
// marker, counted when it lies in the calibrated range.
struct ScalarRange {
    // Raw limits of the counted samples; all four stay 0 when no sample is counted.
    LONG rawMin = 0;
    LONG rawMax = 0;
    LONG autoLow = 0;
    LONG autoHigh = 0;
    // The raw limits read through the image's value table with TableValue; default-constructed
    // when nothing is counted.
    AnaValue min, max, autoMin, autoMax;
};

// Builds a histogram of raw samples in a std::map. Its ascending key order puts the minimum at
// begin and the maximum at rbegin, and the automatic limits come from walking it from both ends.
// It reads values through TableValue, so the tests call it only after ComputeRange has succeeded.
ScalarRange ComputeScalarRange(CTestImage& image)
{
    LONG lo = 0;
    LONG hi = 0;
    image.GetCalibratedRawRange(lo, hi);
    std::map<LONG, std::int64_t> counts;
    for (LONG y = 0; y < image.GetHeight(); ++y)
        for (LONG x = 0; x < image.GetWidth(); ++x) {
            const LONG raw = *image.GetSample16(POINT{x, y});
            // A sample is dropped if it equals the no-value marker or lies outside the calibrated
            // raw range; with the calibration 100 .. 5000 used below, a raw 50 is skipped.
            if (raw == image.GetNoValueMarker() || raw < lo || raw > hi) continue;
            ++counts[raw];
        }
    ScalarRange r;
    // No sample counted: the zero raw fields and default AnaValues are returned.
    if (counts.empty()) return r;
    r.rawMin = counts.begin()->first;
    r.rawMax = counts.rbegin()->first;
    // Equal limits mean a single raw value, as in the uniform frame of 1234; both ends then carry
    // that value with the state VSTATE_INVALID.
    if (r.rawMin < r.rawMax) {
        r.min = TableValue(image, static_cast<WORD>(r.rawMin));
        r.max = TableValue(image, static_cast<WORD>(r.rawMax));
    } else {
        r.min = r.max = AnaValue{TableValue(image, static_cast<WORD>(r.rawMin)).value, VSTATE_INVALID, 0};
    }
    // One pixel in 5000 of width × height is cut at each end, by integer division: 100 × 100 gives
    // 2, 640 × 480 gives 61, and 64 × 48 = 3072 gives 0, which keeps the limits at the minimum and
    // maximum.
    const std::int64_t cut = static_cast<std::int64_t>(image.GetWidth()) * image.GetHeight() / 5000;
    r.autoLow = r.rawMin;
    r.autoHigh = r.rawMax;
    if (cut > 0) {
        std::int64_t rest = cut;
        // Fallback for when fewer samples are counted than the cut, so the walk never uses it up.
        r.autoLow = r.rawMax;
        for (const auto& [raw, n] : counts) {
            // The limit is the first raw value at which the running count reaches the cut: for the
            // ramp 1000, 1001, ... with one pixel each and a cut of 2, 1000 leaves 1 and 1001
            // leaves 0, so autoLow is 1001.
            rest -= n;
            if (rest <= 0) {
                r.autoLow = raw;
                break;
            }
        }
        rest = cut;
        r.autoHigh = r.rawMin;
        // Mirror walk from the top: the ramp's 10999 leaves 1 and 10998 leaves 0, so autoHigh is
        // 10998.
        for (auto it = counts.rbegin(); it != counts.rend(); ++it) {
            rest -= it->second;
            if (rest <= 0) {
                r.autoHigh = it->first;
                break;
            }
        }
    }
    r.autoMin = TableValue(image, static_cast<WORD>(r.autoLow));
    r.autoMax = TableValue(image, static_cast<WORD>(r.autoHigh));
    return r;
}

// Exact comparison of value and state, labelled with what, so the reference must convert exactly
// as the image does.
void ExpectSame(const AnaValue& expected, const AnaValue& actual, const char* what)
{
    EXPECT_EQ(expected.value, actual.value) << what;
    EXPECT_EQ(expected.state, actual.state) << what;
}

}  // namespace

// Each case runs the image's range computation and compares every raw limit and converted value
// with the pixel-by-pixel reference.
TEST(ImageRange, TableWalkMatchesThePixelByPixelRange)
{
    struct Case {
        const char* name;
        LONG width, height;
        std::vector<WORD> frame;
        RECT window;
        LONG noValue;
    };
    const std::vector<WORD> ramp = Ramp(100 * 100, 1000);
    std::vector<WORD> outside = RandomFrame(90, 70, 1, 6000, 3);  // partly beyond the calibration
    std::vector<WORD> marked = RandomFrame(120, 80, 2000, 2100, 4);
    // The frame's other samples are drawn from 2000 .. 2100, and 1999 lies inside the calibrated
    // range, so only the marker check keeps it from becoming the minimum.
    for (std::size_t i = 0; i < marked.size(); i += 7) marked[i] = 1999;  // the no-value marker
    const Case cases[] = {
        {"ramp of 10000 pixels", 100, 100, ramp, {0, 0, 99, 99}, -1},
        {"random, fewer than 5000 pixels", 64, 48, RandomFrame(64, 48, 500, 4000, 1), {0, 0, 63, 47}, -1},
        {"random 640 x 480", 640, 480, RandomFrame(640, 480, 3000, 3400, 2), {0, 0, 639, 479}, -1},
        {"samples outside the calibrated range", 90, 70, outside, {0, 0, 89, 69}, -1},
        {"no-value marker as the lowest sample", 120, 80, marked, {0, 0, 119, 79}, 1999},
        {"valid window inside the frame", 150, 100, RandomFrame(150, 100, 100, 200, 5), {10, 5, 139, 94}, -1},
        {"uniform", 80, 80, std::vector<WORD>(6400, 1234), {0, 0, 79, 79}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestImage image;
        // The last two arguments act as gain and offset, as the eight-bit test shows with raw ×
        // 0.5 + 263.15 − 273.15.
        image.SetCalibration(100, 5000, 0.01, 273.15);
        image.SetFrame(c.width, c.height, c.frame, c.window);
        image.SetNoValue(c.noValue);
        // ASSERT ends the case on failure, so the reference is never compared with a range that
        // was not computed.
        ASSERT_EQ(QERR_OK, image.ComputeRange());
        const ScalarRange ref = ComputeScalarRange(image);
        LONG rawMin = 0, rawMax = 0, autoLow = 0, autoHigh = 0;
        image.GetRawMinMax(rawMin, rawMax);
        image.GetAutoRawRange(autoLow, autoHigh);
        EXPECT_EQ(ref.rawMin, rawMin);
        EXPECT_EQ(ref.rawMax, rawMax);
        EXPECT_EQ(ref.autoLow, autoLow);
        EXPECT_EQ(ref.autoHigh, autoHigh);
        ExpectSame(ref.min, image.GetImageMin(), "minimum");
        ExpectSame(ref.max, image.GetImageMax(), "maximum");
        ExpectSame(ref.autoMin, image.GetAutoMin(), "automatic minimum");
        ExpectSame(ref.autoMax, image.GetAutoMax(), "automatic maximum");
    }
}

TEST(ImageRange, AutomaticLimitsLeaveOutOnePixelIn5000AtEachEnd)
{
    // 100 x 100 distinct raw values: two pixels are cut at each end.
    const std::vector<WORD> ramp = Ramp(100 * 100, 1000);
    CTestImage image;
    image.SetFrame(100, 100, ramp);
    ASSERT_EQ(QERR_OK, image.ComputeRange());
    LONG low = 0, high = 0;
    image.GetAutoRawRange(low, high);
    EXPECT_EQ(1001, low);
    EXPECT_EQ(10998, high);

    // 70 x 70 = 4900 pixels: the limits are the minimum and maximum present.
    CTestImage small;
    // The first 4900 ramp values, 1000 .. 5899; 4900 / 5000 is 0 in integer division, so nothing
    // is cut.
    small.SetFrame(70, 70, std::vector<WORD>(ramp.begin(), ramp.begin() + 4900));
    ASSERT_EQ(QERR_OK, small.ComputeRange());
    small.GetAutoRawRange(low, high);
    EXPECT_EQ(1000, low);
    EXPECT_EQ(5899, high);
}

TEST(ImageRange, AllEqualSamplesGiveInvalidMinimumAndMaximum)
{
    CTestImage image;
    image.SetFrame(10, 10, std::vector<WORD>(100, 500));
    ASSERT_EQ(QERR_OK, image.ComputeRange());
    // Matches the reference's single-value branch: 100 samples of 500 give VSTATE_INVALID at both
    // ends.
    EXPECT_EQ(VSTATE_INVALID, image.GetImageMin().state);
    EXPECT_EQ(VSTATE_INVALID, image.GetImageMax().state);
}

TEST(ImageRange, EachRawValueIsConvertedOnceAndTheTableIsKept)
{
    CTestImage image;
    image.SetCalibration(10, 1000, 0.01, 273.15);
    // ConversionCalls counts the image's conversions of single raw values.
    image.SetFrame(64, 64, RandomFrame(64, 64, 200, 219, 9));  // 20 distinct raw values
    ASSERT_EQ(QERR_OK, image.ComputeRange());
    // The twenty values present; the table's two ends lie on the extension's line.
    EXPECT_EQ(20, image.ConversionCalls());

    // A second computation while the table is still valid converts nothing.
    image.ResetConversionCalls();
    ASSERT_EQ(QERR_OK, image.ComputeRange());
    EXPECT_EQ(0, image.ConversionCalls());

    // Invalidate drops the table, so the twenty values are converted again.
    image.Invalidate();
    ASSERT_EQ(QERR_OK, image.ComputeRange());
    EXPECT_EQ(20, image.ConversionCalls());
}

TEST(ImageRange, TheScaleFollowsARebuiltTableAndHearsOfANewImage)
{
    CTestImage image;
    CTestScale scale;
    // The scale is attached before loading so it is told of the table built during LoadImage.
    image.SetScale(&scale);
    image.SetFrame(8, 8, RandomFrame(8, 8, 100, 200, 1));
    ASSERT_EQ(QERR_OK, image.LoadImage(FALSE));
    EXPECT_EQ(1, scale.tableFollows);
    EXPECT_EQ(1, scale.newImages);
    EXPECT_TRUE(image.IsLoaded());
    EXPECT_EQ(kFreshImageEvents | UEV_IMG_DATA, image.GetPendingEvents());

    // The table is still good: the scale is not told again.
    ASSERT_EQ(QERR_OK, image.ComputeRange());
    EXPECT_EQ(1, scale.tableFollows);

    // A refusal of the scale is the result.
    image.Invalidate();
    // After Invalidate the next computation rebuilds the table and tells the scale, whose refusal
    // QERR_NO_MEMORY is passed back as the result.
    scale.tableResult = QERR_NO_MEMORY;
    EXPECT_EQ(QERR_NO_MEMORY, image.ComputeRange());
}

TEST(ImageRange, AnEmptyCalibratedRangeIsRefusedAndRetried)
{
    CTestImage image;
    image.SetFrame(4, 4, std::vector<WORD>(16, 7));
    image.SetCalibration(50, 50, 0.01, 273.15);
    // A calibrated range of 50 .. 50 is refused with QERR_OUT_OF_RANGE and leaves the value table
    // empty.
    EXPECT_EQ(QERR_OUT_OF_RANGE, image.ComputeRange());
    EXPECT_TRUE(image.GetValueTable().IsEmpty());

    image.SetCalibration(1, 100, 0.01, 273.15);
    // A later valid calibration succeeds, so the refusal leaves nothing behind that blocks a
    // retry.
    EXPECT_EQ(QERR_OK, image.ComputeRange());
    EXPECT_FALSE(image.GetValueTable().IsEmpty());
}

TEST(ImageRange, EightBitSamplesUseTheSameTable)
{
    CTestImage image;
    image.SetCalibration(10, 240, 0.5, 263.15);
    std::vector<BYTE> samples(100);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<BYTE>(20 + i);
    image.SetFrame8(10, 10, samples);
    ASSERT_EQ(QERR_OK, image.ComputeRange());
    LONG rawMin = 0, rawMax = 0;
    image.GetRawMinMax(rawMin, rawMax);
    EXPECT_EQ(20, rawMin);
    EXPECT_EQ(119, rawMax);
    // Worked: the lowest sample 20 gives 20 × 0.5 + 263.15 − 273.15, compared as float.
    EXPECT_EQ(static_cast<float>(20 * 0.5 + 263.15 - 273.15), image.GetImageMin().value);
}

TEST(ImageRange, StoredScaleIsTheConversionOfTheCameraScale)
{
    CTestImage image;
    image.SetCalibration(100, 1000, 0.1, 273.15);
    image.SetFrame(4, 4, RandomFrame(4, 4, 200, 800, 2));
    image.SetStoredRange(300, 2000);  // the high end lies beyond the calibration
    ASSERT_EQ(QERR_OK, image.ComputeRange());
    // 300 × 0.1 = 30.0 lies inside the calibration with state VSTATE_VALUE; 2000 × 0.1 = 200.0
    // lies beyond the high end 1000, still on the line but flagged VSTATE_ABOVE.
    EXPECT_DOUBLE_EQ(30.0, image.GetStoredMin().value);
    EXPECT_EQ(VSTATE_VALUE, image.GetStoredMin().state);
    EXPECT_DOUBLE_EQ(200.0, image.GetStoredMax().value);  // on the extended line
    EXPECT_EQ(VSTATE_ABOVE, image.GetStoredMax().state);

    AnaValue minRec, maxRec;
    double dMin = 0, dMax = 0;
    // GetStoredScale gives the same two ends again as doubles beside the records.
    image.GetStoredScale(minRec, maxRec, dMin, dMax);
    EXPECT_DOUBLE_EQ(30.0, dMin);
    EXPECT_DOUBLE_EQ(200.0, dMax);
}
