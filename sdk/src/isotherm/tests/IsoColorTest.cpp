// Isotherm colours: the built-in palette, the generated ramps, the colour maps a rendering
// builds after the palette colours, and the dew point.
#include <gtest/gtest.h>

#include <cmath>

#include "IsoTestSupport.h"
#include "isotherm/IsoList.h"

namespace {

// Checks the colour tables the isotherm code hands out, and its dew-point helpers. Every table is
// a flat run of three-byte entries in blue, green, red order, and ColourAt reads entry i back from
// bytes i*3 to i*3+2. The map tests fill a caller's table through CIsoList::BuildColorMaps,
// starting after a number of reserved entries, then read each isotherm's index range back from
// GetColorMaps and GetIndexMaps. Dew points are taken and returned in kelvin, except by
// DewPointOf, which answers in the image's output unit.
std::array<BYTE, 3> ColourAt(std::span<const BYTE> table, std::size_t i)
{
    return {table[i * 3], table[i * 3 + 1], table[i * 3 + 2]};
}

}  // namespace

TEST(IsoColors, BuiltInPaletteRunsFromBlackToWhite)
{
    const auto p = qeliso::BuiltInPalette();
    // The palette holds 120 colours of three bytes, 360 bytes in all. The cases check only sampled
    // entries, from black at 0 to white at 119.
    ASSERT_EQ(360u, p.size());
    struct Case {
        std::size_t index;
        std::array<BYTE, 3> bgr;
    } cases[] = {{0, {0, 0, 0}},       {13, {17, 10, 92}},    {30, {38, 25, 207}},  {59, {0, 92, 255}},
                 {60, {0, 96, 255}},   {89, {0, 218, 255}},   {90, {8, 219, 255}},  {110, {179, 244, 255}},
                 {119, {255, 255, 255}}};
    for (const auto& c : cases) EXPECT_EQ(c.bgr, ColourAt(p, c.index)) << c.index;
}

