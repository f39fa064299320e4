// The line and polyline tools on synthetic images: the pixel path of a side, the joined
// path and its cursor, hit testing and editing of the vertex shape, statistics along the
// path, the archive forms, the image exchange items and the older stream's records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "../../../tests/SdkTestSupport.h"
#include "../../anatools/tests/AnaToolDoubles.h"
#include "../../image/tests/TestImage.h"
#include "LegacyBytes.h"
#include "QelError.h"
#include "anadata/AnaDataRecord.h"
#include "anageom/LineSegment.h"
#include "anashapes/AnaLine.h"
#include "anashapes/ImageAnaItem.h"
#include "anatools/AnaLabel.h"
#include "archive/QelArchive.h"
#include "bytes/ByteCursor.h"
#include "testing/support.h"

using sdktest::Bytes;

namespace {

// The synthetic image is 20 pixels wide and 12 high, and kBounds spans it. The clipping tests
// below therefore stop vertices at x = kW - 1 = 19, and the turn test maps through kH.
constexpr LONG kW = 20;
constexpr LONG kH = 12;
const RECT kBounds{0, 0, kW, kH};

// A W x H ramp, raw = 100 + x + W * y, kelvin = 273.15 + 0.01 * raw.
struct RampImage {
    CTestImage image;
    // Calibration is set before the frame, and ComputeRange runs last, once the frame exists. A
    // failed range is reported through EXPECT_EQ, but the object is still built. The marker tests
    // pass their own frame, gain and offset in place of the defaults.
    explicit RampImage(std::vector<WORD> frame = imagetest::Ramp(kW * kH, 100), double gain = 0.01,
                       double offset = 273.15)
    {
        image.SetCalibration(0, 65535, gain, offset);
        image.SetFrame(kW, kH, std::move(frame));
        image.SetStatOptions(STATOPT_MOMENTS | STATOPT_AVERAGE | STATOPT_STDDEV | 0x3);
        EXPECT_EQ(QERR_OK, image.ComputeRange());
    }
    // Looks the raw word up row-major at index y * kW + x and converts it through the image's own
    // table, so expected values use the same conversion as the tool. For (9, 3) the index is 69,
    // the raw 169 and the value 273.15 + 1.69 = 274.84. The point must lie inside the frame,
    // because nothing checks it.
    double ValueAt(POINT p)
    {
        return imagetest::TableValue(image, image.Frame()[static_cast<std::size_t>(p.y * kW + p.x)]).value;
    }
};

// Coordinate-wise equality for POINT, used wherever a path pixel or vertex is compared.
bool Same(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

// Formats a point for trace and failure messages.
std::string Str(POINT p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

// The last constructor argument is true exactly when an owner is passed. SetPoints must accept the
// vertices by returning 1; if it does not, the expectation fails but the line is still returned.
std::unique_ptr<CAnaLine> MakeLine(std::vector<POINT> vertices, LONG type = ANA_POLYLINE, RECT bounds = kBounds,
                                   IAnaToolOwner* owner = nullptr)
{
    auto line = std::make_unique<CAnaLine>(owner, bounds, type, owner != nullptr);
    EXPECT_EQ(1, line->SetPoints(vertices));
    return line;
}

// Returns the points as GetPoints gives them; for a polygon this includes the repeated first point
// that closes the ring.
std::vector<POINT> Vertices(const CPolyShape& shape)
{
    std::vector<POINT> v;
    shape.GetPoints(v);
    return v;
}

// Two sides: 10 pixels along the top row and 10 down column 9. They share (9, 0), so the joined
// path has 19 pixels with indices 0 to 18, and index 9 is position 0 of side 2.
const std::vector<POINT> kCorner{{0, 0}, {9, 0}, {9, 9}};

}  // namespace

// ---- the pixel path of one side ------------------------------------------------------------

TEST(LineSegment, PathsFollowBresenhamFromStartToEnd)
{
    struct Case {
        POINT a;
        POINT b;
        std::vector<POINT> path;
    };
    // Each path holds both ends, so a one-pixel side has two entries. The walk depends on
    // direction: from (0, 0) to (4, 2) the fourth pixel is (3, 1), while from (4, 2) back to (0,
    // 0) the second is (3, 2).
    const Case cases[] = {
        {{0, 0}, {9, 0}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}}},
        {{3, 3}, {3, 3}, {{3, 3}, {3, 3}}},  // both ends on one pixel: that pixel twice
        {{0, 0}, {4, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {{0, 0}, {2, 5}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
        {{4, 2}, {0, 0}, {{4, 2}, {3, 2}, {2, 1}, {1, 1}, {0, 0}}},  // walked from its own start
        {{5, 5}, {5, 1}, {{5, 5}, {5, 4}, {5, 3}, {5, 2}, {5, 1}}},
        {{0, 3}, {3, 0}, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Str(c.a) + " to " + Str(c.b));
        const CLineSegment seg(c.a, c.b);
        // Count has to agree with the built path, and CountOf gives the same number from the two
        // ends alone.
        ASSERT_EQ(static_cast<LONG>(c.path.size()), seg.Count());
        EXPECT_EQ(static_cast<std::int64_t>(c.path.size()), CLineSegment::CountOf(c.a, c.b));
        for (std::size_t i = 0; i < c.path.size(); ++i)
            EXPECT_TRUE(Same(c.path[i], seg.Path()[i])) << i << ": " << Str(seg.Path()[i]);
    }
    const CLineSegment steep({0, 0}, {2, 5});
    // Slope is rise over run, 5 / 2 here; a vertical side and a one-pixel side both report 0.
    EXPECT_DOUBLE_EQ(2.5, steep.Slope());
    EXPECT_EQ(0.0, CLineSegment({5, 5}, {5, 1}).Slope());  // vertical
    EXPECT_EQ(0.0, CLineSegment({3, 3}, {3, 3}).Slope());
    // PixelAt answers (-1, -1) for a negative index and gives the last pixel for index 99, past
    // the end. Otherwise it returns the path entry, so index 2 of this walk is (1, 2).
    EXPECT_TRUE(Same(POINT{-1, -1}, steep.PixelAt(-1)));
    EXPECT_TRUE(Same(POINT{2, 5}, steep.PixelAt(99)));
    EXPECT_TRUE(Same(POINT{1, 2}, steep.PixelAt(2)));
}

TEST(LineSegment, NearestSnapsToThePixelWhereTheDistanceStopsShrinking)
{
    const CLineSegment seg({0, 0}, {9, 0});
    struct Case {
        POINT mouse;
        LONG index;
    };
    // Nearest rewrites the point it is given to the chosen pixel and returns that pixel's index.
    // (4, 3) drops onto index 4, (-5, 2) before the start goes to 0, (30, -1) past the end goes to
    // 9, and (7, -8) far off the side still lands on index 7.
    for (const Case c : {Case{{4, 0}, 4}, Case{{4, 3}, 4}, Case{{-5, 2}, 0}, Case{{30, -1}, 9}, Case{{7, -8}, 7}}) {
        POINT p = c.mouse;
        EXPECT_EQ(c.index, seg.Nearest(p)) << Str(c.mouse);
        EXPECT_TRUE(Same(seg.PixelAt(c.index), p));
    }
    // Beyond the starting bound every pixel is too far: the nearer end is taken.
    POINT far{5000000, 0};
    // The far point is pulled onto the last pixel, and its index 9 is returned.
    EXPECT_EQ(9, seg.Nearest(far));
    EXPECT_TRUE(Same(POINT{9, 0}, far));
}

TEST(LineSegment, ASideLongerThanAnyImageKeepsOnlyItsEnds)
{
    // The horizontal span would be 4,000,000,001 pixels. The segment keeps only its start and end
    // instead, so Count is 2 and index 1 is the end point itself.
    const CLineSegment seg({-2000000000, 0}, {2000000000, 5});
    EXPECT_EQ(2, seg.Count());
    EXPECT_TRUE(Same(POINT{2000000000, 5}, seg.PixelAt(1)));
}

// ---- the joined path and the cursor ----------------------------------------------------------

TEST(AnaLine, PathLengthsAndValueArrays)
{
    RampImage ramp;
    struct Case {
        std::vector<POINT> vertices;
        LONG type;
        std::size_t length;
    };
    // Lengths add the sides' counts and take one off per shared vertex. kCorner gives 10 + 10 - 1
    // = 19, the diagonal gives max(19, 11) + 1 = 20, and the last case gives 6 + (2 - 1) + (4 - 1)
    // = 10, its repeated vertex still adding a pixel.
    const Case cases[] = {
        {{{0, 0}, {9, 0}}, ANA_LINE, 10},
        {kCorner, ANA_POLYLINE, 19},
        {{{4, 4}, {4, 4}}, ANA_LINE, 2},  // one pixel: a side of two identical pixels
        {{{0, 0}, {19, 11}}, ANA_LINE, 20},
        {{{0, 0}, {5, 0}, {5, 0}, {5, 3}}, ANA_POLYLINE, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length);
        auto line = MakeLine(c.vertices, c.type);
        // PathLength works from the vertices alone, before any measurement, and has to agree with
        // the array that Recalculate builds.
        EXPECT_EQ(static_cast<std::int64_t>(c.length), CPolyShape::PathLength(c.vertices));
        DWORD changes = 0;
        ASSERT_EQ(QERR_OK, line->Recalculate(&ramp.image, changes));
        ASSERT_EQ(c.length, line->GetValueArray().size());
        // Every entry is the value of its pixel of the joined path.
        std::size_t i = 0;
        // Rebuilds the joined path the same way: the first side whole, then each later side
        // without its first pixel, which is the previous side's last. A zero-length side such as
        // (5, 0) to (5, 0) still adds its second copy of that pixel.
        for (std::size_t s = 1; s < c.vertices.size(); ++s) {
            const CLineSegment side(c.vertices[s - 1], c.vertices[s]);
            for (std::size_t k = s == 1 ? 0 : 1; k < side.Path().size(); ++k, ++i)
                EXPECT_DOUBLE_EQ(ramp.ValueAt(side.Path()[k]), line->GetValueArray()[i].value) << i;
        }
        EXPECT_EQ(c.length, i);
    }
}

TEST(AnaLine, CursorIndexFallsOnTheSideThatCoversIt)
{
    struct Case {
        LONG index;
        LONG side;
        LONG pos;
        POINT pixel;
    };
    auto line = MakeLine(kCorner);
    // Index 9 is the shared vertex and is reported as position 0 of side 2, not position 9 of side
    // 1. From there index i is position i - 9 of side 2, so 10 gives (9, 1) and 18 gives (9, 9).
    for (const Case c : {Case{0, 1, 0, {0, 0}}, Case{8, 1, 8, {8, 0}}, Case{9, 2, 0, {9, 0}}, Case{10, 2, 1, {9, 1}},
                         Case{18, 2, 9, {9, 9}}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(1, line->SetCursorIndex(c.index));
        EXPECT_EQ(c.side, line->GetCursorSide());
        EXPECT_EQ(c.pos, line->GetCursorPos());
        EXPECT_TRUE(Same(c.pixel, line->GetCursorPoint())) << Str(line->GetCursorPoint());
        EXPECT_EQ(c.index, line->GetCursorIndex());
    }
    // Beyond the path (or before it) the cursor stays where it was.
    for (LONG bad : {19, 500, -1}) {
        EXPECT_EQ(0, line->SetCursorIndex(bad));
        EXPECT_EQ(18, line->GetCursorIndex());
    }
    // Without a cursor, setting an index makes one; switching off forgets it.
    auto fresh = MakeLine(kCorner);
    EXPECT_FALSE(fresh->HasCursor());
    EXPECT_EQ(-1, fresh->GetCursorIndex());
    EXPECT_TRUE(Same(POINT{0, 0}, fresh->GetCursorPoint()));
    EXPECT_EQ(1, fresh->SetCursorIndex(12));
    EXPECT_TRUE(fresh->HasCursor());
    EXPECT_TRUE(Same(POINT{9, 3}, fresh->GetCursorPoint()));
    fresh->EnableCursor(FALSE);
    EXPECT_FALSE(fresh->HasCursor());
    // Switching the cursor back on does not restore index 12; it starts again at index 0.
    fresh->EnableCursor(TRUE);
    EXPECT_EQ(0, fresh->GetCursorIndex());
    EXPECT_TRUE(Same(POINT{0, 0}, fresh->GetCursorPoint()));
}

TEST(AnaLine, CursorChangesAreToldToTheOwner)
{
    CFakeOwner owner;
    auto line = MakeLine(kCorner, ANA_POLYLINE, kBounds, &owner);
    // Construction may already have told the owner things, so clearing first leaves only the
    // notifications from the calls below.
    owner.told.clear();
    line->EnableCursor(TRUE);
    line->SetCursorIndex(10);
    line->SetCursorIndex(99);  // beyond: nothing to tell
    line->EnableCursor(FALSE);
    // Only entries naming this line are kept. The three values come from enabling, the move to
    // index 10 and disabling; the refused index 99 adds none.
    std::vector<DWORD> bits;
    for (const auto& t : owner.told)
        if (t.first == line.get()) bits.push_back(t.second);
    EXPECT_EQ((std::vector<DWORD>{0x10000C00, 0xC00, 0x20000800}), bits);
}

TEST(AnaLine, DraggingTheCursorSnapsToThePathAndPassesOverVertices)
{
    auto line = MakeLine(kCorner);
    // Enabling puts the cursor at index 0, which is (0, 0). A hit one pixel below it returns 9 and
    // starts a cursor drag rather than a move of the line.
    line->EnableCursor(TRUE);
    // Grabbing the cursor: the hit saves its place and marks it dragged.
    EXPECT_EQ(9, line->HitTest(POINT{0, 1}));
    EXPECT_TRUE(line->IsCursorDragging());
    struct Step {
        POINT mouse;
        LONG side;
        LONG pos;
        POINT pixel;
    };
    // Each mouse point is snapped onto the path. Beyond the last pixel of side 1 the cursor moves
    // to side 2 position 0, and a point nearer side 1 brings it back, so the drag crosses the
    // shared vertex both ways.
    const Step steps[] = {
        {{4, 2}, 1, 4, {4, 0}},
        {{12, -3}, 2, 0, {9, 0}},  // past the end of side 1: over to side 2
        {{11, 5}, 2, 5, {9, 5}},
        {{3, -2}, 1, 3, {3, 0}},  // back past the start of side 2
        {{-6, 0}, 1, 0, {0, 0}},  // past the start of side 1 it stays at 0
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(Str(s.mouse));
        line->Track(s.mouse, nullptr);
        EXPECT_EQ(s.side, line->GetCursorSide());
        EXPECT_EQ(s.pos, line->GetCursorPos());
        EXPECT_TRUE(Same(s.pixel, line->GetCursorPoint())) << Str(line->GetCursorPoint());
    }
    // The vertices never moved.
    EXPECT_EQ(kCorner.size(), Vertices(*line).size());
    // A cursor drag is kept apart from the shape's own tracking, so IsTracking stays false.
    EXPECT_FALSE(line->IsTracking());
    // Ending at (11, 6) snaps to side 2 position 6, which is index 9 + 6 = 15, and the cursor's
    // own shape moves to (9, 6).
    line->Track(POINT{11, 6}, nullptr);
    line->EndTrack();
    EXPECT_FALSE(line->IsCursorDragging());
    EXPECT_EQ(15, line->GetCursorIndex());
    std::vector<POINT> cursor;
    line->GetCursorShape()->GetPoints(cursor);
    EXPECT_TRUE(Same(POINT{9, 6}, cursor.at(0)));

    // A cancelled drag puts the cursor back where the grab found it.
    EXPECT_EQ(9, line->HitTest(POINT{9, 6}));
    line->Track(POINT{2, 0}, nullptr);
    EXPECT_EQ(1, line->GetCursorSide());
    line->CancelTrack();
    EXPECT_EQ(15, line->GetCursorIndex());
    EXPECT_TRUE(Same(POINT{9, 6}, line->GetCursorPoint()));
}

TEST(AnaLine, ArrowKeysMoveADraggedCursorAlongThePath)
{
    auto line = MakeLine(kCorner);
    // The keys step the cursor here only after the hit on its pixel (7, 0) has grabbed it.
    line->SetCursorIndex(7);
    ASSERT_EQ(9, line->HitTest(POINT{7, 0}));
    struct Step {
        UINT key;
        LONG side;
        LONG pos;
    };
    // Keys 38 and 39 step forward; 37 and 40 step back. Forward from position 8 jumps to side 2
    // position 0 rather than side 1 position 9. Backward from side 2 position 0 lands on side 1
    // position 9, so the shared vertex is passed as a different side in each direction.
    const Step steps[] = {
        {39, 2, 0},  // reaching the shared vertex: position 0 of side 2
        {38, 2, 1}, {37, 2, 0}, {40, 1, 9}, {37, 1, 8},
    };
    // Position 7 + 1 is 8, not yet the last pixel (9) of side 1.
    EXPECT_TRUE(line->MoveByKey(39));
    EXPECT_EQ(1, line->GetCursorSide());
    EXPECT_EQ(8, line->GetCursorPos());
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.key << " to " << s.side << "/" << s.pos);
        EXPECT_TRUE(line->MoveByKey(s.key));
        EXPECT_EQ(s.side, line->GetCursorSide());
        EXPECT_EQ(s.pos, line->GetCursorPos());
    }
    // 65 is none of the four keys, so MoveByKey returns false.
    EXPECT_FALSE(line->MoveByKey(65));  // other keys do nothing
    // At the very start and the very end the cursor stops.
    line->SetCursorIndex(0);
    ASSERT_EQ(9, line->HitTest(POINT{0, 0}));
    // At index 0 and at index 18 an outward step still returns true but leaves the index
    // unchanged.
    EXPECT_TRUE(line->MoveByKey(37));
    EXPECT_EQ(0, line->GetCursorIndex());
    line->SetCursorIndex(18);
    ASSERT_EQ(9, line->HitTest(POINT{9, 9}));
    EXPECT_TRUE(line->MoveByKey(39));
    EXPECT_EQ(18, line->GetCursorIndex());
    // Without the grab the keys move the whole line, the cursor with it.
    EXPECT_EQ(-1, line->HitTest(POINT{19, 1}));
    EXPECT_TRUE(line->MoveByKey(39));
    EXPECT_TRUE(Same(POINT{10, 9}, Vertices(*line).back()));
    EXPECT_TRUE(Same(POINT{10, 9}, line->GetCursorPoint()));
}

// ---- the vertex shape ----------------------------------------------------------------------

TEST(PolyShape, HitTestFindsVerticesSidesAndThePolygonsInside)
{
    const RECT big{0, 0, 200, 200};
    CPolyShape line(ANA_POLYLINE);
    line.SetBounds(big);
    ASSERT_EQ(1, line.SetPoints({{10, 10}, {60, 10}, {60, 90}}));
    CPolyShape diagonal(ANA_LINE);
    diagonal.SetBounds(big);
    ASSERT_EQ(1, diagonal.SetPoints({{100, 100}, {160, 160}}));
    CPolyShape polygon(ANA_POLYGON);
    polygon.SetBounds(big);
    ASSERT_EQ(1, polygon.SetPoints({{20, 120}, {80, 120}, {80, 180}, {20, 180}}));
    struct Case {
        const CPolyShape* shape;
        POINT pt;
        LONG hit;
        LONG vertex;  // the current vertex after a vertex hit
    };
    // HitTest answers 0 for a vertex and sets the current vertex, 9 for a side, 8 for a polygon's
    // inside and -1 for a miss. A vertex wins over the sides it lies on: (14, 14) still hits (10,
    // 10), while (15, 10) hits only the side. A side reaches 4 pixels but not 5, measured across a
    // diagonal: about 3.54 for (130, 135) against 5.66 for (130, 138). Near its edge a polygon
    // reports the side, whether the point is inside or out.
    const Case cases[] = {
        {&line, {10, 10}, 0, 0},   {&line, {14, 14}, 0, 0},   {&line, {15, 10}, 9, -1},  {&line, {60, 86}, 0, 2},
        {&line, {35, 14}, 9, -1},  // 4 pixels from the side
        {&line, {35, 15}, -1, -1}, // 5 pixels: no hit
        {&line, {35, 6}, 9, -1},   {&line, {64, 50}, 9, -1}, {&line, {65, 50}, -1, -1},
        {&line, {40, 40}, -1, -1},  // the open polyline has no inside
        {&line, {150, 150}, -1, -1},
        {&diagonal, {130, 135}, 9, -1},   // 5 / sqrt(2) from the side
        {&diagonal, {130, 138}, -1, -1},  // 8 / sqrt(2) is beyond the reach
        {&polygon, {50, 150}, 8, -1},   {&polygon, {50, 122}, 9, -1}, {&polygon, {22, 150}, 9, -1},
        {&polygon, {10, 150}, -1, -1},  {&polygon, {50, 119}, 9, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Str(c.pt));
        EXPECT_EQ(c.hit, c.shape->HitTest(c.pt));
        if (c.vertex >= 0) {
            EXPECT_EQ(c.vertex, c.shape->GetCurrentVertex());
        }
    }
    // A hidden shape is not hit even at its vertex.
    CPolyShape hidden(ANA_LINE);
    hidden.SetBounds(big);
    hidden.SetPoints({{10, 10}, {60, 10}});
    hidden.SetVisible(false);
    EXPECT_EQ(-1, hidden.HitTest(POINT{10, 10}));
}

TEST(PolyShape, DrawingAPolylineDropsTheRubberBandVertexAndALineKeepsBoth)
{
    // One handle variable is passed to every Resize; nothing here reads it back.
    LONG handle = 0;
    for (const LONG type : {ANA_POLYLINE, ANA_LINE, ANA_POLYGON}) {
        SCOPED_TRACE(type);
        CPolyShape shape(type);
        shape.SetBounds(kBounds);
        EXPECT_EQ(1, shape.Resize(POINT{2, 2}, handle, FALSE));  // the first point, twice
        EXPECT_TRUE(shape.IsCreating());
        // The first Resize leaves two tracking entries: the fixed first point and the copy that
        // the next Resize moves with the mouse.
        EXPECT_EQ(2u, shape.GetTracking().size());
        EXPECT_EQ(1, shape.Resize(POINT{8, 3}, handle, FALSE));  // the second follows the mouse
        EXPECT_EQ(0, shape.Resize(POINT{8, 3}, handle, FALSE));  // the same point again: nothing
        // A line stops at two vertices. Polyline and polygon commit the mouse point with
        // AddVertex, after which the current vertex is 2, the one the next Resize moves. After the
        // second AddVertex, that trailing copy of (12, 9) is what EndTrack drops.
        if (type != ANA_LINE) {
            EXPECT_EQ(1, shape.AddVertex(POINT{8, 3}));
            EXPECT_EQ(2, shape.GetCurrentVertex());
            shape.Resize(POINT{12, 9}, handle, FALSE);
            EXPECT_EQ(1, shape.AddVertex(POINT{12, 9}));
        }
        shape.EndTrack();
        EXPECT_FALSE(shape.IsCreating());
        EXPECT_FALSE(shape.IsTracking());
        const std::vector<POINT> expected =
            type == ANA_LINE ? std::vector<POINT>{{2, 2}, {8, 3}} : std::vector<POINT>{{2, 2}, {8, 3}, {12, 9}};
        // The committed vertices are three for polyline and polygon, and the two ends for the
        // line.
        ASSERT_EQ(expected.size(), shape.GetCommitted().size());
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(Same(expected[i], shape.GetCommitted()[i]));
        // A polygon's points close the ring.
        std::vector<POINT> pts;
        shape.GetPoints(pts);
        EXPECT_EQ(expected.size() + (type == ANA_POLYGON ? 1 : 0), pts.size());
    }
}

TEST(PolyShape, ResizeMovesTheGrabbedVertexAndClipsItsSideAtTheBorder)
{
    CPolyShape shape(ANA_POLYLINE);
    shape.SetBounds(kBounds);
    shape.SetPoints({{2, 2}, {10, 2}, {10, 8}});
    LONG handle = 0;
    // The mouse at (11, 3) is one pixel off vertex 1 on each axis, so the hit grabs that vertex.
    ASSERT_EQ(0, shape.HitTest(POINT{11, 3}));  // grabs vertex 1
    EXPECT_EQ(0, shape.Resize(POINT{11, 3}, handle, FALSE));  // the grab starts the rubber band
    EXPECT_EQ(1, shape.Resize(POINT{14, 5}, handle, FALSE));
    EXPECT_TRUE(Same(POINT{14, 5}, shape.GetTracking()[1]));
    // Outside the image: the side from vertex 0 toward the mouse, cut at the right border.
    EXPECT_EQ(1, shape.Resize(POINT{40, 2}, handle, FALSE));
    EXPECT_TRUE(Same(POINT{kW - 1, 2}, shape.GetTracking()[1])) << Str(shape.GetTracking()[1]);
    shape.EndTrack();
    ASSERT_EQ(3u, shape.GetCommitted().size());  // an edit drops nothing
    EXPECT_TRUE(Same(POINT{kW - 1, 2}, shape.GetCommitted()[1]));
    // Vertex 0 is clipped along the side toward vertex 1.
    ASSERT_EQ(0, shape.HitTest(POINT{2, 2}));
    shape.Resize(POINT{2, 2}, handle, FALSE);
    shape.Resize(POINT{-18, 2}, handle, FALSE);
    EXPECT_TRUE(Same(POINT{0, 2}, shape.GetTracking()[0]));
    shape.CancelTrack();
    EXPECT_TRUE(Same(POINT{2, 2}, shape.GetCommitted()[0]));
}

TEST(PolyShape, MovingKeepsEveryVertexOnTheImage)
{
    CPolyShape shape(ANA_POLYLINE);
    shape.SetBounds(kBounds);
    shape.SetPoints({{2, 2}, {14, 2}, {14, 8}});
    // A hit on the side at (8, 2) returns 9 and grabs the whole shape for a move. The first Track,
    // at the grab point, reports no change.
    EXPECT_EQ(9, shape.HitTest(POINT{8, 2}));
    EXPECT_FALSE(shape.Track(POINT{8, 2}, nullptr));  // the grab itself
    // The mouse offset, (3, 1) here, is added to every vertex, so (2, 2) becomes (5, 3).
    EXPECT_TRUE(shape.Track(POINT{11, 3}, nullptr));
    EXPECT_TRUE(Same(POINT{5, 3}, shape.GetTracking()[0]));
    // Far right: the rightmost vertex stops at the border.
    shape.Track(POINT{60, 3}, nullptr);
    EXPECT_TRUE(Same(POINT{kW - 1, 3}, shape.GetTracking()[1])) << Str(shape.GetTracking()[1]);
    EXPECT_TRUE(Same(POINT{kW - 13, 3}, shape.GetTracking()[0]));
    shape.EndTrack();
    EXPECT_EQ(3u, shape.GetCommitted().size());
    // GetRect holds the vertices' extremes inclusively: left 7, right 19, top 3, and bottom 9 from
    // (14, 8) moved by (5, 1).
    const RECT rc = shape.GetRect();
    EXPECT_EQ(kW - 13, rc.left);
    EXPECT_EQ(kW - 1, rc.right);
    EXPECT_EQ(3, rc.top);
    EXPECT_EQ(9, rc.bottom);
}

TEST(PolyShape, SetPointsClipsEverySideToTheImage)
{
    struct Case {
        std::vector<POINT> in;
        LONG result;
        std::vector<POINT> out;
    };
    // Each side is clipped to the bounds. Points wholly outside the image, or a single point, are
    // refused with 0.
    const Case cases[] = {
        {{{2, 2}, {8, 2}}, 1, {{2, 2}, {8, 2}}},
        {{{-10, 5}, {10, 5}}, 1, {{0, 5}, {10, 5}}},
        // A side starts where the one before it was cut, so the corner outside is lost.
        {{{2, 2}, {40, 2}, {40, 8}, {3, 8}}, 1, {{2, 2}, {kW - 1, 2}, {kW - 1, 2}, {3, 8}}},
        {{{30, 30}, {40, 40}}, 0, {}},  // wholly outside: refused, the old vertices stay
        {{{5, 5}}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.size() << " points from " << Str(c.in[0]));
        CPolyShape shape(ANA_POLYLINE);
        shape.SetBounds(kBounds);
        // Starting from known vertices makes a refusal visible, because those vertices must
        // survive it.
        shape.SetPoints({{1, 1}, {4, 4}});
        EXPECT_EQ(c.result, shape.SetPoints(c.in));
        const std::vector<POINT> want = c.result ? c.out : std::vector<POINT>{{1, 1}, {4, 4}};
        ASSERT_EQ(want.size(), shape.GetCommitted().size());
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_TRUE(Same(want[i], shape.GetCommitted()[i])) << i << ": " << Str(shape.GetCommitted()[i]);
    }
}

TEST(PolyShape, TurnsMoveVerticesAndCursorWithoutReordering)
{
    auto line = MakeLine({{1, 1}, {5, 1}, {5, 4}});
    // Side 1, from (1, 1) to (5, 1), has indices 0 to 4, and index 4 is also side 2 position 0.
    // Index 6 is therefore side 2 position 2.
    line->SetCursorIndex(6);  // side 2, position 2: (5, 3)
    ASSERT_TRUE(Same(POINT{5, 3}, line->GetCursorPoint()));
    ASSERT_TRUE(line->Transform(1, TRUE));  // quarter turn: (x, y) -> (H - y - 1, x)
    const std::vector<POINT> v = Vertices(*line);
    ASSERT_EQ(3u, v.size());
    // With kH = 12 the turn maps (1, 1) to (10, 1), (5, 4) to (7, 5), and the cursor's (5, 3) to
    // (8, 5). The vertex order and the cursor index stay the same.
    EXPECT_TRUE(Same(POINT{kH - 2, 1}, v[0]));
    EXPECT_TRUE(Same(POINT{kH - 5, 5}, v[2]));
    EXPECT_EQ(6, line->GetCursorIndex());
    EXPECT_TRUE(Same(POINT{kH - 4, 5}, line->GetCursorPoint()));
}

// ---- the measurement -------------------------------------------------------------------------

TEST(AnaLine, StatisticsMembersAndTheCursorValue)
{
    RampImage ramp;
    auto line = MakeLine(kCorner);
    line->SetCursorIndex(12);  // (9, 3)
    DWORD changes = 0;
    ASSERT_EQ(QERR_OK, line->Recalculate(&ramp.image, changes));
    EXPECT_EQ(0x400u, changes & 0x400);  // a line with a cursor reports it
    // Along the path: values from (0, 0) to (9, 0), then down to (9, 9).
    double sum = 0;
    double sq = 0;
    std::vector<POINT> pixels;
    for (LONG x = 0; x <= 9; ++x) pixels.push_back({x, 0});
    for (LONG y = 1; y <= 9; ++y) pixels.push_back({9, y});
    for (const POINT p : pixels) {
        sum += ramp.ValueAt(p);
        sq += ramp.ValueAt(p) * ramp.ValueAt(p);
    }
    const double avg = sum / 19;
    struct Case {
        DWORD member;
        double value;
        double tolerance;
    };
    // On the ramp, values rise with x and y, so the path's minimum is at its start (0, 0) and its
    // maximum at its end (9, 9).
    const Case cases[] = {
        {VM_MIN, ramp.ValueAt({0, 0}), 0},
        {VM_MAX, ramp.ValueAt({9, 9}), 0},
        {VM_AVG, avg, 1e-6},
        {VM_STDEV, std::sqrt(std::max(0.0, sq / 19 - avg * avg)), 1e-3},
        {VM_LINE_CURSOR, ramp.ValueAt({9, 3}), 0},
        {0x100000, 0, 0},
        {0x200000, 0, 0},
        {0x400000, 9, 0},
        {0x800000, 9, 0},
        {VM_EMISS, line->GetObjParams().GetEmissivity(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.member);
        AnaValue v{};
        ASSERT_TRUE(line->GetValue(c.member, v, &ramp.image));
        EXPECT_NEAR(c.value, v.value, c.tolerance);
        EXPECT_EQ(VSTATE_VALUE, v.state);
    }
    // Members the line does not offer return false and leave the value as it was, so the -1 set
    // here survives all four calls.
    AnaValue untouched{-1, 9, 9};
    for (DWORD m : {0x2u, 0x4000u, 0x10000u, 0x40000000u}) EXPECT_FALSE(line->GetValue(m, untouched, &ramp.image));
    EXPECT_EQ(-1.0, untouched.value);
    line->EnableCursor(FALSE);
    EXPECT_FALSE(line->GetValue(VM_LINE_CURSOR, untouched, &ramp.image));

    // Four classes from 270 to 280 cover the path. Its values run from 274.15 at raw 100 to 276.04
    // at raw 289, so all 19 pixels are counted.
    QelFreqTable table;
    table.classCounts.resize(4);
    table.lower = 270.0;
    table.upper = 280.0;
    ASSERT_EQ(QERR_OK, line->GetFreqTable(table, &ramp.image));
    EXPECT_EQ(19u, table.counted);
    // Without an image the table is refused with QERR_OUT_OF_RANGE.
    EXPECT_EQ(QERR_OUT_OF_RANGE, line->GetFreqTable(table, nullptr));
}

TEST(AnaLine, ErrorsWithoutImageOrVertices)
{
    RampImage ramp;
    // A line without vertices fails Recalculate with or without an image, offers no value, and
    // fails the frequency table.
    CAnaLine empty(nullptr, kBounds, ANA_POLYLINE, false);
    DWORD changes = 0;
    EXPECT_EQ(QERR_OUT_OF_RANGE, empty.Recalculate(nullptr, changes));
    EXPECT_EQ(QERR_OUT_OF_RANGE, empty.Recalculate(&ramp.image, changes));
    AnaValue v{};
    EXPECT_FALSE(empty.GetValue(0x100000, v, &ramp.image));
    QelFreqTable table;
    EXPECT_EQ(QERR_FAILED, empty.GetFreqTable(table, &ramp.image));
    // A measured line keeps its block when the image goes.
    auto line = MakeLine(kCorner);
    ASSERT_EQ(QERR_OK, line->Recalculate(&ramp.image, changes));
    // Recalculating without an image fails but keeps the last results, so GetValue still answers
    // from them with a null image.
    EXPECT_EQ(QERR_OUT_OF_RANGE, line->Recalculate(nullptr, changes));
    ASSERT_TRUE(line->GetValue(VM_MAX, v, nullptr));
    EXPECT_DOUBLE_EQ(ramp.ValueAt({9, 9}), v.value);
}

TEST(AnaLine, MarkersSitOnTheFirstHottestAndColdestPixelOfThePath)
{
    // All pixels are 500 except four. The two 900s lie at path indices 6 and 16, and the first one
    // along the path takes the maximum marker. The 50 at (0, 11) is colder than the 100 at (9, 4)
    // but lies off the path.
    std::vector<WORD> frame(kW * kH, 500);
    frame[0 * kW + 6] = 900;  // hot at (6, 0)
    frame[7 * kW + 9] = 900;  // equally hot, later on the path
    frame[4 * kW + 9] = 100;  // cold at (9, 4)
    frame[11 * kW + 0] = 50;  // colder, off the path
    RampImage img(frame);
    auto line = MakeLine(kCorner);
    line->SetShowMarkers(true, true);
    DWORD changes = 0;
    ASSERT_EQ(QERR_OK, line->Recalculate(&img.image, changes));
    ASSERT_NE(nullptr, line->GetMaxMarker());
    ASSERT_NE(nullptr, line->GetMinMarker());
    std::vector<POINT> at;
    line->GetMaxMarker()->GetPoints(at);
    EXPECT_TRUE(Same(POINT{6, 0}, at.at(0)));
    line->GetMinMarker()->GetPoints(at);
    EXPECT_TRUE(Same(POINT{9, 4}, at.at(0)));

    // Signals of a gain of 100 lie far above any fixed start value: both are still found.
    std::vector<WORD> signals(kW * kH, 60000);
    signals[0 * kW + 3] = 65000;
    signals[9 * kW + 9] = 50000;
    // With gain 100 and offset 0 the values are in the millions: 6,000,000 for the background,
    // 6,500,000 at (3, 0) and 5,000,000 at (9, 9), all on the path.
    RampImage strong(signals, 100.0, 0.0);
    auto other = MakeLine(kCorner);
    other->SetShowMarkers(true, true);
    ASSERT_EQ(QERR_OK, other->Recalculate(&strong.image, changes));
    other->GetMaxMarker()->GetPoints(at);
    EXPECT_TRUE(Same(POINT{3, 0}, at.at(0)));
    other->GetMinMarker()->GetPoints(at);
    EXPECT_TRUE(Same(POINT{9, 9}, at.at(0)));
}

namespace {
// Raws 200 and 201 are pixels without a value, with numbers that would win either search.
class HoleImage : public CTestImage {
public:
    using CTestImage::RawToValue;
    LONG RawToValue(WORD nRaw, AnaValue& out, const CConversionContext* pContext) override
    {
        // The base conversion runs first, so the two raws are overwritten only afterwards, and its
        // return code is passed on.
        const LONG r = CTestImage::RawToValue(nRaw, out, pContext);
        if (nRaw == 200) out = AnaValue{1e9, VSTATE_INVALID, 0};
        if (nRaw == 201) out = AnaValue{-1e9, VSTATE_INVALID, 0};
        return r;
    }
};
}  // namespace

TEST(AnaLine, InvalidPixelsNeverCarryAMarker)
{
    // On the path, raw 200 at (2, 0) and raw 201 at (4, 0) are invalid, with values of 1e9 and
    // -1e9. The valid extremes are 700 at (9, 5) and 300 at (9, 8), where the markers must land.
    std::vector<WORD> frame(kW * kH, 500);
    frame[0 * kW + 2] = 200;
    frame[0 * kW + 4] = 201;
    frame[5 * kW + 9] = 700;
    frame[8 * kW + 9] = 300;
    HoleImage image;
    image.SetCalibration(0, 65535, 0.01, 273.15);
    image.SetFrame(kW, kH, std::move(frame));
    ASSERT_EQ(QERR_OK, image.ComputeRange());
    auto line = MakeLine(kCorner);
    line->SetShowMarkers(true, true);
    DWORD changes = 0;
    (void)line->Recalculate(&image, changes);
    std::vector<POINT> at;
    line->GetMaxMarker()->GetPoints(at);
    EXPECT_TRUE(Same(POINT{9, 5}, at.at(0)));
    line->GetMinMarker()->GetPoints(at);
    EXPECT_TRUE(Same(POINT{9, 8}, at.at(0)));
}

TEST(AnaLine, APathLongerThanAnyImageIsNotMeasured)
{
    // Stored vertices are taken as stored; a path of millions of pixels from a damaged
    // file is refused before anything is allocated for it.
    RampImage ramp;
    const RECT huge{0, 0, 2000000, 2000000};
    // Each side crosses two million columns, so the path has 4 x 2,000,000 - 3 = 7,999,997 pixels.
    auto line = MakeLine({{0, 0}, {1999999, 0}, {0, 1}, {1999999, 1}, {0, 2}}, ANA_POLYLINE, huge);
    DWORD changes = 0;
    EXPECT_EQ(QERR_FAILED, line->Recalculate(&ramp.image, changes));
    EXPECT_TRUE(line->GetValueArray().empty());
    QelFreqTable table;
    EXPECT_EQ(QERR_FAILED, line->GetFreqTable(table, &ramp.image));
    // The cursor still finds its place by arithmetic alone.
    EXPECT_EQ(1, line->SetCursorIndex(2000000 + 5));
    EXPECT_EQ(2, line->GetCursorSide());
}

TEST(AnaLine, DataRecordCarriesTheCursor)
{
    RampImage ramp;
    auto line = MakeLine(kCorner);
    DWORD changes = 0;
    std::array<std::uint8_t, qelana::kAnaDataRecordSize> record{};
    ASSERT_EQ(QERR_OK, line->Recalculate(&ramp.image, changes));
    ASSERT_EQ(QERR_OK, line->GetAnaData(record, &ramp.image));
    // Returns a reader already positioned at the offset in the current record contents; the seek's
    // result is ignored.
    auto at = [&](std::size_t offset) {
        qel::ByteReader r(record);
        (void)r.seek(offset);
        return r;
    };
    EXPECT_EQ(0, at(212).i32());  // no cursor
    EXPECT_EQ(ANA_POLYLINE, at(12).i32());
    EXPECT_EQ(9, at(252).i32());  // the bounding rectangle's right

    // Index 10 is side 2 position 1. The record then holds the cursor flag, the pixel's value and
    // state, the index 10 and the point (9, 1).
    line->SetCursorIndex(10);  // (9, 1)
    ASSERT_EQ(QERR_OK, line->GetAnaData(record, &ramp.image));
    EXPECT_EQ(1, at(212).i32());
    EXPECT_DOUBLE_EQ(ramp.ValueAt({9, 1}), at(216).f64());
    EXPECT_EQ(VSTATE_VALUE, at(224).i32());
    EXPECT_EQ(10, at(232).i32());
    EXPECT_EQ(9, at(236).i32());
    EXPECT_EQ(1, at(240).i32());
    EXPECT_EQ(static_cast<std::int32_t>(kLineMembers), at(448).i32());

    // The clients' decoder reads back the value the line offers under its cursor.
    qel::anadata::AnaDataRecord decoded;
    ASSERT_TRUE(qel::anadata::DecodeRecord(record, decoded));
    AnaValue under{};
    ASSERT_TRUE(line->GetValue(VM_LINE_CURSOR, under, &ramp.image));
    EXPECT_EQ((qel::anadata::AnaDataValue{under.value, under.state, 0}), decoded.cursorValue);
    EXPECT_EQ(10, decoded.cursorIndex);
    EXPECT_EQ((std::array<std::int32_t, 2>{9, 1}), decoded.cursorPoint);

    // A cursor past the values measured so far gives zeros, not a read beyond them.
    auto longer = MakeLine({{0, 0}, {9, 0}, {9, 9}, {0, 9}});
    ASSERT_EQ(QERR_OK, longer->Recalculate(&ramp.image, changes));
    longer->SetPoints({{0, 0}, {9, 0}, {9, 9}, {0, 9}, {0, 2}});
    longer->SetCursorIndex(30);
    ASSERT_EQ(QERR_OK, longer->GetAnaData(record, &ramp.image));
    EXPECT_EQ(30, at(232).i32());
    EXPECT_EQ(0.0, at(216).f64());
    AnaValue v{};
    EXPECT_FALSE(longer->GetValue(VM_LINE_CURSOR, v, &ramp.image));
}

// ---- storage and exchange --------------------------------------------------------------------

namespace {

// Record 1020 as its fields are laid out.
Bytes PolyRecord(std::int32_t type, std::int32_t creating, std::int32_t cursor, std::int32_t pos, std::int32_t side,
                 std::uint32_t size = 40, std::uint32_t version = 1)
{
    // The fields follow a 20-byte head of size, tag, version and two zero words. resize pads a
    // larger size with zeros and cuts a smaller one, so a size of 32 drops the cursor position and
    // side.
    qel::ByteWriter w;
    w.u32(size);     // 0 size
    w.u32(1020);     // 4 tag
    w.u32(version);  // 8 version
    w.u32(0);        // 12
    w.u32(0);        // 16
    w.i32(type);     // 20 type
    w.i32(creating); // 24 creating flag
    w.i32(cursor);   // 28 cursor present
    w.i32(pos);      // 32 cursor position
    w.i32(side);     // 36 cursor side
    Bytes b = w.take();
    b.resize(size);
    return b;
}

// A data record with the archive's 10-byte header before it.
Bytes Framed(const Bytes& record)
{
    qel::ByteWriter w;
    // The head is a 16-bit 102, four character bytes and the record's length: 2 + 4 + 4 = 10
    // bytes.
    w.u16(102);
    for (char c : {'W', 'R', 'O', 'M'}) w.u8(static_cast<std::uint8_t>(c));
    w.u32(static_cast<std::uint32_t>(record.size()));
    w.bytes(record);
    return w.take();
}

bool Contains(const Bytes& hay, const Bytes& needle)
{
    // True when needle appears anywhere in hay as one contiguous run.
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// Replaces the first occurrence of `from` (which must be there) with `to`.
Bytes Replaced(Bytes bytes, const Bytes& from, const Bytes& to)
{
    auto it = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    // A missing pattern fails the current test and returns the bytes unchanged, so the load that
    // follows still runs.
    EXPECT_NE(bytes.end(), it);
    if (it == bytes.end()) return bytes;
    const auto at = it - bytes.begin();
    // Erasing and then inserting at the same offset lets the replacement differ in length, as the
    // shortened record does.
    bytes.erase(bytes.begin() + at, bytes.begin() + at + static_cast<std::ptrdiff_t>(from.size()));
    bytes.insert(bytes.begin() + at, to.begin(), to.end());
    return bytes;
}

}  // namespace

TEST(AnaLine, ArchiveHoldsTheCursorAndRoundTrips)
{
    auto line = MakeLine(kCorner);
    line->SetColor(0x00AA00);
    line->SetCursorIndex(10);
    const Bytes first = anatest::Save(*line);
    // Index 10 is stored as side 2 position 1, with the creating flag 0 and the cursor flag 1.
    EXPECT_TRUE(Contains(first, PolyRecord(ANA_POLYLINE, 0, 1, 1, 2)));
    qel::ByteWriter w;
    // A 20-byte record with tag 1010 and version 1 must appear, holding nothing beyond its head.
    for (std::uint32_t v : {20u, 1010u, 1u, 0u, 0u}) w.u32(v);
    EXPECT_TRUE(Contains(first, w.take()));
    // The cursor's own objects follow the tool's: a point-shape level among them.
    qel::ByteWriter p;
    for (std::uint32_t v : {20u, 1015u, 1u, 0u, 0u}) p.u32(v);
    const Bytes pointLevel = p.take();
    EXPECT_TRUE(Contains(first, pointLevel));

    CAnaLine back(nullptr, kBounds, ANA_POLYLINE, false);
    // Loading must rebuild the cursor's index, its pixel and the colour, and saving the loaded
    // line must give the same bytes.
    ASSERT_EQ(QERR_OK, anatest::Load(back, first));
    EXPECT_TRUE(back.HasCursor());
    EXPECT_EQ(10, back.GetCursorIndex());
    EXPECT_TRUE(Same(POINT{9, 1}, back.GetCursorPoint()));
    EXPECT_EQ(0x00AA00u, back.GetColor());
    EXPECT_EQ(first, anatest::Save(back));

    // Without a cursor no cursor objects are stored.
    auto plain = MakeLine({{1, 1}, {7, 7}}, ANA_LINE);
    const Bytes noCursor = anatest::Save(*plain);
    // No cursor is stored as flag 0, position -1 and side 0.
    EXPECT_TRUE(Contains(noCursor, PolyRecord(ANA_LINE, 0, 0, -1, 0)));
    EXPECT_FALSE(Contains(noCursor, pointLevel));
    CAnaLine plainBack(nullptr, kBounds, ANA_LINE, false);
    ASSERT_EQ(QERR_OK, anatest::Load(plainBack, noCursor));
    EXPECT_FALSE(plainBack.HasCursor());
    EXPECT_FALSE(plainBack.IsCreating());
    EXPECT_EQ(noCursor, anatest::Save(plainBack));
}

TEST(AnaLine, StoredCursorBeyondThePathIsHeldOnIt)
{
    auto line = MakeLine(kCorner);
    line->SetCursorIndex(10);
    const Bytes stored = anatest::Save(*line);
    struct Case {
        std::int32_t pos;
        std::int32_t side;
        LONG index;
    };
    // Stored places are held on the path. Side 99 position 1000 becomes the last index, 18, and
    // negative values become 0. Side 0 position 4 gives index 4, and position 50 on side 1 stops
    // at that side's last pixel, index 9.
    for (const Case c : {Case{1000, 99, 18}, Case{-7, -3, 0}, Case{4, 0, 4}, Case{50, 1, 9}}) {
        SCOPED_TRACE(testing::Message() << c.side << "/" << c.pos);
        const Bytes damaged = Replaced(stored, Framed(PolyRecord(ANA_POLYLINE, 0, 1, 1, 2)),
                                       Framed(PolyRecord(ANA_POLYLINE, 0, 1, c.pos, c.side)));
        CAnaLine back(nullptr, kBounds, ANA_POLYLINE, false);
        ASSERT_EQ(QERR_OK, anatest::Load(back, damaged));
        EXPECT_EQ(c.index, back.GetCursorIndex());
        RampImage ramp;
        DWORD changes = 0;
        // Measuring the loaded line checks that the held cursor reads the value of the pixel it
        // reports.
        ASSERT_EQ(QERR_OK, back.Recalculate(&ramp.image, changes));
        AnaValue v{};
        ASSERT_TRUE(back.GetValue(VM_LINE_CURSOR, v, &ramp.image));
        EXPECT_DOUBLE_EQ(ramp.ValueAt(back.GetCursorPoint()), v.value);
    }
    // A record shorter than its fields is refused.
    const Bytes shortRecord = Replaced(stored, Framed(PolyRecord(ANA_POLYLINE, 0, 1, 1, 2)),
                                      Framed(PolyRecord(ANA_POLYLINE, 0, 1, 1, 2, 32)));
    CAnaLine refused(nullptr, kBounds, ANA_POLYLINE, false);
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, anatest::Load(refused, shortRecord));
}

TEST(AnaLine, ImageItemCarriesTheCursorBothWays)
{
    auto line = MakeLine(kCorner);
    line->SetCursorIndex(13);
    line->SetShowMarkers(true, false);
    CImageAnaItem item;
    // With false, the line writes itself into the item: type, cursor flag and index, the three
    // vertices, and the marker choice. SetShowMarkers' first argument is the one that shows the
    // maximum.
    ASSERT_EQ(1, line->ExchangeImageItem(&item, false));
    EXPECT_EQ(ANA_POLYLINE, item.nType);
    EXPECT_EQ(1, item.bCursor);
    EXPECT_EQ(13, item.nCursorIndex);
    ASSERT_EQ(3u, item.points.size());
    EXPECT_EQ(1, item.bShowMax);

    CAnaLine back(nullptr, kBounds, ANA_POLYLINE, false);
    // With true, the item is read back into a fresh line.
    ASSERT_EQ(1, back.ExchangeImageItem(&item, true));
    EXPECT_EQ(13, back.GetCursorIndex());
    EXPECT_EQ(3u, Vertices(back).size());
    EXPECT_FALSE(back.IsCreating());
    EXPECT_TRUE(back.ShowMaxMarker());
    // An item without a cursor switches the tool's off.
    item.bCursor = 0;
    ASSERT_EQ(1, back.ExchangeImageItem(&item, true));
    EXPECT_FALSE(back.HasCursor());
    // A null item returns 0.
    EXPECT_EQ(0, back.ExchangeImageItem(nullptr, true));
}

TEST(AnaLine, LegacyRecordSwitchesTheCursorOnAtItsIndex)
{
    anashapestest::LegacyFields f;
    f.points = {{1, 1}, {8, 1}, {8, 6}};
    const auto bytes = anashapestest::LegacyBytes(f);  // cursor flag 1, index 5
    CAnaLegacyRecord rec;
    ASSERT_EQ(QERR_OK, CAnaLegacyRecord::Parse(bytes, rec));
    CAnaLine line(nullptr, kBounds, ANA_POLYLINE, false);
    // The legacy line runs from (1, 1) to (8, 1) first, so index 5 is (6, 1).
    ASSERT_EQ(QERR_OK, line.ApplySettings(&rec));
    EXPECT_EQ(3u, Vertices(line).size());
    EXPECT_TRUE(line.HasCursor());
    EXPECT_EQ(5, line.GetCursorIndex());
    EXPECT_TRUE(Same(POINT{6, 1}, line.GetCursorPoint()));
    EXPECT_EQ(0x00FF00u, line.GetColor());
    // A null record is refused with QERR_ARCHIVE_FORMAT.
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, line.ApplySettings(nullptr));
    // Version 0 changes nothing.
    f.version = 0;
    CAnaLegacyRecord none;
    ASSERT_EQ(QERR_OK, CAnaLegacyRecord::Parse(anashapestest::LegacyBytes(f), none));
    CAnaLine untouched(nullptr, kBounds, ANA_POLYLINE, false);
    ASSERT_EQ(QERR_OK, untouched.ApplySettings(&none));
    EXPECT_FALSE(untouched.HasCursor());
    EXPECT_TRUE(Vertices(untouched).empty());
}

TEST(AnaLine, CopyKeepsEveryVertexAndTheCursorsPixel)
{
    const RECT big{0, 0, 100, 100};
    auto source = MakeLine({{0, 0}, {30, 0}, {30, 30}}, ANA_POLYLINE, big);
    source->SetCursorIndex(40);  // side 2, position 10: (30, 10)
    source->SetShowMarkers(false, true);
    // A copy taken in the middle of a move (as a Ctrl-drag makes it) takes the moved place.
    ASSERT_EQ(9, source->HitTest(POINT{5, 0}));
    source->Track(POINT{5, 0}, nullptr);
    source->Track(POINT{7, 1}, nullptr);
    ASSERT_TRUE(Same(POINT{32, 11}, source->GetCursorPoint()));
    CAnaLine copy(nullptr, big, ANA_POLYLINE, false);
    // CopyFrom takes the moved positions, so the copy runs from (2, 1) to (32, 31). The copy is
    // not itself tracking, and it keeps index 40 and the minimum marker.
    copy.CopyFrom(*source);
    const std::vector<POINT> v = Vertices(copy);
    ASSERT_EQ(3u, v.size());
    EXPECT_TRUE(Same(POINT{2, 1}, v[0]));
    EXPECT_TRUE(Same(POINT{32, 31}, v[2]));
    EXPECT_FALSE(copy.IsTracking());
    EXPECT_EQ(40, copy.GetCursorIndex());
    EXPECT_TRUE(Same(POINT{32, 11}, copy.GetCursorPoint()));
    EXPECT_TRUE(copy.ShowMinMarker());
}
