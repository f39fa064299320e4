// The scale's limits: how each scale type chooses them, the preferred scale a new image
// takes, the minimum span, the change bits, and the table that follows the raw range.
#include <cmath>

#include "ScaleTestSupport.h"

using scaletest::Load;

namespace {

// Raw 1000 … 3000 in steps of 100 (21 samples); Celsius = raw - 0 (gain 1, offset 273.15).
std::vector<WORD> Steps()
{
    // Each pass adds 100 to r, so the loop pushes 1000, 1100 … 3000 and stops at 3100, well inside
    // a WORD.
    std::vector<WORD> s;
    for (WORD r = 1000; r <= 3000; r += 100) s.push_back(r);
    return s;
}

}  // namespace

// A scale with no image already reports limits 10 and 50, a preferred scale of the same limits
// taken from the image, a minimum span of -1 and a distribution that follows the image.
TEST(ScaleLimits, StartsAtTenAndFifty)
{
    CQelScale scale;
    double lo = 0;
    double hi = 0;
    scale.GetMinMax(lo, hi);
    EXPECT_EQ(10.0, lo);
    EXPECT_EQ(50.0, hi);
    AnaValue a;
    AnaValue b;
    LONG type = -1;
    scale.GetPrefScale(a, b, type);
    EXPECT_EQ(10.0, a.value);
    EXPECT_EQ(50.0, b.value);
    EXPECT_EQ(SCALE_FROM_IMAGE, type);
    EXPECT_EQ(-1.0f, scale.GetMinSpan());
    EXPECT_TRUE(scale.GetDistrFromImage());
    double bmin = 0;
    double bmax = 0;
    scale.GetBarLimits(bmin, bmax);
    EXPECT_GT(bmin, bmax);  // no bar samples yet
}

TEST(ScaleLimits, AutomaticScaleTakesTheImagesAutomaticRange)
{
    CTestImage image;
    CQelScale scale;
    Load(image, scale, Steps(), 0, 4000);
    ASSERT_EQ(QERR_OK, scale.SetAutoScale());
    AnaValue mn;
    AnaValue mx;
    LONG type = -1;
    scale.GetScale(mn, mx, type);
    EXPECT_EQ(SCALE_AUTO, type);
    // Fewer than 5000 samples: the automatic limits are the extreme samples.
    EXPECT_DOUBLE_EQ(scaletest::ValueOf(image, 1000), mn.value);
    EXPECT_DOUBLE_EQ(scaletest::ValueOf(image, 3000), mx.value);
    EXPECT_EQ(VSTATE_VALUE, mn.state);
    double lo = 0;
    double hi = 0;
    scale.GetMinMax(lo, hi);
    EXPECT_EQ(mn.value, lo);
    EXPECT_EQ(mx.value, hi);
    // TakeEvents hands back the pending change bits and clears them, as the distribution test
    // shows when GetEvents reads zero right after it.
    EXPECT_TRUE(scale.TakeEvents() & UEV_SCALE);
}

TEST(ScaleLimits, ScaleFromImageTakesTheStoredScale)
{
    CTestImage image;
    CQelScale scale;
    // The stored range is set before Load, so the image already holds it when the scale is
    // attached to it.
    image.SetStoredRange(1500, 2500);
    Load(image, scale, Steps(), 0, 4000);
    ASSERT_EQ(QERR_OK, scale.SetScaleFromImage());
    double lo = 0;
    double hi = 0;
    scale.GetMinMax(lo, hi);
    EXPECT_NEAR(1500.0, lo, 1e-6);
    EXPECT_NEAR(2500.0, hi, 1e-6);
}

// A span of 0.5 is below the minimum of 2.0, so it grows around its centre 20.25 by 1.0 each way:
// 19.25 to 21.25.
TEST(ScaleLimits, FixedScaleIsWidenedToTheMinimumSpan)
{
    CTestImage image;
    CQelScale scale;
    Load(image, scale, Steps(), 0, 4000);
    scale.SetMinSpan(2.0f);
    ASSERT_EQ(QERR_OK, scale.SetFixedScale(20.0, 20.5));
    double lo = 0;
    double hi = 0;
    scale.GetMinMax(lo, hi);
    EXPECT_DOUBLE_EQ(19.25, lo);
    EXPECT_DOUBLE_EQ(21.25, hi);
    // A span that is wide enough stays as it is.
    ASSERT_EQ(QERR_OK, scale.SetFixedScale(20.0, 30.0));
    scale.GetMinMax(lo, hi);
    EXPECT_EQ(20.0, lo);
    EXPECT_EQ(30.0, hi);
}

