// The serialized measurement tools and isotherms of structured-storage files, and the
// source type read from the camera details, from bytes written out by hand.
#include "QelError.h"
#include "StgTestSupport.h"
#include "anashapes/ImageAnaItem.h"
#include "anatools/AnaTool.h"
#include "image/ImageScale.h"
#include "isotherm/Isotherm.h"

namespace {

using stgtest::Obj;

const CImageAnaItem& Ana(const StoredItemList& items, std::size_t i)
{
    // at() throws for an index past the list's end instead of reading beyond it.
    return *dynamic_cast<const CImageAnaItem*>(items.at(i).get());
}

std::int32_t U32At(const std::array<BYTE, 36>& block, std::size_t at)
{
    return static_cast<std::int32_t>(block[at] | block[at + 1] << 8 | block[at + 2] << 16 |
                                     static_cast<std::uint32_t>(block[at + 3]) << 24);
}

// A spot's own data: switches, reflected temperature and emissivity, x and y (1/32 pixel).
Obj SpotData(std::uint16_t reflSwitch, std::uint16_t emisSwitch, float refl, float emis, std::int16_t x, std::int16_t y)
{
    Obj o;
    // Coordinates are in 1/32 pixel, so the first test's x 64 and y 96 come back as the point (2,
    // 3).
    o.u16(reflSwitch).u16(emisSwitch).f32(refl).f32(emis).zeros(2).i16(x).i16(y).zeros(18);
    return o;
}

Obj RegionData(std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1)
{
    Obj o;
    // The first test expects the far corner one pixel short of its value divided by 32: 32, 64,
    // 320, 192 gives (1, 2) and (9, 5).
    o.zeros(16).i16(x0).i16(y0).i16(x1).i16(y1).zeros(6);
    return o;
}

qelstg::ToolContext Context(WORD unitKind = 2)
{
    qelstg::ToolContext ctx;
    ctx.nUnitKind = unitKind;
    ctx.nCentreX = 40;
    ctx.nCentreY = 30;
    return ctx;
}

TEST(StgTools, ReadsEachKindWithItsPointsAndNumbers)
{
    Obj s;
    // The leading word is the object count; later objects reuse a class by its tag, as commented
    // beside them.
    s.i16(6);
    s.cls("CSpotToolObj").common(1).append(SpotData(0, 0, 0, 0, 64, 96));           // tag 0x8001
    s.cls("CSimpleRegionObj").common(2, 0).append(RegionData(32, 64, 320, 192));   // tag 0x8003
    s.u16(0x8003).common(3, 9).append(RegionData(0, 0, 64, 64));                   // an ellipse by its shape
    s.cls("CPolyRegionObj").common(4, 10).append(RegionData(0, 0, 0, 0));
    // The polygon's count, 3, and its points in 1/32 pixel: (0, 0), (320, 0), (320, 320) become
    // (0, 0), (10, 0), (10, 10).
    s.i16(3).i16(0).i16(0).i16(320).i16(0).i16(320).i16(320).zeros(6);
    s.cls("COSProfile").common(5).i16(0).i16(32).i16(640).i16(32).zeros(44);
    // A profile puts its count and points before the common part: (32, 32) and (96, 160) become
    // (1, 1) and (3, 5). It is expected with number 13, although its common part carries 3.
    s.cls("CProfileToolObj").i16(2).i16(32).i16(32).i16(96).i16(160).zeros(8).common(3).zeros(20);
    const StoredItemList items = qelstg::ParseImageTools(s.b, Context());
    ASSERT_EQ(6u, items.size());
    struct Expect {
        LONG type, number;
        stgtest::PointList points;
    };
    const Expect expected[] = {
        {ANA_SPOT, 1, {{2, 3}}},
        {ANA_BOX, 2, {{1, 2}, {9, 5}}},
        {ANA_ELLIPSE, 3, {{0, 0}, {1, 1}}},
        {ANA_POLYGON, 4, {{0, 0}, {10, 0}, {10, 10}}},
        {ANA_LINE, 5, {{0, 1}, {20, 1}}},
        {ANA_POLYLINE, 13, {{1, 1}, {3, 5}}},
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].type, Ana(items, i).nType);
        EXPECT_EQ(expected[i].number, Ana(items, i).nNumber);
        EXPECT_EQ(expected[i].points, stgtest::Points(Ana(items, i).points));
        // nUnused counts the objects 1 to 6 in stream order.
        EXPECT_EQ(LONG(i + 1), Ana(items, i).nUnused) << "identifiers run through the stream";
        EXPECT_EQ(0, Ana(items, i).bOwnObjParams);
    }
}

