// The isotherm flags of the lookup table: which entries each isotherm claims, the raw range
// and the linear index mapping it gets, and the order in which overlapping isotherms win.
#include <vector>

#include "ScaleTestSupport.h"
#include "radiometry/QelObjParams.h"

using scaletest::Load;

namespace {

constexpr LONG kKelvin = 2;

// Kelvin = raw over raw 0 … 1000; the image's samples run from 100 to 900.
void Prepare(CTestImage& image, CQelScale& scale)
{
    Load(image, scale, {100, 300, 500, 900}, 0, 1000, 1.0, 0.0, kKelvin);
}

ScaleIsoMap Map(LONG type, double low, double high, LONG first, LONG last, LONG code = kKelvin)
{
    ScaleIsoMap m;
    m.type = type;
    m.low = low;
    m.high = high;
    m.outputType = code;
    m.firstIndex = first;
    m.lastIndex = last;
    return m;
}

BYTE FlagAt(const CQelScale& scale, LONG raw) { return scale.GetTable().Flags()[raw - scale.GetTable().First()]; }

double DewPoint300(double, double) { return 300.0; }

}  // namespace

TEST(ScaleIso, EachKindClaimsItsEntriesAndTheLaterOneWins)
{
    CTestImage image;
    CQelScale scale;
    Prepare(image, scale);
    ScaleIsoMap above = Map(ISO_ABOVE, 500.0, 1000.0, 20, 29);
    ScaleIsoMap interval = Map(ISO_INTERVAL, 600.0, 700.0, 30, 39);
    ScaleIsoMap below = Map(ISO_BELOW, 0.0, 200.0, 40, 40);
    ScaleIsoMap* maps[] = {&above, &interval, &below};
    ASSERT_EQ(QERR_OK, scale.ApplyIsotherms(maps));
    const std::pair<LONG, BYTE> expected[] = {
        {0, 3}, {100, 3}, {200, 3}, {201, 0}, {499, 0}, {500, 1},
        {599, 1}, {600, 2}, {700, 2}, {701, 1}, {1000, 1},
    };
    for (const auto& [raw, flag] : expected) EXPECT_EQ(flag, FlagAt(scale, raw)) << raw;
    EXPECT_EQ(scale.GetTable().Flags(), scale.GetLut().isoFlags);

    // Above: colours from its start to the image's highest raw value (900).
    EXPECT_EQ(500, above.firstRaw);
    EXPECT_EQ(401, above.rawCount);
    EXPECT_DOUBLE_EQ(9.0 / 400.0, above.scale);
    EXPECT_DOUBLE_EQ(20.0 - 9.0 / 400.0 * 500.0, above.offset);
    EXPECT_EQ(20, above.IndexMap().IndexOf(500));
    EXPECT_EQ(29, above.IndexMap().IndexOf(900));
    // Interval: its own raw range.
    EXPECT_EQ(600, interval.firstRaw);
    EXPECT_EQ(101, interval.rawCount);
    // Below: from the image's lowest raw value (100) to its end.
    EXPECT_EQ(100, below.firstRaw);
    EXPECT_EQ(101, below.rawCount);
    EXPECT_EQ(0.0, below.scale);
    EXPECT_EQ(40.0, below.offset);
}

TEST(ScaleIso, ASingleRawValueMapsToOneEndOfTheColours)
{
    CTestImage image;
    CQelScale scale;
    Prepare(image, scale);
    ScaleIsoMap above = Map(ISO_ABOVE, 950.0, 1000.0, 20, 29);  // starts above the image's highest value
    ScaleIsoMap interval = Map(ISO_INTERVAL, 400.0, 400.0, 30, 39);
    ScaleIsoMap* maps[] = {&above, &interval};
    ASSERT_EQ(QERR_OK, scale.ApplyIsotherms(maps));
    EXPECT_EQ(1, above.rawCount);
    EXPECT_EQ(0.0, above.scale);
    EXPECT_EQ(29.0, above.offset);  // an above isotherm takes its last colour
    EXPECT_EQ(1, interval.rawCount);
    EXPECT_EQ(30.0, interval.offset);  // the others their first
}

// The flags are one byte: isotherms beyond the 255th flag nothing instead of taking the
// number of an earlier one.
TEST(ScaleIso, IsothermsBeyondTheFlagRangeAreNotFlagged)
{
    CTestImage image;
    CQelScale scale;
    Prepare(image, scale);
    std::vector<ScaleIsoMap> all(300, Map(ISO_INTERVAL, 400.0, 410.0, 20, 20));
    std::vector<ScaleIsoMap*> maps;
    for (ScaleIsoMap& m : all) maps.push_back(&m);
    ASSERT_EQ(QERR_OK, scale.ApplyIsotherms(maps));
    EXPECT_EQ(CQelScale::kMaxIsotherms, FlagAt(scale, 405));
    EXPECT_EQ(11, all.back().rawCount);  // its colour map is still set
}

