// Spot and box on synthetic images: values, states, members, extremum markers, the archive
// forms, the image exchange items and the older stream's records; the cross-hair drawing
// recorded on a metafile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "../../../tests/SdkTestSupport.h"
#include "../../anatools/tests/AnaToolDoubles.h"
#include "../../image/tests/TestImage.h"
#include "LegacyBytes.h"
#include "MetaLines.h"
#include "QelError.h"
#include "anashapes/AnaBox.h"
#include "anashapes/AnaSpot.h"
#include "anashapes/Extremum.h"
#include "anatools/AnaLabel.h"
#include "archive/QelArchive.h"
#include "qeldc/QelDC.h"
#include "testing/support.h"
#include "win/gdi.h"

using sdktest::Bytes;

namespace {

// The 20 x 10 frame every test image uses; points given to a tool are clamped into `kBounds`, so
// (-5, 50) becomes (0, 9).
constexpr LONG kW = 20;
constexpr LONG kH = 10;
const RECT kBounds{0, 0, kW, kH};

// A W x H frame converted as kelvin = gain * raw + offset; by default a ramp, raw = 100 +
// x + W * y, value = 273.15 + 0.01 * raw kelvin.
template <class Image = CTestImage>
struct FrameImage {
    Image image;
    // Calibration covers the whole WORD range; with the default ramp, (3, 2) holds raw 100 + 3 +
    // 40 = 143 and reads 273.15 + 1.43 = 274.58 K.
    explicit FrameImage(std::vector<WORD> frame = imagetest::Ramp(kW * kH, 100), double gain = 0.01,
                        double offset = 273.15)
    {
        image.SetCalibration(0, 65535, gain, offset);
        image.SetFrame(kW, kH, std::move(frame));
        EXPECT_EQ(QERR_OK, image.ComputeRange());
    }
    double ValueAt(LONG x, LONG y)
    {
        // Row-major index y * kW + x, converted through the image's own table, so expected values
        // follow the same conversion the tools read.
        return imagetest::TableValue(image, image.Frame()[static_cast<std::size_t>(y * kW + x)]).value;
    }
};
using RampImage = FrameImage<>;

using anatest::Load;
using anatest::Save;
using FakeOwner = CFakeOwner;

bool Contains(const Bytes& hay, const Bytes& needle)
{
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// A bare data record {20, tag, version, 0, 0} as stored.
Bytes BareRecord(std::uint32_t tag, std::uint32_t version)
{
    // Five 32-bit words; the first, 20, matches the record's byte size of 5 x 4.
    qel::ByteWriter w;
    for (std::uint32_t v : {20u, tag, version, 0u, 0u}) w.u32(v);
    return w.take();
}

std::unique_ptr<CAnaBox> MakeBox(POINT a, POINT b, bool withMarkers = false)
{
    // No owner and no label; both markers are switched on or off together.
    auto box = std::make_unique<CAnaBox>(nullptr, kBounds, false);
    box->SetPoints({a, b});
    box->SetShowMarkers(withMarkers, withMarkers);
    return box;
}

}  // namespace

TEST(AnaSpot, MeasuresThePixelUnderItsPoint)
{
    RampImage ramp;
    CAnaSpot spot(nullptr, kBounds, false);
    LONG handle = 0;
    // The first resize on an empty spot places its point and reports 1; once placed, the spot
    // refuses a resize with 0.
    EXPECT_EQ(1, spot.Resize(POINT{3, 2}, handle, FALSE));  // places the spot
    EXPECT_EQ(0, spot.Resize(POINT{5, 5}, handle, FALSE));  // a point cannot be resized
    spot.EndTrack();
    DWORD changes = 0;
    ASSERT_EQ(QERR_OK, spot.Recalculate(&ramp.image, changes));
    AnaValue v;
    ASSERT_TRUE(spot.GetValue(VM_TEMP, v, &ramp.image));
    EXPECT_DOUBLE_EQ(ramp.ValueAt(3, 2), v.value);
    EXPECT_EQ(VSTATE_VALUE, v.state);
    // Both modes in each pair report the point's coordinate: x = 3 for the first pair, y = 2 for
    // the second.
    for (DWORD m : {0x4000u, 0x100000u}) {
        ASSERT_TRUE(spot.GetValue(m, v, &ramp.image));
        EXPECT_EQ(3.0, v.value);
    }
    for (DWORD m : {0x8000u, 0x200000u}) {
        ASSERT_TRUE(spot.GetValue(m, v, &ramp.image));
        EXPECT_EQ(2.0, v.value);
    }
    // A mode the spot refuses must not write into the value, so the fields start at marker
    // numbers.
    AnaValue untouched{-1.0, 9, 9};
    EXPECT_FALSE(spot.GetValue(VM_MIN, untouched, &ramp.image));
    EXPECT_EQ(-1.0, untouched.value);
    EXPECT_FALSE(spot.GetValue(VM_REFL, untouched, nullptr));  // needs an image
    // Reached through the tool's slot: a spot counts nothing.
    QelFreqTable table;
    // Preset to 7 so that the reset to 0 on refusal is visible.
    table.counted = 7;
    CAnaTool& tool = spot;
    EXPECT_EQ(QERR_NO_FREQ_TABLE, tool.GetFreqTable(table, &ramp.image));
    EXPECT_EQ(0u, table.counted);
}

TEST(AnaSpot, WithoutImageKeepsItsValue)
{
    RampImage ramp;
    CAnaSpot spot(nullptr, kBounds, false);
    spot.AddPoint(POINT{1, 1}, FALSE);
    DWORD changes = 0;
    ASSERT_EQ(QERR_OK, spot.Recalculate(&ramp.image, changes));
    // A recalculation without an image fails, but the value from the earlier one stays readable
    // even with no image given.
    EXPECT_EQ(QERR_OUT_OF_RANGE, spot.Recalculate(nullptr, changes));
    AnaValue v;
    ASSERT_TRUE(spot.GetValue(VM_TEMP, v, nullptr));
    EXPECT_DOUBLE_EQ(ramp.ValueAt(1, 1), v.value);
}

TEST(AnaSpot, PointsAreClampedIntoTheImage)
{
    CAnaSpot spot(nullptr, kBounds, false);
    spot.AddPoint(POINT{-5, 50}, FALSE);
    std::vector<POINT> pts;
    spot.GetPoints(pts);
    ASSERT_EQ(1u, pts.size());
    EXPECT_EQ(0, pts[0].x);
    EXPECT_EQ(kH - 1, pts[0].y);
    // An empty point list is refused with 0 and the clamped point (0, 9) stays, as the rectangle
    // shows.
    EXPECT_EQ(0, spot.SetPoints({}));
    const RECT r = spot.GetRect();
    EXPECT_EQ(0, r.left);
    EXPECT_EQ(kH - 1, r.bottom);
}

TEST(AnaSpot, HitTestUsesTheCrossBox)
{
    CAnaSpot spot(nullptr, RECT{0, 0, 100, 100}, false);
    spot.AddPoint(POINT{50, 50}, FALSE);
    struct Case {
        POINT pt;
        LONG hit;
    };
    // Around (50, 50) a point hits from x 39 up to x 60; 38 and 61 miss, and so does y 61.
    for (const Case c : {Case{{50, 50}, 8}, Case{{39, 50}, 8}, Case{{60, 60}, 8}, Case{{38, 50}, -1},
                         Case{{61, 50}, -1}, Case{{50, 61}, -1}}) {
        EXPECT_EQ(c.hit, spot.HitTest(c.pt)) << c.pt.x << "," << c.pt.y;
    }
    // A rectangle hits only when it covers the cross box; a right edge of 61 is one short.
    EXPECT_EQ(8, spot.HitRect(RECT{39, 39, 62, 62}));
    EXPECT_EQ(-1, spot.HitRect(RECT{39, 39, 61, 62}));  // right edge excluded
    EXPECT_EQ(11, spot.GetCursor(8));
    EXPECT_EQ(0, spot.GetCursor(-1));
    spot.SetVisible(false);
    EXPECT_EQ(-1, spot.HitTest(POINT{50, 50}));
}

TEST(AnaSpot, TooltipWithoutLabelIsSpot)
{
    CAnaSpot spot(nullptr, kBounds, false);
    EXPECT_EQ(u"Spot", spot.GetTooltipText(nullptr));
}

TEST(AnaBox, StatisticsAreTheImagesOverTheInclusiveRectangle)
{
    RampImage ramp;
    // The expected statistics come from the image with these same options, so the box is compared
    // with the image's own computation.
    ramp.image.SetStatOptions(STATOPT_MOMENTS | STATOPT_AVERAGE | STATOPT_STDDEV | 0x3);
    struct Case {
        POINT a;
        POINT b;
        LONG width;
        LONG height;
    };
    // Width and height count both corners: (2, 1) to (6, 4) is 5 x 4 pixels, and a single corner
    // gives 1 x 1.
    for (const Case c : {Case{{2, 1}, {6, 4}, 5, 4}, Case{{7, 7}, {7, 7}, 1, 1}, Case{{0, 0}, {19, 9}, 20, 10}}) {
        auto boxPtr = MakeBox(c.a, c.b);
        CAnaBox& box = *boxPtr;
        DWORD changes = 0;
        ASSERT_EQ(QERR_OK, box.Recalculate(&ramp.image, changes));
        AnaValues expected{};
        ASSERT_EQ(QERR_OK, ramp.image.GetRectStatistics(RECT{c.a.x, c.a.y, c.b.x, c.b.y}, expected, nullptr));
        AnaValue v;
        ASSERT_TRUE(box.GetValue(VM_MIN, v, &ramp.image));
        // On the ramp, values rise with x and y, so the minimum sits at the first corner and the
        // maximum at the second.
        EXPECT_DOUBLE_EQ(ramp.ValueAt(c.a.x, c.a.y), v.value);
        ASSERT_TRUE(box.GetValue(VM_MAX, v, &ramp.image));
        EXPECT_DOUBLE_EQ(ramp.ValueAt(c.b.x, c.b.y), v.value);
        ASSERT_TRUE(box.GetValue(VM_AVG, v, &ramp.image));
        EXPECT_DOUBLE_EQ(expected.slot[ANASLOT_AVG].value, v.value);
        // The ramp is linear, so the average lies halfway between the two corner values.
        EXPECT_NEAR((ramp.ValueAt(c.a.x, c.a.y) + ramp.ValueAt(c.b.x, c.b.y)) / 2, v.value, 1e-3);
        ASSERT_TRUE(box.GetValue(VM_STDEV, v, &ramp.image));
        EXPECT_DOUBLE_EQ(expected.slot[ANASLOT_STDDEV].value, v.value);
        ASSERT_TRUE(box.GetValue(VM_WIDTH, v, &ramp.image));
        EXPECT_EQ(c.width, v.value);
        ASSERT_TRUE(box.GetValue(VM_HEIGHT, v, &ramp.image));
        EXPECT_EQ(c.height, v.value);
        ASSERT_TRUE(box.GetValue(0x4000, v, &ramp.image));
        EXPECT_EQ(c.a.x, v.value);
    }
}

TEST(AnaBox, ErrorsWithoutImageOrPoints)
{
    RampImage ramp;
    CAnaBox box(nullptr, kBounds, false);
    DWORD changes = 0;
    // No image gives out-of-range; an image with no points gives a plain failure.
    EXPECT_EQ(QERR_OUT_OF_RANGE, box.Recalculate(nullptr, changes));
    EXPECT_EQ(QERR_FAILED, box.Recalculate(&ramp.image, changes));
    QelFreqTable table;
    EXPECT_EQ(QERR_OUT_OF_RANGE, box.GetFreqTable(table, nullptr));
    EXPECT_EQ(QERR_FAILED, box.GetFreqTable(table, &ramp.image));
    AnaValue v{};
    EXPECT_FALSE(box.GetValue(VM_WIDTH, v, &ramp.image));
    EXPECT_FALSE(box.GetValue(VM_TEMP, v, &ramp.image));
}

TEST(AnaBox, FrequencyTableCountsTheRectangle)
{
    RampImage ramp;
    // (2, 2) to (5, 4) covers 4 x 3 = 12 pixels, raws 142 to 185, reading 274.57 to 275.00 K, all
    // inside 270 to 280.
    auto boxPtr = MakeBox(POINT{2, 2}, POINT{5, 4});
    CAnaBox& box = *boxPtr;
    QelFreqTable table;
    table.classCounts.resize(4);
    table.lower = 270.0;
    table.upper = 280.0;
    ASSERT_EQ(QERR_OK, box.GetFreqTable(table, &ramp.image));
    EXPECT_EQ(12u, table.counted);
}

TEST(AnaBox, MarkersSitOnTheFirstHottestAndColdestPixel)
{
    std::vector<WORD> frame(kW * kH, 500);
    frame[3 * kW + 8] = 900;   // hot at (8, 3)
    frame[6 * kW + 2] = 900;   // equally hot, later in row order
    frame[5 * kW + 4] = 100;   // cold at (4, 5)
    frame[9 * kW + 19] = 50;   // colder, outside the box
    RampImage img(frame);
    // Corners are given bottom-right first, so the box is normalised to (1, 1)-(12, 8) before it
    // is searched.
    auto boxPtr = MakeBox(POINT{12, 8}, POINT{1, 1}, true);  // corners in either order
    CAnaBox& box = *boxPtr;
    DWORD changes = 0;
    ASSERT_EQ(QERR_OK, box.Recalculate(&img.image, changes));
    ASSERT_NE(nullptr, box.GetMaxMarker());
    ASSERT_NE(nullptr, box.GetMinMarker());
    // Kind 1 is the maximum marker and kind 0 the minimum marker.
    EXPECT_EQ(1, box.GetMaxMarker()->GetKind());
    EXPECT_EQ(0, box.GetMinMarker()->GetKind());
    std::vector<POINT> at;
    box.GetMaxMarker()->GetPoints(at);
    ASSERT_EQ(1u, at.size());
    // The tie between (8, 3) and (2, 6) goes to the one met first in row order.
    EXPECT_EQ(8, at[0].x);
    EXPECT_EQ(3, at[0].y);
    box.GetMinMarker()->GetPoints(at);
    EXPECT_EQ(4, at[0].x);
    EXPECT_EQ(5, at[0].y);
}

TEST(AnaBox, MarkersFindExtremaBeyondAnyFixedStartValue)
{
    // Signals of a gain of 100 lie far above 99999: the coldest pixel is still found.
    std::vector<WORD> frame(kW * kH, 60000);
    // With gain 100, raw 60000 reads 6,000,000 and raw 50000 reads 5,000,000.
    frame[4 * kW + 4] = 50000;
    FrameImage<> img(frame, 100.0, 0.0);
    CTestImage& image = img.image;
    POINT at{-1, -1};
    ASSERT_TRUE(qelana::FindExtremum(image, RECT{0, 0, kW - 1, kH - 1}, false, at));
    EXPECT_EQ(4, at.x);
    EXPECT_EQ(4, at.y);
    ASSERT_TRUE(qelana::FindExtremum(image, RECT{0, 0, kW - 1, kH - 1}, true, at));
    // Every other pixel ties, so the hottest is the first in row order, (0, 0).
    EXPECT_EQ(0, at.x);
    EXPECT_EQ(0, at.y);
}

namespace {
// Raws 200 and 201 are pixels without a value, with numbers that would win either search.
class HoleImage : public CTestImage {
public:
    using CTestImage::RawToValue;
    LONG RawToValue(WORD nRaw, AnaValue& out, const CConversionContext* pContext) override
    {
        // The base conversion runs first and its return code is kept; only the value is replaced
        // for the two hole raws.
        const LONG r = CTestImage::RawToValue(nRaw, out, pContext);
        if (nRaw == 200) out = AnaValue{1e9, VSTATE_INVALID, 0};
        if (nRaw == 201) out = AnaValue{-1e9, VSTATE_INVALID, 0};
        return r;
    }
};
}  // namespace

TEST(AnaBox, InvalidPixelsNeverCarryAMarker)
{
    std::vector<WORD> frame(kW * kH, 200);
    // Even columns of row 0 get raw 201; every other pixel is raw 200 except the two valid ones in
    // row 2.
    for (LONG x = 0; x < kW; x += 2) frame[static_cast<std::size_t>(x)] = 201;
    frame[2 * kW + 3] = 400;
    frame[2 * kW + 5] = 300;
    FrameImage<HoleImage> img(frame);
    HoleImage& image = img.image;
    POINT at{-1, -1};
    // The only valid pixels are raw 400 at (3, 2) and raw 300 at (5, 2), so the hotter is at x 3
    // and the colder at x 5.
    ASSERT_TRUE(qelana::FindExtremum(image, RECT{0, 0, kW - 1, kH - 1}, true, at));
    EXPECT_EQ(3, at.x);
    ASSERT_TRUE(qelana::FindExtremum(image, RECT{0, 0, kW - 1, kH - 1}, false, at));
    EXPECT_EQ(5, at.x);
    at = POINT{-1, -1};
    // Rows 5 to 9 hold only raw 200, so the search fails and leaves `at` as it was.
    EXPECT_FALSE(qelana::FindExtremum(image, RECT{0, 5, 4, 9}, true, at));  // holes only
    EXPECT_EQ(-1, at.x);
    EXPECT_FALSE(qelana::FindExtremum(image, RECT{30, 30, 40, 40}, true, at));  // outside
}

TEST(AnaSpot, ArchiveRoundTripsAndHoldsItsLevels)
{
    CAnaSpot spot(nullptr, kBounds, false);
    spot.AddPoint(POINT{4, 6}, FALSE);
    spot.SetColor(0x00AA00);
    // The saved bytes must hold bare records tagged 1015 and 1006, each at version 1.
    const Bytes first = Save(spot);
    EXPECT_TRUE(Contains(first, BareRecord(1015, 1)));
    EXPECT_TRUE(Contains(first, BareRecord(1006, 1)));
    CAnaSpot back(nullptr, kBounds, false);
    ASSERT_EQ(QERR_OK, Load(back, first));
    std::vector<POINT> pts;
    back.GetPoints(pts);
    ASSERT_EQ(1u, pts.size());
    EXPECT_EQ(4, pts[0].x);
    EXPECT_EQ(6, pts[0].y);
    EXPECT_EQ(0x00AA00u, back.GetColor());
    // Saving the loaded spot again gives identical bytes, so nothing is lost or added in the round
    // trip.
    EXPECT_EQ(first, Save(back));
}

TEST(AnaBox, ArchiveRoundTripsWithoutMarkers)
{
    auto boxPtr = MakeBox(POINT{1, 2}, POINT{8, 9}, true);
    CAnaBox& box = *boxPtr;
    const Bytes first = Save(box);
    EXPECT_TRUE(Contains(first, BareRecord(1003, 1)));
    CAnaBox back(nullptr, kBounds, false);
    ASSERT_EQ(QERR_OK, Load(back, first));
    std::vector<POINT> pts;
    back.GetPoints(pts);
    ASSERT_EQ(2u, pts.size());
    EXPECT_EQ(8, pts[1].x);
    // Markers are not restored on load, yet a second save matches the first, so marker state
    // leaves no trace in the archive.
    EXPECT_EQ(nullptr, back.GetMaxMarker());
    EXPECT_EQ(first, Save(back));
}

TEST(AnaBox, ImageItemRoundTrip)
{
    auto boxPtr = MakeBox(POINT{1, 2}, POINT{8, 9}, true);
    CAnaBox& box = *boxPtr;
    box.SetLabel(3);
    box.SetColor(0x0000AA);
    // Sets an emissivity override of 0.5 and leaves distance and ambient temperature alone.
    ASSERT_EQ(QERR_OK, box.SetObjParams(nullptr, true, 0.5, false, 0, false, 0));
    CImageAnaItem item;
    ASSERT_EQ(1, box.ExchangeImageItem(&item, false));
    EXPECT_EQ(ANA_BOX, item.nType);
    EXPECT_EQ(3, item.nNumber);
    ASSERT_EQ(2u, item.points.size());
    EXPECT_EQ(8, item.points[1].x);
    EXPECT_EQ(1, item.bOwnObjParams);
    EXPECT_FLOAT_EQ(0.5f, item.objParams.GetEmissivity());
    // The low three override bits carry only the emissivity flag.
    EXPECT_EQ(ITEM_OVERRIDE_EMISS, item.objParams.GetOverrides() & 7);
    EXPECT_EQ(1, item.bShowMax);
    EXPECT_EQ(1, item.bShowMin);

    // The colour read back comes from this field of the item.
    item.shapeColor = 0x0000AA;
    CAnaBox back(nullptr, kBounds, false);
    ASSERT_EQ(1, back.ExchangeImageItem(&item, true));
    EXPECT_EQ(3, back.GetNumber());
    EXPECT_TRUE(back.AnyOverride());
    EXPECT_TRUE(back.EmissivityOverride());
    EXPECT_FALSE(back.DistanceOverride());
    EXPECT_FLOAT_EQ(0.5f, back.GetObjParams().GetEmissivity());
    EXPECT_TRUE(back.ShowMaxMarker());
    EXPECT_EQ(0x0000AAu, back.GetColor());
    std::vector<POINT> pts;
    back.GetPoints(pts);
    ASSERT_EQ(2u, pts.size());
    EXPECT_EQ(9, pts[1].y);
    // A null item is refused with 0.
    EXPECT_EQ(0, back.ExchangeImageItem(nullptr, true));
}

TEST(AnaBox, ImageItemEdges)
{
    // No override: no parameters written, and reading leaves the tool's own untouched.
    auto plainPtr = MakeBox(POINT{1, 1}, POINT{5, 5});
    CAnaBox& plain = *plainPtr;
    CImageAnaItem item;
    // Without an override, the written item does not claim its own parameters.
    plain.ExchangeImageItem(&item, false);
    EXPECT_EQ(0, item.bOwnObjParams);

    auto toolPtr = MakeBox(POINT{2, 2}, POINT{6, 6}, true);

    CAnaBox& tool = *toolPtr;
    ASSERT_EQ(QERR_OK, tool.SetObjParams(nullptr, true, 0.7, false, 0, false, 0));
    item.points = {POINT{3, 3}};  // one point: the shape stays as it was
    item.bShowMax = 0;
    item.bShowMin = 0;
    // The item still says it has no parameters of its own, so the tool keeps its 0.7 override.
    tool.ExchangeImageItem(&item, true);
    EXPECT_FLOAT_EQ(0.7f, tool.GetObjParams().GetEmissivity());
    EXPECT_TRUE(tool.EmissivityOverride());
    EXPECT_TRUE(tool.ShowMaxMarker());  // a zero item flag leaves the tool's
    std::vector<POINT> pts;
    tool.GetPoints(pts);
    // A single point is not applied to a box, so the second corner stays at x 6.
    EXPECT_EQ(6, pts[1].x);
}

TEST(AnaSpot, ImageItemCarriesTheLabelText)
{
    FakeOwner owner;
    // With an owner and the label flag set, the spot creates a label.
    CAnaSpot spot(&owner, kBounds, true);
    ASSERT_NE(nullptr, spot.GetLabel());
    CImageAnaItem item;
    item.nNumber = 4;
    item.points = {POINT{5, 5}, POINT{5, 5}};
    spot.ExchangeImageItem(&item, true);
    // An empty label text yields the default, built from the item number 4.
    EXPECT_EQ(u"Sp4", spot.GetLabel()->GetLabelText());  // empty text: the default label
    item.label = u"Pipe";
    item.labelTextColor = 0x123456;
    spot.ExchangeImageItem(&item, true);
    EXPECT_EQ(u"Pipe", spot.GetLabel()->GetLabelText());
    EXPECT_EQ(0x123456u, spot.GetLabel()->GetColor());

    CImageAnaItem out;
    // The item's two identical points were reduced to one.
    spot.ExchangeImageItem(&out, false);
    EXPECT_EQ(u"Pipe", out.label);
    // The written item marks its label colours as set.
    EXPECT_EQ(1, out.bColorsSet);
    EXPECT_EQ(0x123456u, out.labelTextColor);
    ASSERT_EQ(1u, out.points.size());
    EXPECT_EQ(5, out.points[0].x);
}

TEST(AnaBox, LegacyRecordAppliesNumberParametersAndPoints)
{
    CAnaLegacyRecord rec;
    rec.nVersion = 1;
    rec.nNumber = 6;
    rec.bAnyOverride = 1;
    rec.bOverrideDist = 1;
    rec.fDistance = 4.0f;
    rec.shapeColor = 0x00FF00;
    rec.points = {POINT{2, 3}, POINT{9, 8}};
    CAnaBox box(nullptr, kBounds, false);
    // A null record is refused as an archive format error and changes nothing.
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, box.ApplySettings(nullptr));
    ASSERT_EQ(QERR_OK, box.ApplySettings(&rec));
    EXPECT_EQ(6, box.GetNumber());
    EXPECT_TRUE(box.DistanceOverride());
    EXPECT_FALSE(box.EmissivityOverride());
    EXPECT_FLOAT_EQ(4.0f, box.GetObjParams().GetDistance());
    EXPECT_EQ(0x00FF00u, box.GetColor());
    std::vector<POINT> pts;
    box.GetPoints(pts);
    ASSERT_EQ(2u, pts.size());
    EXPECT_EQ(9, pts[1].x);