TEST(ScaleLimits, TheSameFixedScaleDoesNotRebuildTheTable)
{
    CTestImage image;
    CQelScale scale;
    Load(image, scale, Steps(), 0, 4000);
    ASSERT_EQ(QERR_OK, scale.SetFixedScale(20.0, 30.0));
    ASSERT_EQ(QERR_OK, scale.ComputeColorDistr(10));
    // The table starts at raw 0, so entry 2500 is raw 2500, and ComputeColorDistr has given it a
    // nonzero index.
    const WORD before = scale.GetTable().Indices()[2500];
    ASSERT_NE(0, before);
    scale.ClearEvents();
    ASSERT_EQ(QERR_OK, scale.SetFixedScale(20.0, 30.0));
    EXPECT_EQ(0u, scale.GetEvents());
    EXPECT_EQ(before, scale.GetTable().Indices()[2500]);  // not zeroed by a new allocation
    // Only a change of a limit raises UEV_SCALE and rebuilds the table, whose entries start at
    // zero until the distribution is computed again.
    ASSERT_EQ(QERR_OK, scale.SetFixedScale(20.0, 31.0));
    EXPECT_EQ(UEV_SCALE, scale.TakeEvents());
    EXPECT_EQ(0, scale.GetTable().Indices()[2500]);
}

// A NaN or infinite limit returns QERR_FAILED and leaves the earlier limits 20 and 30 in place.
TEST(ScaleLimits, LimitsThatAreNotNumbersAreRefused)
{
    CTestImage image;
    CQelScale scale;
    Load(image, scale, Steps(), 0, 4000);
    ASSERT_EQ(QERR_OK, scale.SetFixedScale(20.0, 30.0));
    EXPECT_EQ(QERR_FAILED, scale.SetFixedScale(std::nan(""), 30.0));
    EXPECT_EQ(QERR_FAILED, scale.SetFixedScale(20.0, INFINITY));
    double lo = 0;
    double hi = 0;
    scale.GetMinMax(lo, hi);
    EXPECT_EQ(20.0, lo);
    EXPECT_EQ(30.0, hi);
}

TEST(ScaleLimits, ANewImageTakesThePreferredScale)
{
    struct Case {
        LONG prefType;
        LONG type;
        double min;
        double max;
    };
    const Case cases[] = {
        {SCALE_FIXED, SCALE_FIXED, 5.0, 7.0},
        {SCALE_AUTO, SCALE_AUTO, 1000.0, 3000.0},
    };
    for (const Case& c : cases) {
        CTestImage image;
        CQelScale scale;
        // The preferred limits and type are set before Load, because the scale takes them when the
        // image arrives; a fixed preference gives 5 to 7, an automatic one the extreme samples
        // 1000 and 3000.
        scale.SetPrefScale(5.0, 7.0);
        scale.SetPrefScaleType(c.prefType);
        Load(image, scale, Steps(), 0, 4000);
        AnaValue mn;
        AnaValue mx;
        LONG type = -1;
        scale.GetScale(mn, mx, type);
        EXPECT_EQ(c.type, type);
        double lo = 0;
        double hi = 0;
        scale.GetMinMax(lo, hi);
        EXPECT_NEAR(c.min, lo, 1e-9) << c.prefType;
        EXPECT_NEAR(c.max, hi, 1e-9) << c.prefType;
    }
}

TEST(ScaleLimits, KeepingTheScaleOnAReloadedImage)
{
    CTestImage image;
    CQelScale scale;
    scale.SetPrefScaleType(SCALE_AUTO);
    Load(image, scale, Steps(), 0, 4000);
    ASSERT_EQ(QERR_OK, scale.SetFixedScale(20.0, 30.0));
    // Decoded again (bKeep): the scale keeps its type and limits.
    ASSERT_EQ(QERR_OK, image.LoadImage(TRUE));
    EXPECT_EQ(SCALE_FIXED, scale.GetScaleType());
    // A new image takes the preferred type again.
    ASSERT_EQ(QERR_OK, image.LoadImage(FALSE));
    EXPECT_EQ(SCALE_AUTO, scale.GetScaleType());
}

TEST(ScaleLimits, TheDistributionFollowsTheImageWhenAsked)
{
    CTestImage image;
    CQelScale scale;
    // While the distribution follows the image, EQUALISE_SAMPLED gives histogram equalisation and
    // EQUALISE_SQRT gives output linear; once SetDistrFromImage(FALSE) is called, a reload leaves
    // the distribution as it was.
    image.SetEqualisation(EQUALISE_SAMPLED);
    Load(image, scale, Steps(), 0, 4000);
    EXPECT_EQ(DISTR_HISTOGRAM_EQ, scale.GetColorDistr());
    image.SetEqualisation(EQUALISE_SQRT);  // counts as output linear
    ASSERT_EQ(QERR_OK, image.LoadImage(FALSE));
    EXPECT_EQ(DISTR_OUTPUT_LINEAR, scale.GetColorDistr());
    scale.SetDistrFromImage(FALSE);
    image.SetEqualisation(EQUALISE_SAMPLED);
    ASSERT_EQ(QERR_OK, image.LoadImage(FALSE));
    EXPECT_EQ(DISTR_OUTPUT_LINEAR, scale.GetColorDistr());
    scale.ClearEvents();
    EXPECT_EQ(QERR_OK, scale.SetColorDistr(DISTR_SIGNAL_LINEAR));
    // Setting the distribution raises only UEV_COLORDISTR, not UEV_SCALE.
    EXPECT_EQ(UEV_COLORDISTR, scale.TakeEvents());
    EXPECT_EQ(0u, scale.GetEvents());
}

