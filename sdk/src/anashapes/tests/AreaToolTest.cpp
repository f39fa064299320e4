// Ellipse and polygon tools on synthetic images: statistics equal a walk over the covered
// pixels, markers, errors, members, hit testing and the archive forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "../../../tests/SdkTestSupport.h"
#include "../../anatools/tests/AnaToolDoubles.h"
#include "../../image/tests/TestImage.h"
#include "QelError.h"
#include "anashapes/AnaEllipse.h"
#include "archive/QelArchive.h"
#include "qeldc/QelDC.h"
#include "win/gdi.h"
#include "anashapes/AnaPolygon.h"

using sdktest::Bytes;

namespace {

constexpr LONG kW = 40;
constexpr LONG kH = 30;
const RECT kBounds{0, 0, kW, kH};
constexpr DWORD kAllStatistics = STATOPT_MOMENTS | STATOPT_AVERAGE | STATOPT_STDDEV | 0x3;

struct NoisyImage {
    CTestImage image;
    explicit NoisyImage(std::uint32_t seed, LONG lo = 900, LONG hi = 1100)
    {
        // The frame holds random raw values between lo and hi under a fixed seed, so each run sees
        // the same frame; the range is computed before any tool measures it.
        image.SetCalibration(0, 4095, 0.05, 250.0);
        image.SetFrame(kW, kH, imagetest::RandomFrame(kW, kH, lo, hi, seed));
        image.SetStatOptions(kAllStatistics);
        EXPECT_EQ(QERR_OK, image.ComputeRange());
    }
};

// The covered pixels inside the image, in the spans' order.
std::vector<POINT> PixelsOf(const std::vector<AnaSpan>& spans)
{
    std::vector<POINT> px;
    for (const AnaSpan& s : spans)
        for (LONG x = s.x; x < s.x + s.length; ++x)
            if (x >= 0 && x < kW && s.y >= 0 && s.y < kH) px.push_back(POINT{x, s.y});
    return px;
}

// The first pixel strictly above (below) every earlier one.
POINT FirstExtreme(CTestImage& image, const std::vector<POINT>& px, bool hot)
{
    POINT at{-1, -1};
    double best = 0.0;
    for (const POINT& p : px) {
        const double v = imagetest::TableValue(image, image.Frame()[static_cast<std::size_t>(p.y * kW + p.x)]).value;
        // The first pixel always takes the place (at.x is -1 only before it); afterwards only a
        // strictly greater or smaller value replaces it, so among equal extremes the earliest in
        // span order wins.
        if (at.x < 0 || (hot ? v > best : v < best)) {
            best = v;
            at = p;
        }
    }
    return at;
}

// A byte comparison: every field of the two blocks must match exactly, with no tolerance on
// floating values.
bool SameBlock(const AnaValues& a, const AnaValues& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

Bytes BareRecord(std::uint32_t tag)
{
    qel::ByteWriter w;
    // Five 32-bit words: 20, which is the byte length of the five words, then the tag, version 1
    // and two zeros; these are the bytes the tests search for as one bare record of the tag.
    for (std::uint32_t v : {20u, tag, 1u, 0u, 0u}) w.u32(v);
    return w.take();
}

std::size_t Find(const Bytes& hay, const Bytes& needle)
{
    // Returns the offset of the first match, or hay.size() when needle does not occur, so a
    // missing record compares as lying past the end.
    return static_cast<std::size_t>(std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) - hay.begin());
}

}  // namespace