    // A record of version 0 is accepted but applies none of its fields.
    CAnaLegacyRecord empty;  // version 0 changes nothing
    empty.nNumber = 99;
    ASSERT_EQ(QERR_OK, box.ApplySettings(&empty));
    EXPECT_EQ(6, box.GetNumber());
}

TEST(AnaBox, LegacyRecordWithoutOverridesMakesTheToolFollowTheImageAgain)
{
    CAnaBox box(nullptr, kBounds, false);
    CAnaLegacyRecord rec;
    rec.nVersion = 1;
    rec.bAnyOverride = 1;
    rec.bOverrideEmiss = 1;
    rec.fEmissivity = 0.5f;
    rec.points = {POINT{2, 3}, POINT{9, 8}};
    ASSERT_EQ(QERR_OK, box.ApplySettings(&rec));
    ASSERT_TRUE(box.AnyOverride());
    ASSERT_TRUE(box.EmissivityOverride());

    rec.bAnyOverride = 0;
    // With the override word clear, every override goes, whatever the single flags say.
    rec.bOverrideEmiss = 1;  // the flags behind a clear override word mean nothing
    ASSERT_EQ(QERR_OK, box.ApplySettings(&rec));
    EXPECT_FALSE(box.AnyOverride());
    EXPECT_FALSE(box.EmissivityOverride());
    EXPECT_FALSE(box.DistanceOverride());
    EXPECT_FALSE(box.AmbTempOverride());
    // With no override left, the tool holds no measurement parameters of its own.
    EXPECT_EQ(nullptr, box.GetMeasureParams());
}