TEST(IsoColors, RampsRunOverLevels135To254)
{
    struct Case {
        LONG kind;
        std::array<BYTE, 3> first;  // j = 135, b = 33
        std::array<BYTE, 3> at110;  // j = 245, b = 61
        std::array<BYTE, 3> last;   // j = 254, b = 63
    } cases[] = {
        {1, {33, 33, 135}, {61, 61, 245}, {63, 63, 254}},
        {2, {135, 33, 33}, {245, 61, 61}, {254, 63, 63}},
        {3, {33, 135, 33}, {61, 245, 61}, {63, 254, 63}},
        {4, {33, 135, 145}, {61, 245, 245}, {63, 254, 254}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Colour index i stands for level j = 135 + i, so indices 0, 110 and 119 are levels 135,
        // 245 and 254. Kinds 1, 2 and 3 put j into red, blue and green and b into the other two
        // channels; kind 4 puts j into green and red.
        const auto ramp = qeliso::MakeRamp(c.kind);
        ASSERT_EQ(360u, ramp.size());
        EXPECT_EQ(c.first, ColourAt(ramp, 0));
        EXPECT_EQ(c.at110, ColourAt(ramp, 110));
        EXPECT_EQ(c.last, ColourAt(ramp, 119));
    }
    // Kind 4's red stays 10 above green up to level 244.
    EXPECT_EQ((std::array<BYTE, 3>{61, 244, 254}), ColourAt(qeliso::MakeRamp(4), 109));
    // Kinds outside 1 to 4, here 0 and 5, give an empty table rather than a ramp.
    EXPECT_TRUE(qeliso::MakeRamp(0).empty());
    EXPECT_TRUE(qeliso::MakeRamp(5).empty());
}

TEST(IsoColors, MapsFollowThePaletteColoursInListOrder)
{
    CIsoList list;
    list.SetDefaultColors({1, 2, 3}, {4, 5, 6});
    const LONG a = list.Add(ISO_ABOVE, 0, 20, 40);
    const LONG b = list.Add(ISO_INTERVAL, 0, 20, 40);
    const LONG c = list.Add(ISO_BELOW, 0, 20, 40);
    ASSERT_TRUE(list.Find(b)->SetAppearance(ISO_APPEAR_RAMP));
    // Each solid isotherm counts one colour and the ramp counts 120, so 1 + 120 + 1 = 122.
    EXPECT_EQ(122, list.TotalColorCount());

    // 8 special colours and 4 palette colours come first.
    const LONG first = 8 + 4;
    // The table has room for the 12 reserved entries plus all 122 colours. It is filled with 0xEE
    // so that any entry the build leaves untouched can be spotted.
    std::vector<BYTE> table(static_cast<std::size_t>(first + list.TotalColorCount()) * 3, 0xEE);
    ASSERT_TRUE(list.BuildColorMaps(table, first));
    // The reserved entries before first keep their 0xEE bytes.
    EXPECT_EQ(std::vector<BYTE>(first * 3, 0xEE), std::vector<BYTE>(table.begin(), table.begin() + first * 3));
    // The first isotherm is solid and takes entry 12. The defaults are handed out in turn, so the
    // first and third isotherms both get {1, 2, 3}, which is why entry 133 matches as well.
    EXPECT_EQ((std::array<BYTE, 3>{1, 2, 3}), ColourAt(table, 12));
    const auto ramp = qeliso::MakeRamp(1);
    // The ramp fills entries 13 to 132: 120 colours starting right after the solid one.
    EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), table.begin() + 13 * 3));
    EXPECT_EQ((std::array<BYTE, 3>{1, 2, 3}), ColourAt(table, 133));

    const auto maps = list.GetColorMaps();
    ASSERT_EQ(3u, maps.size());
    // The maps are compared by address with each isotherm's own map object.
    EXPECT_EQ(&list.Find(a)->GetMap(), maps[0]);
    EXPECT_EQ(&list.Find(c)->GetMap(), maps[2]);
    struct Range {
        LONG type, first, last;
    } want[] = {{ISO_ABOVE, 12, 12}, {ISO_INTERVAL, 13, 132}, {ISO_BELOW, 133, 133}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(want[i].type, maps[i]->type);
        EXPECT_EQ(want[i].first, maps[i]->firstIndex);
        EXPECT_EQ(want[i].last, maps[i]->lastIndex);
        // Each map carries the low level of the isotherm at the same list position.
        EXPECT_DOUBLE_EQ(list.At(i)->GetLow(), maps[i]->low);
    }
    const auto index = list.GetIndexMaps();
    ASSERT_EQ(3u, index.size());
    EXPECT_EQ(13, index[1].firstIndex);
    EXPECT_EQ(132, index[1].lastIndex);

    // The drawing order is the list order: after an exchange the maps follow it.
    ASSERT_TRUE(list.SetZOrder(c, 0));
    ASSERT_TRUE(list.BuildColorMaps(table, first));
    EXPECT_EQ(&list.Find(c)->GetMap(), list.GetColorMaps()[0]);
    EXPECT_EQ(12, list.GetColorMaps()[0]->firstIndex);
}

TEST(IsoColors, MapsAreNotBuiltIntoATableTooSmallOrWithoutColours)
{
    CIsoList list;
    list.Add(ISO_ABOVE, 0, 20, 40);
    const LONG id = list.Add(ISO_BELOW, 0, 20, 40);
    ASSERT_TRUE(list.Find(id)->SetAppearance(ISO_APPEAR_PALETTE));
    // One solid and one palette isotherm need 1 + 120 = 121 entries after the 8 reserved ones, and
    // this table fits them exactly.
    std::vector<BYTE> table(static_cast<std::size_t>(8 + 121) * 3);
    ASSERT_TRUE(list.BuildColorMaps(table, 8));
    EXPECT_EQ(2u, list.GetColorMaps().size());
    // With one entry too few the build fails and leaves no maps at all, not a partial set.
    std::vector<BYTE> small(static_cast<std::size_t>(8 + 120) * 3, 0);
    EXPECT_FALSE(list.BuildColorMaps(small, 8));
    EXPECT_TRUE(list.GetColorMaps().empty());
    // A negative first entry is refused, and so is one past the table's 129 entries.
    EXPECT_FALSE(list.BuildColorMaps(table, -1));
    EXPECT_FALSE(list.BuildColorMaps(table, 200));
}