TEST(AnaEllipse, StatisticsAndMarkersEqualAWalkOverItsPixels)
{
    // The second rectangle gives the first one's corners in reverse order, the third spans the
    // whole image (x 0..39, y 0..29) and the fourth covers only a few pixels.
    const RECT rects[] = {{3, 2, 30, 25}, {30, 25, 3, 2}, {0, 0, 39, 29}, {10, 10, 12, 11}};
    for (std::uint32_t seed : {1u, 2u}) {
        for (const RECT& rc : rects) {
            SCOPED_TRACE(testing::Message() << seed << ": " << rc.left << "," << rc.top << "," << rc.right << ","
                                            << rc.bottom);
            NoisyImage img(seed);
            CAnaEllipse ellipse(nullptr, kBounds, false);
            ellipse.SetPoints({POINT{rc.left, rc.top}, POINT{rc.right, rc.bottom}});
            ellipse.SetShowMarkers(true, true);
            DWORD changes = 0;
            ASSERT_EQ(QERR_OK, ellipse.Recalculate(&img.image, changes));
            ASSERT_NE(nullptr, ellipse.GetCurrentSpans());
            // The expected values are computed from exactly the pixels the tool reports covering,
            // so this checks the statistics, not how the ellipse is rasterised.
            const std::vector<POINT> px = PixelsOf(*ellipse.GetCurrentSpans());
            ASSERT_FALSE(px.empty());
            AnaValues expected{};
            expected = imagetest::ScalarStatistics(img.image, px);
            EXPECT_TRUE(SameBlock(expected, ellipse.GetValues()));
            // The markers must sit on the first hottest and the first coldest pixel in span order.
            const POINT hot = FirstExtreme(img.image, px, true);
            const POINT cold = FirstExtreme(img.image, px, false);
            ASSERT_TRUE(ellipse.GetMaxMarker() && ellipse.GetMinMarker());
            EXPECT_EQ(hot.x, ellipse.GetMaxMarker()->GetCommitted().at(0).x);
            EXPECT_EQ(hot.y, ellipse.GetMaxMarker()->GetCommitted().at(0).y);
            EXPECT_EQ(cold.x, ellipse.GetMinMarker()->GetCommitted().at(0).x);
            EXPECT_EQ(cold.y, ellipse.GetMinMarker()->GetCommitted().at(0).y);
        }
    }
}

TEST(AnaEllipse, MarkersOfValuesBeyondAnyFixedStartValueAreStillPlaced)
{
    // Signals far above 999999 are impossible in 16 bits, so the minimum start value is
    // tested through a conversion that maps raw values to huge numbers.
    CTestImage image;
    image.SetCalibration(0, 4095, 1e4, 1e7);
    image.SetFrame(kW, kH, imagetest::RandomFrame(kW, kH, 900, 1100, 9));
    ASSERT_EQ(QERR_OK, image.ComputeRange());
    CAnaEllipse ellipse(nullptr, kBounds, false);
    ellipse.SetPoints({POINT{0, 0}, POINT{20, 20}});
    ellipse.SetShowMarkers(true, true);
    DWORD changes = 0;
    ASSERT_EQ(QERR_OK, ellipse.Recalculate(&image, changes));
    const std::vector<POINT> px = PixelsOf(*ellipse.GetCurrentSpans());
    const POINT cold = FirstExtreme(image, px, false);
    // Exactly one committed point for the minimum marker, placed on the coldest pixel even though
    // every value is huge.
    ASSERT_EQ(1u, ellipse.GetMinMarker()->GetCommitted().size());
    EXPECT_EQ(cold.x, ellipse.GetMinMarker()->GetCommitted()[0].x);
    EXPECT_EQ(cold.y, ellipse.GetMinMarker()->GetCommitted()[0].y);
}

TEST(AnaEllipse, ErrorsKeepTheOldMeasurement)
{
    NoisyImage img(3);
    CAnaEllipse ellipse(nullptr, kBounds, false);
    DWORD changes = 0;
    QelFreqTable table;
    table.classCounts.resize(4);
    // A null image is refused before the missing measurement is noticed.
    EXPECT_EQ(QERR_OUT_OF_RANGE, ellipse.GetFreqTable(table, nullptr));
    EXPECT_EQ(QERR_FAILED, ellipse.GetFreqTable(table, &img.image));  // before any measurement
    EXPECT_EQ(QERR_FAILED, ellipse.Recalculate(&img.image, changes));  // no points
    ellipse.SetPoints({POINT{2, 2}, POINT{20, 14}});
    EXPECT_EQ(QERR_OUT_OF_RANGE, ellipse.Recalculate(nullptr, changes));
    ASSERT_EQ(QERR_OK, ellipse.Recalculate(&img.image, changes));
    const AnaValues good = ellipse.GetValues();
    EXPECT_EQ(QERR_OK, ellipse.GetFreqTable(table, &img.image));
    std::uint64_t pixels = 0;
    // The table counts every covered pixel once; the rectangle from (2,2) to (20,14) lies inside
    // the 40 by 30 image, so the span lengths need no clipping.
    for (const AnaSpan& s : *ellipse.GetCurrentSpans()) pixels += static_cast<std::uint64_t>(s.length);
    EXPECT_EQ(pixels, table.counted);

    for (const auto& pts : {std::vector<POINT>{{2, 5}, {20, 5}}, std::vector<POINT>{{7, 2}, {7, 14}}}) {
        ellipse.SetPoints(pts);  // zero height, zero width: no pixel
        EXPECT_EQ(QERR_FAILED, ellipse.Recalculate(&img.image, changes));
        // A failed recalculation keeps the last good statistics, yet no frequency table can be
        // built afterwards.
        EXPECT_TRUE(SameBlock(good, ellipse.GetValues()));
        EXPECT_EQ(QERR_FAILED, ellipse.GetFreqTable(table, &img.image));
    }
}