TEST(AnaSpot, CopyFromTakesPointParametersAndColours)
{
    CAnaSpot a(nullptr, kBounds, false);
    a.AddPoint(POINT{7, 3}, FALSE);
    a.SetColor(0x010101);
    ASSERT_EQ(QERR_OK, a.SetObjParams(nullptr, true, 0.3, false, 0, false, 0));
    CAnaSpot b(nullptr, kBounds, false);
    // The copy carries the point, the outline colour and the emissivity override.
    b.CopyFrom(a);
    std::vector<POINT> pts;
    b.GetPoints(pts);
    ASSERT_EQ(1u, pts.size());
    EXPECT_EQ(7, pts[0].x);
    EXPECT_EQ(0x010101u, b.GetColor());
    EXPECT_TRUE(b.EmissivityOverride());
    EXPECT_FLOAT_EQ(0.3f, b.GetObjParams().GetEmissivity());
}

namespace {
using anashapestest::HasSegment;
using anashapestest::Lines;
using anashapestest::Record;
using anashapestest::Segment;
}  // namespace

TEST(AnaSpot, CrossAtTheCornerIsCutAtTheImageBorder)
{
    CAnaSpot spot(nullptr, kBounds, false);
    spot.AddPoint(POINT{0, 0}, FALSE);
    // Scale 10 on both axes with y flipped, so the image pixel (0, 0) maps to view (0, 0).
    const CViewTransform vt(0.0, 10.0, 0.0, -10.0);  // view y points up
    const auto records = Record([&](CQelDC& dc) { spot.Draw(&dc, vt, FALSE); });
    const auto segs = Lines(records);
    ASSERT_EQ(4u, segs.size());
    // Each arm starts 7 units from the centre; arms toward the top and the left stop at the image
    // border, which is the centre itself here.
    EXPECT_TRUE(HasSegment(segs, {0, 7}, {0, 0}));       // toward the image top: at the border
    // Toward the bottom, the arm reaches 10 pixels, drawn as -100, and toward the right 11 pixels,
    // drawn as 110.
    EXPECT_TRUE(HasSegment(segs, {0, -7}, {0, -100}));   // toward the bottom: the cross box edge
    EXPECT_TRUE(HasSegment(segs, {-7, 0}, {0, 0}));      // left: at the border
    EXPECT_TRUE(HasSegment(segs, {7, 0}, {110, 0}));     // right: the cross box edge
    // Solid pen of the outline width and colour.
    const bool solidPen = std::any_of(records.begin(), records.end(), [](const win::MetaRecord& r) {
        // The pen record must be solid, 2 units wide and coloured 0xFFFF00.
        return r.function == win::MetaFunction::SelectObject && r.params.size() >= 4 && r.params[0] == OBJ_PEN &&
               r.params[1] == PS_SOLID && r.params[2] == 2 && r.params[3] == 0xFFFF00;
    });
    EXPECT_TRUE(solidPen);
}