TEST(StgTools, AnObjectOfAnUnknownClassEndsTheList)
{
    Obj s;
    s.i16(3);
    s.cls("CSpotToolObj").common(1).append(SpotData(0, 0, 0, 0, 0, 0));
    s.u16(0x8001).common(2).append(SpotData(0, 0, 0, 0, 0, 0));
    // The unknown class ends the list, so only the two spots before it are returned.
    s.cls("CMystery").common(3).zeros(40);
    EXPECT_EQ(2u, qelstg::ParseImageTools(s.b, Context()).size());
}

TEST(StgTools, OwnParametersFollowTheirSwitchesAndTheFilesUnit)
{
    struct Case {
        const char* name;
        WORD unitKind;
        std::uint16_t reflSwitch, emisSwitch;
        float refl, emis;
        LONG overrides;
        double kelvin;
        float emissivity;
    };
    const CQelObjParams defaults;
    // Unit kinds 2, 4 and 8 are read as Celsius, kelvin and Fahrenheit, and 0 gives no reflected
    // override. An emissivity override reports 1 and a reflected-temperature override 4. An
    // emissivity of zero with its switch on keeps the image's value. Fahrenheit 86 is (86 +
    // 459.67) × 5/9 = 303.15 K.
    const Case cases[] = {
        {"emissivity_zero_keeps_the_image's", 2, 0, 1, 0.0f, 0.0f, 0, defaults.GetAmbTemp(), defaults.GetEmissivity()},
        {"emissivity", 2, 0, 1, 0.0f, 0.75f, 1, defaults.GetAmbTemp(), 0.75f},
        {"celsius", 2, 1, 0, 30.0f, 0.0f, 4, 303.15, defaults.GetEmissivity()},
        {"fahrenheit", 8, 1, 0, 86.0f, 0.0f, 4, (86.0 + 459.67) * 0.5555555555555556, defaults.GetEmissivity()},
        {"kelvin", 4, 1, 0, 300.0f, 0.0f, 4, 300.0, defaults.GetEmissivity()},
        {"no_unit", 0, 1, 0, 30.0f, 0.0f, 0, defaults.GetAmbTemp(), defaults.GetEmissivity()},
        {"switch_off", 2, 0, 0, 30.0f, 0.9f, 0, defaults.GetAmbTemp(), defaults.GetEmissivity()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Obj s;
        s.i16(1).cls("CSpotToolObj").common(1).append(SpotData(c.reflSwitch, c.emisSwitch, c.refl, c.emis, 0, 0));
        const StoredItemList items = qelstg::ParseImageTools(s.b, Context(c.unitKind));
        ASSERT_EQ(1u, items.size());
        const CImageAnaItem& item = Ana(items, 0);
        EXPECT_EQ(c.overrides, item.objParams.GetOverrides());
        EXPECT_EQ(c.overrides ? 1 : 0, item.bOwnObjParams);
        EXPECT_NEAR(c.kelvin, item.objParams.GetAmbTemp(), 1e-3);
        EXPECT_FLOAT_EQ(c.emissivity, item.objParams.GetEmissivity());
    }
}

TEST(StgTools, DifferenceToolsExpandByTheirOperandsAndSwitches)
{
    struct Case {
        const char* name;
        std::string a, b;
        std::uint16_t min, avg, max;
        // per item: type a, number a, member a, type b, number b, member b
        std::vector<std::array<LONG, 6>> items;
    };
    // Each switched-on statistic of an area operand adds one item: min, average and max appear in
    // that order with members 4, 16 and 8. A spot operand always has member 2 and adds no items of
    // its own. Operand types are 1 for a spot and 28 for an area; "Spot1" parses as number 1 and a
    // bare "Spot" as 0. A line operand yields no items.
    const Case cases[] = {
        {"spot_against_area_min_and_max", "Spot 1", "Area 2", 1, 0, 1, {{1, 1, 2, 28, 2, 4}, {1, 1, 2, 28, 2, 8}}},
        {"area_against_area_all", "Area 3", "Area 12", 1, 1, 1,
         {{28, 3, 4, 28, 12, 4}, {28, 3, 16, 28, 12, 16}, {28, 3, 8, 28, 12, 8}}},
        {"spot_against_spot", "Spot1", "Spot", 0, 0, 0, {{1, 1, 2, 1, 0, 2}}},
        {"neither", "Line 1", "Spot 2", 1, 1, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Obj s;
        s.i16(2).cls("CDiffTool").common(9).text(c.a).text(c.b).u16(c.min).u16(c.avg).u16(c.max);
        s.cls("CSpotToolObj").common(4).append(SpotData(0, 0, 0, 0, 32, 32));
        const StoredItemList items = qelstg::ParseImageTools(s.b, Context());
        ASSERT_EQ(c.items.size() + 1, items.size()) << "the next object is read normally";
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            const CImageAnaItem& d = Ana(items, i);
            EXPECT_EQ(ANA_DIFF, d.nType);
            EXPECT_EQ(LONG(i + 1), d.nNumber);
            EXPECT_EQ((stgtest::PointList{{40, 30}}), stgtest::Points(d.points));
            // The block starts with the words 0, 1 and 1, then holds both types, both numbers and
            // both members as pairs from byte 12 on.
            EXPECT_EQ(0, U32At(d.operandBlock, 0));
            EXPECT_EQ(1, U32At(d.operandBlock, 4));
            EXPECT_EQ(1, U32At(d.operandBlock, 8));
            const auto& e = c.items[i];
            EXPECT_EQ(e[0], U32At(d.operandBlock, 12));
            EXPECT_EQ(e[3], U32At(d.operandBlock, 16));
            EXPECT_EQ(e[1], U32At(d.operandBlock, 20));
            EXPECT_EQ(e[4], U32At(d.operandBlock, 24));
            EXPECT_EQ(e[2], U32At(d.operandBlock, 28));
            EXPECT_EQ(e[5], U32At(d.operandBlock, 32));
        }
        EXPECT_EQ(ANA_SPOT, Ana(items, c.items.size()).nType);
    }
}

TEST(StgTools, LabelsAndEmptyPolygonsYieldNothingAndTheListGoesOn)
{
    Obj s;
    s.i16(3);
    // The label, with its 68-byte tail, and the polygon with zero points produce no items, but
    // their bytes are consumed, so the spot after them is read with number 3.
    s.cls("CTGLabel").common(1, 0, 68);
    s.cls("CPolyRegionObj").common(2, 10).append(RegionData(0, 0, 0, 0)).i16(0).zeros(6);
    s.cls("CSpotToolObj").common(3).append(SpotData(0, 0, 0, 0, 0, 0));
    const StoredItemList items = qelstg::ParseImageTools(s.b, Context());
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(3, Ana(items, 0).nNumber);
}

// Every prefix of a stream and counts that lie end the list without reading outside it.
TEST(StgTools, TruncatedAndLyingStreamsEndTheList)
{
    Obj s;
    s.i16(4);
    s.cls("CSpotToolObj").common(1).append(SpotData(1, 1, 20.0f, 0.9f, 64, 64));
    s.cls("CPolyRegionObj").common(2, 10).append(RegionData(0, 0, 0, 0)).i16(2).i16(0).i16(0).i16(32).i16(32).zeros(6);
    s.cls("CProfileToolObj").i16(1).i16(32).i16(32).zeros(8).common(3).zeros(20);
    s.cls("CDiffTool").common(9).text("Spot 1").text("Area 2").u16(1).u16(0).u16(0);
    ASSERT_EQ(4u, qelstg::ParseImageTools(s.b, Context()).size());
    // Cutting the stream at any length short of the whole loses at least one of the four objects.
    for (std::size_t n = 0; n < s.b.size(); ++n) {
        const std::vector<std::uint8_t> cut(s.b.begin(), s.b.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_LT(qelstg::ParseImageTools(cut, Context()).size(), 4u) << n;
    }
    // A polygon or profile whose point count is negative or runs past the stream.
    for (std::int16_t count : {std::int16_t(-1), std::int16_t(0x7FFF)}) {
        Obj poly;
        poly.i16(1).cls("CPolyRegionObj").common(2, 10).append(RegionData(0, 0, 0, 0)).i16(count).zeros(10);
        EXPECT_TRUE(qelstg::ParseImageTools(poly.b, Context()).empty());
        Obj profile;
        profile.i16(1).cls("CProfileToolObj").i16(count).zeros(40);
        EXPECT_TRUE(qelstg::ParseImageTools(profile.b, Context()).empty());
    }
}

TEST(StgTools, IsothermsTakeTheirLimitsInKelvinAndTheirNumberPlusOne)
{
    Obj s;
    s.i16(4);
    // The word after the limits is the unit: 2 is Celsius, 4 kelvin, 8 Fahrenheit. Unit 3 drops
    // that isotherm, leaving three items.
    s.cls("CIsoTool").common(0).zeros(2).f32(20.0f).f32(30.0f).zeros(10).i16(2);          // Celsius
    s.u16(0x8001).common(4).zeros(2).f32(300.0f).f32(310.0f).zeros(10).i16(4);           // kelvin
    s.u16(0x80FF).common(5).zeros(2).f32(32.0f).f32(212.0f).zeros(10).i16(8);            // Fahrenheit
    s.u16(0x8001).common(6).zeros(2).f32(1.0f).f32(2.0f).zeros(10).i16(3);               // no such unit
    const StoredItemList items = qelstg::ParseIsotherms(s.b, nullptr);
    ASSERT_EQ(3u, items.size());
    const auto& a = *dynamic_cast<const CImageIsoItem*>(items[0].get());
    // nId is the common number plus one, so 0 gives 1 and 4 gives 5.
    EXPECT_EQ(1, a.nId);
    EXPECT_EQ(ISO_INTERVAL, a.nType);
    EXPECT_EQ(1, a.bDefaultColor);
    EXPECT_EQ(1, a.nColorCount);
    EXPECT_NEAR(293.15, a.dLow, 1e-4);
    EXPECT_NEAR(303.15, a.dHigh, 1e-4);
    const auto& b = *dynamic_cast<const CImageIsoItem*>(items[1].get());
    EXPECT_EQ(5, b.nId);
    EXPECT_NEAR(300.0, b.dLow, 1e-4);
    const auto& c = *dynamic_cast<const CImageIsoItem*>(items[2].get());
    // 32 °F and 212 °F convert to 273.15 K and 373.15 K.
    EXPECT_NEAR(273.15, c.dLow, 1e-4);
    EXPECT_NEAR(373.15, c.dHigh, 1e-4);
}

// An isotherm after the first is accepted under the tag of the isotherm's class record
// (0x8001) or 0x80FF; any other head ends the list there.
TEST(StgTools, IsothermsAfterTheFirstNeedTheirClassTag)
{
    struct Case {
        const char* name;
        std::uint16_t secondTag;
        std::size_t items;
    };
    const Case cases[] = {
        {"class_tag", 0x8001, 3},         {"the_other_accepted_tag", 0x80FF, 3},
        {"tag_of_no_class", 0x8005, 1},   {"tag_of_the_first_object", 0x8002, 1},
        {"no_tag_bit", 0x0001, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Obj s;
        s.i16(3);
        s.cls("CIsoTool").common(0).zeros(2).f32(300.0f).f32(310.0f).zeros(10).i16(4);
        s.u16(c.secondTag).common(1).zeros(2).f32(301.0f).f32(311.0f).zeros(10).i16(4);
        s.u16(0x8001).common(2).zeros(2).f32(302.0f).f32(312.0f).zeros(10).i16(4);
        const StoredItemList items = qelstg::ParseIsotherms(s.b, nullptr);
        ASSERT_EQ(c.items, items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto& item = *dynamic_cast<const CImageIsoItem*>(items[i].get());
            EXPECT_EQ(LONG(i) + 1, item.nId);
            EXPECT_NEAR(300.0 + double(i), item.dLow, 1e-4);
        }
    }
    // A first object of another class is no isotherm.
    Obj other;
    other.i16(1).cls("CSpotToolObj").common(0).zeros(2).f32(300.0f).f32(310.0f).zeros(10).i16(4);
    // Only a first object of the isotherm class starts the list.
    EXPECT_TRUE(qelstg::ParseIsotherms(other.b, nullptr).empty());
}

TEST(StgTools, TheCameraDetailsChooseTheSourceType)
{
    struct Case {
        const char* cls;
        const char* display;
        std::vector<std::uint8_t> after;
        LONG type;
    };
    // The class name, the display name (case-sensitive, so "TIFF 8 bit" fails) and the bytes after
    // it pick the type; 999 means no match. A plain "Zeltrava" needs a first byte of 1, and "Ostri
    // TIFF" needs a single zero byte.
    const Case cases[] = {
        {"ZeltravaParams", "Zeltrava - 12 Bit", {0, 0}, 33}, {"ZeltravaParams", "Zeltrava - 14 Bit", {0, 0}, 33},
        {"ZeltravaParams", "Zeltrava - 8 Bit", {0, 0}, 35},   {"ZeltravaParams", "Zeltrava (Live)", {1, 0}, 33},
        {"ZeltravaParams", "Zeltrava (Live)", {6, 0}, 33},    {"ZeltravaParams", "Zeltrava", {1, 0}, 33},
        {"ZeltravaParams", "Zeltrava", {0, 0}, 999},          {"KulpaParams", "Kulpa", {0, 0}, 1},
        {"OstriParams", "Ostri TIFF", {0}, 32},               {"OstriParams", "Ostri TIFF", {1}, 999},
        {"Tiff8BitParams", "TIFF 8 Bit", {0, 0}, 36},         {"Tiff8BitParams", "TIFF 8 bit", {0, 0}, 999},
        {"OtherParams", "TIFF 8 Bit", {0, 0}, 999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " " + c.display);
        Obj s;
        s.cls(c.cls).zeros(4).text(c.display);
        for (std::uint8_t b : c.after) s.u8(b);
        s.zeros(20);
        EXPECT_EQ(c.type, qelstg::SourceTypeFromCameraDetails(s.b));
        // Cut inside the compared bytes: no match.
        const std::vector<std::uint8_t> cut(s.b.begin(), s.b.end() - 21);
        EXPECT_EQ(999, qelstg::SourceTypeFromCameraDetails(cut));
    }
}

}  // namespace
