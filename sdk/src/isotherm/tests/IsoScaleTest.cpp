// The list's colour maps through the scale's lookup table: the drawing order decides
// where ranges overlap, and a dew point that cannot be computed leaves the level alone.
#include <gtest/gtest.h>

#include <cmath>

#include "IsoTestSupport.h"
#include "QelError.h"
#include "scale/QelScale.h"

namespace {

constexpr LONG kKelvin = 2;

// Samples 100 … 900 over the calibrated raw range 0 … 1000, kelvin = raw.
struct ScaledImage {
    ScaledImage()
    {
        image.SetCalibration(0, 1000, 1.0, 0.0);
        image.SetFrame(4, 1, {100, 300, 650, 900});
        LONG code = kKelvin;
        (void)image.SetOutputType(code, FALSE);
        image.SetScale(&scale);
        (void)params.SetAtmTemp(293.15);
        (void)params.SetRelHum(0.5);
        image.SetObjParams(&params);
        EXPECT_EQ(QERR_OK, image.LoadImage(FALSE));
    }

    BYTE FlagAt(LONG raw) const { return scale.GetTable().Flags()[raw - scale.GetTable().First()]; }

    // Colours after 8 special and 10 palette colours, then the scale's flags.
    void Render(CIsoList& list)
    {
        table.assign(static_cast<std::size_t>(18 + list.TotalColorCount()) * 3, 0);
        ASSERT_TRUE(list.BuildColorMaps(table, 18));
        ASSERT_EQ(QERR_OK, scale.ApplyIsotherms(list.GetColorMaps(), qeliso::DewPointForScale));
    }

    CTestImage image;
    CQelScale scale;
    CQelObjParams params;
    std::vector<BYTE> table;
};

}  // namespace

TEST(IsoScale, TheLaterIsothermColoursWhereRangesOverlap)
{
    ScaledImage s;
    CIsoList list;
    const LONG above = list.Add(ISO_ABOVE, kKelvin, 0.0, 1000.0);
    const LONG interval = list.Add(ISO_INTERVAL, kKelvin, 0.0, 1000.0);
    list.Find(above)->SetLow(500.0);
    list.Find(interval)->SetLow(600.0);
    list.Find(interval)->SetHigh(700.0);
    ASSERT_TRUE(list.Find(interval)->SetAppearance(ISO_APPEAR_RAMP));
    s.Render(list);
    EXPECT_EQ(1, s.FlagAt(550));
    EXPECT_EQ(2, s.FlagAt(650));
    EXPECT_EQ(1, s.FlagAt(750));
    const auto maps = list.GetIndexMaps();
    EXPECT_EQ(18, maps[0].IndexOf(550));
    EXPECT_GE(maps[1].IndexOf(650), 19);
    EXPECT_LE(maps[1].IndexOf(650), 138);

    ASSERT_TRUE(list.SetZOrder(above, 1));
    s.Render(list);
    EXPECT_EQ(2, s.FlagAt(650));  // the above isotherm now comes last and covers it
    EXPECT_EQ(2, s.FlagAt(550));
    EXPECT_EQ(&list.Find(above)->GetMap(), list.GetColorMaps()[1]);
}

TEST(IsoScale, ADewPointThatCannotBeComputedLeavesTheLevel)
{
    ScaledImage s;
    CIsoList list;
    const LONG id = list.Add(ISO_DEWPOINT, kKelvin, 0.0, 1000.0, &s.image);
    ASSERT_GT(id, 0);
    const double high = list.Find(id)->GetHigh();
    EXPECT_NEAR(282.4177, high, 1e-3);
    ASSERT_EQ(QERR_OK, s.params.SetRelHum(0.0));
    s.Render(list);
    EXPECT_TRUE(std::isfinite(list.Find(id)->GetHigh()));
    EXPECT_DOUBLE_EQ(high, list.Find(id)->GetHigh());
    // Without humidity no new dew-point isotherm is made.
    EXPECT_EQ(-1, list.Add(ISO_DEWPOINT, kKelvin, 0.0, 1000.0, &s.image));
}