TEST(AnaBox, MaximumMarkerDrawsItsTriangleBelowTheCentre)
{
    // Kind 1, a maximum marker, inside a 100 x 100 image.
    CExtremumMarker marker(1, RECT{0, 0, 100, 100});
    marker.AddPoint(POINT{50, 50}, FALSE);
    const CViewTransform vt(0.0, 1.0, 0.0, -1.0);
    const auto records = Record([&](CQelDC& dc) { marker.Draw(&dc, vt, FALSE); });
    const auto poly = std::find_if(records.begin(), records.end(),
                                   [](const win::MetaRecord& r) { return r.function == win::MetaFunction::Polygon; });
    ASSERT_NE(records.end(), poly);
    // Base on the edge toward the image bottom (view y -61), apex 7 units below the centre.
    const std::vector<LONG> expected{40, -61, 60, -61, 50, -57};
    // The last six parameters of the polygon record are its three vertices as x, y pairs.
    std::vector<LONG> got(poly->params.end() - 6, poly->params.end());
    EXPECT_EQ(expected, got);
    const auto segs = Lines(records);
    EXPECT_TRUE(HasSegment(segs, {50, -43}, {50, -39}));  // the arm toward the image top
    // Only three line segments are drawn alongside the triangle.
    EXPECT_EQ(3u, segs.size());
    const bool redBrush = std::any_of(records.begin(), records.end(), [](const win::MetaRecord& r) {
        // The brush colour 0x0000FF is red in Windows COLORREF order.
        return r.function == win::MetaFunction::SelectObject && r.params.size() >= 3 && r.params[0] == OBJ_BRUSH &&
               r.params[2] == 0x0000FF;
    });
    EXPECT_TRUE(redBrush);
}