TEST(ScaleIso, LimitsFollowTheImagesOutputCode)
{
    CTestImage image;
    CQelScale scale;
    Prepare(image, scale);
    // Held in Celsius without a raw range: converted to kelvin first.
    ScaleIsoMap celsius = Map(ISO_ABOVE, 500.0 - 273.15, 1000.0 - 273.15, 20, 29, TUNIT_C);
    ScaleIsoMap* maps[] = {&celsius};
    ASSERT_EQ(QERR_OK, scale.ApplyIsotherms(maps));
    EXPECT_EQ(kKelvin, celsius.outputType);
    EXPECT_NEAR(500.0, celsius.low, 1e-9);
    EXPECT_EQ(500, celsius.firstRaw);

    // The image changes to Celsius: the limits follow the raw range the map already has.
    LONG code = TUNIT_C;
    ASSERT_EQ(QERR_OK, image.SetOutputType(code, TRUE));
    ASSERT_EQ(QERR_OK, scale.ApplyIsotherms(maps));
    EXPECT_EQ(TUNIT_C, celsius.outputType);
    EXPECT_NEAR(500.0 - 273.15, celsius.low, 1e-9);
    EXPECT_NEAR(900.0 - 273.15, celsius.high, 1e-9);
    EXPECT_EQ(500, celsius.firstRaw);
    EXPECT_EQ(1, FlagAt(scale, 500));
    EXPECT_EQ(0, FlagAt(scale, 499));
}

TEST(ScaleIso, DewPointTakesItsHighLimitFromTheAir)
{
    CTestImage image;
    CQelScale scale;
    Prepare(image, scale);
    CQelObjParams params;
    image.SetObjParams(&params);
    ScaleIsoMap dew = Map(ISO_DEWPOINT, 0.0, 50.0, 20, 29);
    ScaleIsoMap* maps[] = {&dew};
    ASSERT_EQ(QERR_OK, scale.ApplyIsotherms(maps, DewPoint300));
    EXPECT_EQ(300.0, dew.high);
    EXPECT_EQ(1, FlagAt(scale, 300));
    EXPECT_EQ(0, FlagAt(scale, 301));
    // Without the formula the stored limit stands.
    ScaleIsoMap dew2 = Map(ISO_DEWPOINT, 0.0, 50.0, 20, 29);
    ScaleIsoMap* maps2[] = {&dew2};
    ASSERT_EQ(QERR_OK, scale.ApplyIsotherms(maps2));
    EXPECT_EQ(1, FlagAt(scale, 50));
    EXPECT_EQ(0, FlagAt(scale, 51));
}

// After the raw range grew, every entry of the larger table can carry a flag.
TEST(ScaleIso, FlagsCoverTheTableAfterItGrew)
{
    CTestImage image;
    CQelScale scale;
    Load(image, scale, {10, 20}, 0, 100, 1.0, 0.0, kKelvin);
    ScaleIsoMap above = Map(ISO_ABOVE, 10.0, 100.0, 20, 29);
    ScaleIsoMap* maps[] = {&above};
    ASSERT_EQ(QERR_OK, scale.ApplyIsotherms(maps));
    Load(image, scale, {10, 20}, 0, 20000, 1.0, 0.0, kKelvin);
    ASSERT_EQ(QERR_OK, scale.ApplyIsotherms(maps));
    EXPECT_EQ(1, FlagAt(scale, 20000));
    EXPECT_EQ(1, FlagAt(scale, 10));
    EXPECT_EQ(0, FlagAt(scale, 9));
}

// The image renders through the table: flagged entries take the isotherm's colours.
TEST(ScaleIso, TheImageRendersThroughTheFlags)
{
    CTestImage image;
    CQelScale scale;
    Prepare(image, scale);
    ASSERT_EQ(QERR_OK, scale.SetFixedScale(0.0, 1000.0));
    ASSERT_EQ(QERR_OK, scale.SetColorDistr(DISTR_OUTPUT_LINEAR));
    ASSERT_EQ(QERR_OK, scale.ComputeColorDistr(10));
    ScaleIsoMap above = Map(ISO_ABOVE, 500.0, 1000.0, 20, 20);
    ScaleIsoMap* maps[] = {&above};
    ASSERT_EQ(QERR_OK, scale.ApplyIsotherms(maps));
    const IsoIndexMap indexMaps[] = {above.IndexMap()};
    std::vector<BYTE> out(4);
    ASSERT_EQ(QERR_OK, image.RenderIndices(out, 0, indexMaps));
    // Samples 100, 300 take palette colours 9 and 11; 500 and 900 the isotherm's colour.
    EXPECT_EQ((std::vector<BYTE>{9, 11, 20, 20}), out);
}