TEST(ScaleLimits, TableValuesAreLimitedToTheCalibratedRange)
{
    CTestImage image;
    CQelScale scale;
    // The calibrated raw range is 500 … 3500, so the table's values stop there even though the
    // scale's limits stay 0 to 9000.
    Load(image, scale, Steps(), 500, 3500);
    ASSERT_EQ(QERR_OK, scale.SetFixedScale(0.0, 9000.0));
    double lo = 0;
    double hi = 0;
    scale.GetTableMinMax(lo, hi);
    EXPECT_NEAR(500.0, lo, 1e-6);
    EXPECT_NEAR(3500.0, hi, 1e-6);
    scale.GetMinMax(lo, hi);
    EXPECT_EQ(0.0, lo);
    EXPECT_EQ(9000.0, hi);
}

TEST(ScaleLimits, AnotherOutputUnitConvertsTheLimits)
{
    CTestImage image;
    CQelScale scale;
    Load(image, scale, Steps(), 0, 4000);
    ASSERT_EQ(QERR_OK, scale.SetFixedScale(20.0, 30.0));
    scale.SetPrefScale(1.0, 2.0);
    scale.ClearEvents();
    LONG kelvin = TUNIT_K;
    // Going to kelvin adds 273.15 to the current and the preferred limits alike: 20 becomes 293.15
    // and 1 becomes 274.15.
    ASSERT_EQ(QERR_OK, image.SetOutputType(kelvin, TRUE));
    double lo = 0;
    double hi = 0;
    scale.GetMinMax(lo, hi);
    EXPECT_NEAR(293.15, lo, 1e-9);
    EXPECT_NEAR(303.15, hi, 1e-9);
    AnaValue a;
    AnaValue b;
    LONG type = 0;
    scale.GetPrefScale(a, b, type);
    EXPECT_NEAR(274.15, a.value, 1e-9);
    EXPECT_NEAR(275.15, b.value, 1e-9);
    EXPECT_TRUE(scale.GetEvents() & UEV_SCALE);
}

// The table covers the image's calibrated raw range: one entry per raw value.
TEST(ScaleLimits, TheTableFollowsTheRawRange)
{
    struct Case {
        LONG lo;
        LONG hi;
    };
    const Case cases[] = {{0, 4000}, {1000, 1999}, {100, 65000}, {7, 8}};
    // One image and scale serve every case, so each Load replaces the table of the case before,
    // shrinking or growing it.
    CTestImage image;
    CQelScale scale;
    for (const Case& c : cases) {
        // The single sample lo + 1 lies inside each range, even for {7, 8}, where it is the last
        // raw value.
        Load(image, scale, {static_cast<WORD>(c.lo + 1)}, c.lo, c.hi);
        const CLutBuffer& lut = scale.GetTable();
        EXPECT_EQ(c.lo, lut.First());
        EXPECT_EQ(c.hi, lut.Last());
        EXPECT_EQ(c.hi - c.lo + 1, lut.Count());
        // The view that GetLut hands to the image has as many entries as the table, and its
        // below-table and above-table indices are 1 and 2.
        const ImageScaleLut seam = scale.GetLut();
        EXPECT_EQ(lut.Count(), seam.Count());
        EXPECT_EQ(1, seam.belowTableIndex);
        EXPECT_EQ(2, seam.aboveTableIndex);
    }
}

TEST(ScaleLimits, BarSamplesSpanTheLimitsInSixteenSteps)
{
    CTestImage image;
    CQelScale scale;
    // Gain 1 and offset 273.15 in kelvin give kelvin = raw + 273.15, so each bar sample is held as
    // a raw value: 1000 K is raw 726.85, and each step adds 100 up to 2600 K.
    Load(image, scale, Steps(), 0, 4000, 1.0, 273.15, TUNIT_K);
    ASSERT_EQ(QERR_OK, scale.SetFixedScale(1000.0, 2600.0));
    const auto& raw = scale.GetBarSamples();
    for (int i = 0; i < CQelScale::kBarSamples; ++i) EXPECT_NEAR(1000.0 + i * 100.0 - 273.15, raw[i], 1e-9) << i;
    double lo = 0;
    double hi = 0;
    scale.GetBarLimits(lo, hi);
    EXPECT_EQ(1000.0, lo);
    EXPECT_EQ(2600.0, hi);
}

TEST(ScaleLimits, WithoutAnImageNothingIsComputed)
{
    CQelScale scale;
    // Without an image, Update returns QERR_NO_MEMORY, ComputeColorDistr fails, the view is empty,
    // and even an empty isotherm list is refused as out of range.
    EXPECT_EQ(QERR_NO_MEMORY, scale.Update(TRUE, TRUE, FALSE));
    EXPECT_EQ(QERR_FAILED, scale.ComputeColorDistr(10));
    EXPECT_EQ(0, scale.GetLut().Count());
    EXPECT_EQ(QERR_OUT_OF_RANGE, scale.ApplyIsotherms({}));
}