TEST(AnaSpot, LegacyLoadReadsOneRecordFromTheStream)
{
    anashapestest::LegacyFields f;
    f.version = 3;
    f.points = {POINT{6, 4}};
    // The expected number, label text, colours and parameters below come from the builder's own
    // field values, with only version and point set here.
    std::vector<std::uint8_t> bytes = anashapestest::LegacyBytes(f);
    FakeOwner owner;
    CAnaSpot spot(&owner, kBounds, true);
    {
        CLegacyStream stream(bytes.data(), bytes.size(), false);
        ASSERT_EQ(QERR_OK, spot.LegacyLoad(stream));
    }
    EXPECT_EQ(7, spot.GetNumber());
    // The label takes the stored text rather than the default one built from number 7.
    EXPECT_EQ(u"Ar7", spot.GetLabel()->GetLabelText());  // the stored text, not "Sp7"
    EXPECT_EQ(0x112233u, spot.GetLabel()->GetColor());   // version 3: the label colours
    EXPECT_EQ(0x445566u, spot.GetLabel()->GetBackColor());
    EXPECT_TRUE(spot.EmissivityOverride());
    EXPECT_TRUE(spot.DistanceOverride());
    EXPECT_FALSE(spot.AmbTempOverride());
    EXPECT_FLOAT_EQ(0.5f, spot.GetObjParams().GetEmissivity());
    EXPECT_FLOAT_EQ(2.5f, spot.GetObjParams().GetDistance());
    EXPECT_EQ(0x00FF00u, spot.GetColor());
    std::vector<POINT> pts;
    spot.GetPoints(pts);
    ASSERT_EQ(1u, pts.size());
    EXPECT_EQ(6, pts[0].x);

    // A record whose point length lies: 36, and the tool keeps what it had.
    f.pointBytes = 64;
    bytes = anashapestest::LegacyBytes(f);
    CLegacyStream lying(bytes.data(), bytes.size(), false);
    // The damaged record is refused as a whole: the point and number loaded before stay.
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, spot.LegacyLoad(lying));
    spot.GetPoints(pts);
    EXPECT_EQ(6, pts[0].x);
    EXPECT_EQ(7, spot.GetNumber());
}