TEST(AnaEllipse, MembersAndHitTest)
{
    CAnaEllipse ellipse(nullptr, kBounds, false);
    ellipse.SetPoints({POINT{4, 6}, POINT{24, 16}});
    struct Case {
        DWORD member;
        bool known;
        double value;
    };
    // For the points (4,6) and (24,16): 4 and 6 are the first point's coordinates, 21 is 24 - 4 +
    // 1 and 11 is 16 - 6 + 1, both ends counted.
    const Case cases[] = {{0x4000, true, 4}, {0x8000, true, 6}, {0x10000, true, 21}, {0x20000, true, 11},
                          {0x2, false, 0},   {0x40000, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        // State 99 serves as a marker: a refused member must leave out untouched.
        AnaValue v{-1.0, 99, 99};
        EXPECT_EQ(c.known, ellipse.GetValue(c.member, v, nullptr));
        if (c.known) EXPECT_EQ(c.value, v.value);
        else EXPECT_EQ(99, v.state);
    }
    // (14,11) is the midpoint of (4,6) and (24,16).
    EXPECT_EQ(HANDLE_BODY, ellipse.HitTest(POINT{14, 11}));   // centre
    // (5,7) lies outside the ellipse itself, since (9/10)^2 + (4/5)^2 is 1.45, yet the corner
    // handle still claims it.
    EXPECT_EQ(HANDLE_TOPLEFT, ellipse.HitTest(POINT{5, 7}));  // handles still grab
    ellipse.SetPoints({POINT{0, 0}, POINT{38, 28}});
    // Centre (19,14) with semi-axes 19 and 14: (9,2) gives (10/19)^2 + (12/14)^2, about 0.28 +
    // 0.73 = 1.01, just outside; (9,5) gives about 0.28 + 0.41 = 0.69, inside.
    EXPECT_EQ(HANDLE_NONE, ellipse.HitTest(POINT{9, 2}));  // in the rectangle, outside the ellipse
    EXPECT_EQ(HANDLE_BODY, ellipse.HitTest(POINT{9, 5}));
}

TEST(AnaEllipse, ArchiveHoldsItsLevelsInOrderAndRoundTrips)
{
    CAnaEllipse ellipse(nullptr, kBounds, false);
    ellipse.SetPoints({POINT{1, 2}, POINT{18, 9}});
    const Bytes first = anatest::Save(ellipse);
    // The three bare records are found by tag; the shape record must come first, then the area
    // record, then the tool's own.
    const std::size_t shape = Find(first, BareRecord(1019));
    const std::size_t area = Find(first, BareRecord(1008));
    const std::size_t own = Find(first, BareRecord(1007));
    // Confirms the own record was found; an absent shape or area record would equal first.size()
    // and fail the order checks.
    ASSERT_LT(own, first.size());
    EXPECT_LT(shape, area);
    EXPECT_LT(area, own);
    CAnaEllipse back(nullptr, kBounds, false);
    ASSERT_EQ(QERR_OK, anatest::Load(back, first));
    std::vector<POINT> pts;
    back.GetPoints(pts);
    ASSERT_EQ(2u, pts.size());
    EXPECT_EQ(18, pts[1].x);
    // Saving the loaded copy must reproduce the first archive byte for byte.
    EXPECT_EQ(first, anatest::Save(back));
}

TEST(AnaEllipse, CopyTakesGeometryAndMarkerFlags)
{
    CAnaEllipse from(nullptr, kBounds, false);
    from.SetPoints({POINT{1, 2}, POINT{18, 9}});
    from.SetShowMarkers(true, false);
    CAnaEllipse to(nullptr, kBounds, false);
    // CopyFrom carries the corner points and each marker flag separately: max shown, min hidden.
    to.CopyFrom(from);
    std::vector<POINT> pts;
    to.GetPoints(pts);
    ASSERT_EQ(2u, pts.size());
    EXPECT_EQ(9, pts[1].y);
    EXPECT_TRUE(to.ShowMaxMarker());
    EXPECT_FALSE(to.ShowMinMarker());
}

TEST(AnaEllipse, DrawsTheInscribedEllipseUnfilled)
{
    CAnaEllipse ellipse(nullptr, kBounds, false);
    ellipse.SetPoints({POINT{2, 3}, POINT{12, 9}});
    // Given the expected corners below, (2,3)..(12,9) is drawn at x 4..24 and y -6..-18, that is x
    // doubled and y multiplied by -2.
    const CViewTransform vt(0.0, 2.0, 0.0, -2.0);
    HDC hdc = CreateMetaFileW(nullptr);
    ASSERT_NE(nullptr, hdc);
    {
        CQelDC dc;
        dc.Attach(hdc);
        ellipse.Draw(&dc, vt, FALSE);
        dc.Detach();
    }
    HMETAFILE mf = CloseMetaFile(hdc);
    std::vector<win::MetaRecord> records;
    ASSERT_TRUE(win::GetMetaFileRecords(mf, records));
    DeleteMetaFile(mf);
    const auto e = std::find_if(records.begin(), records.end(),
                                [](const win::MetaRecord& r) { return r.function == win::MetaFunction::Ellipse; });
    ASSERT_NE(records.end(), e);
    // The last four parameters of the ellipse record are taken as its corners and sorted, so only
    // their set of values is checked; the four values all differ, so nothing is lost.
    std::vector<LONG> corners(e->params.end() - 4, e->params.end());
    std::sort(corners.begin(), corners.end());
    EXPECT_EQ((std::vector<LONG>{-18, -6, 4, 24}), corners);  // x 4..24, y -6..-18 in the view
    // Unfilled means that some SelectObject record selects a brush object whose style is BS_NULL.
    const bool hollow = std::any_of(records.begin(), records.end(), [](const win::MetaRecord& r) {
        return r.function == win::MetaFunction::SelectObject && r.params.size() >= 2 && r.params[0] == OBJ_BRUSH &&
               r.params[1] == BS_NULL;
    });
    EXPECT_TRUE(hollow);
}

TEST(AnaPolygon, StatisticsEqualAWalkOverItsPixels)
{
    struct Case {
        const char* name;
        std::vector<POINT> vertices;
    };
    // A ten-vertex star, a self-crossing bow tie and a square, each checked against the pixels the
    // polygon reports covering.
    const Case cases[] = {
        {"star", {{20, 1}, {24, 11}, {36, 11}, {26, 18}, {30, 28}, {20, 22}, {10, 28}, {14, 18}, {4, 11}, {16, 11}}},
        {"bow tie", {{2, 2}, {30, 20}, {30, 2}, {2, 20}}},
        {"square", {{5, 5}, {15, 5}, {15, 15}, {5, 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoisyImage img(5);
        CAnaPolygon polygon(nullptr, kBounds, false);
        polygon.SetPoints(c.vertices);
        polygon.EndTrack();
        polygon.SetShowMarkers(true, true);
        DWORD changes = 0;
        ASSERT_EQ(QERR_OK, polygon.Recalculate(&img.image, changes));
        ASSERT_NE(nullptr, polygon.GetCurrentSpans());
        const std::vector<POINT> px = PixelsOf(*polygon.GetCurrentSpans());
        EXPECT_TRUE(SameBlock(imagetest::ScalarStatistics(img.image, px), polygon.GetValues()));
        // Only the maximum marker is checked here, although both markers are shown.
        const POINT hot = FirstExtreme(img.image, px, true);
        EXPECT_EQ(hot.x, polygon.GetMaxMarker()->GetCommitted().at(0).x);
        EXPECT_EQ(hot.y, polygon.GetMaxMarker()->GetCommitted().at(0).y);
    }
}

TEST(AnaPolygon, ArchiveHoldsItsLevelsInOrder)
{
    CAnaPolygon polygon(nullptr, kBounds, false);
    polygon.SetPoints({{5, 5}, {15, 5}, {15, 15}});
    const Bytes first = anatest::Save(polygon);
    const std::size_t area = Find(first, BareRecord(1008));
    // Only the area record and the polygon's own record are checked, and the area record must come
    // first.
    const std::size_t own = Find(first, BareRecord(1009));
    ASSERT_LT(own, first.size());
    EXPECT_LT(area, own);
    CAnaPolygon back(nullptr, kBounds, false);
    ASSERT_EQ(QERR_OK, anatest::Load(back, first));
    EXPECT_EQ(first, anatest::Save(back));
    AnaValue v;
    // After loading, member 0x10000 gives 11: the vertices span x 5..15, and 15 - 5 + 1 = 11.
    ASSERT_TRUE(back.GetValue(0x10000, v, nullptr));
    EXPECT_EQ(11.0, v.value);
}