TEST(IsoColors, IndexOfFollowsTheLinearMapping)
{
    CIsoColorMap map;
    map.type = ISO_INTERVAL;
    map.firstIndex = 20;
    map.lastIndex = 139;
    // 120 colours (20 to 139) over 239 raw values give a scale of 119 / 238 = 0.5 and an offset of
    // 20 − 1000 × 0.5 = −480.
    map.SetRawRange(1000, 239);  // 1000 … 1238 over 120 colours
    EXPECT_EQ(1000, map.firstRaw);
    EXPECT_EQ(239, map.rawCount);
    EXPECT_DOUBLE_EQ(0.5, map.scale);
    EXPECT_DOUBLE_EQ(-480.0, map.offset);
    struct Case {
        LONG raw;
        LONG index;
    } cases[] = {{1000, 20}, {1001, 20}, {1002, 21}, {1238, 139}, {900, 20}, {5000, 139}};
    // Traced: 1001 gives 500.5 − 480 = 20.5, cut to 20, and 1002 gives 21. 1238 gives 139. 900
    // (−30) and 5000 (2020) fall outside and are clamped to 20 and 139.
    for (const auto& c : cases) EXPECT_EQ(c.index, map.IndexOf(c.raw)) << c.raw;

    // One raw value: an "above" isotherm takes its last colour, the others their first.
    map.SetRawRange(5, 1);
    EXPECT_EQ(0.0, map.scale);
    EXPECT_EQ(20, map.IndexOf(5));
    map.type = ISO_ABOVE;
    map.SetRawRange(5, 1);
    EXPECT_EQ(139, map.IndexOf(5));
    // One colour: always that colour.
    map.lastIndex = 20;
    // With firstIndex equal to lastIndex, every raw value maps to entry 20 whatever the raw range.
    map.SetRawRange(0, 500);
    EXPECT_EQ(20, map.IndexOf(499));
}

TEST(IsoColors, DewPointTable)
{
    struct Case {
        double celsius;
        double relHum;
        double dewPoint;  // °C
    } cases[] = {
        {20.0, 0.5, 9.267675909206307},   {20.0, 1.0, 19.996171703465325}, {0.0, 0.8, -3.0269995286874445},
        {-10.0, 0.3, -24.22532130238276}, {35.0, 0.9, 33.100666142231695}, {25.0, 0.01, -34.70846247757079},
        {20.0, 1.5, 19.996171703465325},  // a humidity above 1 counts as 1
    };
    for (const auto& c : cases) {
        // DewPoint takes and returns kelvin, so the Celsius cases are shifted by 273.15 on the way
        // in and on the way out.
        const auto td = qeliso::DewPoint(c.celsius + 273.15, c.relHum);
        ASSERT_TRUE(td.has_value()) << c.celsius << " " << c.relHum;
        EXPECT_NEAR(c.dewPoint + 273.15, *td, 1e-9) << c.celsius << " " << c.relHum;
    }
    // No water, no number, or air colder than the formula reaches: no dew point at all.
    const double refused[][2] = {{293.15, 0.0},          {293.15, -0.2},         {293.15, std::nan("")},
                                 {std::nan(""), 0.5},    {HUGE_VAL, 0.5},        {35.85, 0.5},
                                 {0.0, 0.5},             {293.15, HUGE_VAL}};
    // The refused inputs are zero or negative humidity, NaN in either argument, infinite
    // temperature or humidity, and temperatures of 35.85 K and 0 K. An infinite humidity is
    // refused even though 1.5 is taken as 1.
    for (const auto& r : refused) {
        EXPECT_FALSE(qeliso::DewPoint(r[0], r[1]).has_value()) << r[0] << " " << r[1];
        // DewPointForScale reports each refusal as NaN instead of an empty optional. Otherwise it
        // returns the same kelvin value, as the check below shows.
        EXPECT_TRUE(std::isnan(qeliso::DewPointForScale(r[0], r[1])));
    }
    EXPECT_NEAR(9.267675909206307 + 273.15, qeliso::DewPointForScale(293.15, 0.5), 1e-9);
}

TEST(IsoColors, DewPointOfAnImageIsInItsUnit)
{
    isotest::ListWithImage t;
    // With the image still in its default unit, Celsius, the answer matches DewPoint(293.15, 0.5)
    // from the table above.
    const auto celsius = qeliso::DewPointOf(t.image);
    ASSERT_TRUE(celsius.has_value());
    EXPECT_NEAR(9.2677, *celsius, 1e-3);
    LONG kelvin = TUNIT_K;
    // SetOutputType returns 0 on success. After the switch to kelvin, the same dew point reads
    // 9.2677 + 273.15 = 282.4177.
    ASSERT_EQ(0, t.image.SetOutputType(kelvin, FALSE));
    EXPECT_NEAR(282.4177, *qeliso::DewPointOf(t.image), 1e-3);
    // Once the object parameters are cleared, DewPointOf gives no value.
    t.image.SetObjParams(nullptr);
    EXPECT_FALSE(qeliso::DewPointOf(t.image).has_value());
}