TEST(AnaBox, LegacyVersionOneKeepsTheLabelColours)
{
    anashapestest::LegacyFields f;
    f.version = 1;
    CAnaLegacyRecord rec;
    // The record is parsed from the stream bytes first, then applied, following the same path as a
    // load.
    ASSERT_EQ(QERR_OK, CAnaLegacyRecord::Parse(anashapestest::LegacyBytes(f), rec));
    FakeOwner owner;
    CAnaBox box(&owner, RECT{0, 0, 100, 100}, true);
    ASSERT_EQ(QERR_OK, box.ApplySettings(&rec));
    EXPECT_EQ(u"Ar7", box.GetLabel()->GetLabelText());
    EXPECT_EQ(0xE1FFFFu, box.GetLabel()->GetBackColor());
    // A version 1 record leaves the label with a back colour of 0xE1FFFF and without a solid
    // background.
    EXPECT_FALSE(box.GetLabel()->SolidBackground());  // word 152
    std::vector<POINT> pts;
    box.GetPoints(pts);
    ASSERT_EQ(2u, pts.size());
    EXPECT_EQ(30, pts[1].x);
}

TEST(AnaBox, OwnParametersConvertEachDistinctRawValueOnce)
{
    std::vector<WORD> frame(kW * kH);
    // Raws cycle through 100 to 109, so the whole frame holds only 10 distinct raw values.
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<WORD>(100 + i % 10);
    RampImage img(frame);
    auto boxPtr = MakeBox(POINT{0, 0}, POINT{kW - 1, kH - 1});
    CAnaBox& box = *boxPtr;
    ASSERT_EQ(QERR_OK, box.SetObjParams(nullptr, true, 0.5, false, 0, false, 0));
    img.image.ResetConversionCalls();
    DWORD changes = 0;
    ASSERT_EQ(QERR_OK, box.Recalculate(&img.image, changes));
    // At most one conversion per distinct raw value, with 200 pixels in the box.
    EXPECT_LE(img.image.ConversionCalls(), 10);
    AnaValues expected{};
    ASSERT_EQ(QERR_OK, img.image.GetRectStatistics(RECT{0, 0, kW - 1, kH - 1}, expected, &box.GetObjParams()));
    AnaValue v;
    ASSERT_TRUE(box.GetValue(VM_MAX, v, &img.image));
    EXPECT_DOUBLE_EQ(expected.slot[ANASLOT_MAX].value, v.value);
    // (9, 0) holds raw 109, the frame's largest, so the box's maximum there must differ from the
    // image's own value once emissivity is overridden.
    EXPECT_NE(img.ValueAt(9, 0), v.value);  // not the image's own value
}

TEST(AnaSpot, OwnParametersChangeTheValueAndTheTooltipShowsIt)
{
    RampImage ramp;
    FakeOwner owner;
    CAnaSpot spot(&owner, kBounds, true);
    spot.SetLabel(1);
    spot.AddPoint(POINT{4, 4}, FALSE);
    DWORD changes = 0;
    ASSERT_EQ(QERR_OK, spot.Recalculate(&ramp.image, changes));
    AnaValue own;
    ASSERT_TRUE(spot.GetValue(VM_TEMP, own, &ramp.image));
    ASSERT_EQ(QERR_OK, spot.SetObjParams(nullptr, true, 0.5, false, 0, false, 0));
    ASSERT_EQ(QERR_OK, spot.Recalculate(&ramp.image, changes));
    AnaValue overridden;
    ASSERT_TRUE(spot.GetValue(VM_TEMP, overridden, &ramp.image));
    EXPECT_NE(own.value, overridden.value);
    AnaValue e;
    ASSERT_TRUE(spot.GetValue(VM_EMISS, e, &ramp.image));
    EXPECT_FLOAT_EQ(0.5f, static_cast<float>(e.value));
    EXPECT_EQ(VSTATE_VALUE, e.state);
    const std::u16string tip = spot.GetTooltipText(&ramp.image);
    // The tooltip starts with the label text and a colon, has a value after it, and stays on one
    // line.
    EXPECT_EQ(0u, tip.rfind(u"Sp1:", 0));
    EXPECT_GT(tip.size(), 4u);
    EXPECT_EQ(std::u16string::npos, tip.find_first_of(u"\r\n"));
}

TEST(AnaSpot, DamagedPointRecordIsRefused)
{
    CAnaSpot spot(nullptr, kBounds, false);
    spot.AddPoint(POINT{4, 6}, FALSE);
    Bytes bytes = Save(spot);
    // Record 104 with one point: {32, 104, 1, 0, 0, n = 1, 4, 6}; n is made to lie.
    qel::ByteWriter head;
    // The head of record 104 as it is stored: byte size 32, tag, version 1, two zero words, and
    // the point count n = 1, followed by the point.
    for (std::uint32_t v : {32u, 104u, 1u, 0u, 0u, 1u}) head.u32(v);
    const auto at = std::search(bytes.begin(), bytes.end(), head.data().begin(), head.data().end());
    ASSERT_NE(bytes.end(), at);
    // Bytes 20 and 23 lie within the sixth word, n, so the count grows far beyond what the record
    // holds.
    at[20] = 0xFF;
    at[23] = 0x7F;
    CAnaSpot back(nullptr, kBounds, false);
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, Load(back, bytes));
}
