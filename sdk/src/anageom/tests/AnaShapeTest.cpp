// The shape geometry: handles and hit tests on boxes, the cursor codes, moving with the mouse
// (held at the borders, following back only past the grab point, the eight regions outside
// the image), arrow keys, resizing by every handle with and without kept aspect, the minimum
// size, the swap of handles when a corner is dragged past another, image turns and mirrors,
// rescaling to new bounds without leaving them, segment clipping, the stored records and
// what a drawing records.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../../../tests/SdkTestSupport.h"
#include "QelError.h"
#include "anageom/AnaShape.h"
#include "qeldc/QelDC.h"
#include "testing/support.h"
#include "win/gdi.h"

using sdktest::ArchiveBuilder;
using sdktest::Bytes;

namespace {

const RECT kImage{0, 0, 320, 240};

std::string Str(POINT p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
std::string Str(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// The committed points as text, "x,y x,y".
std::string Committed(const CAnaShape& s)
{
    std::string out;
    for (const POINT& p : s.GetCommitted()) out += (out.empty() ? "" : " ") + Str(p);
    return out;
}
std::string Tracked(const CAnaShape& s)
{
    std::string out;
    for (const POINT& p : s.GetTracking()) out += (out.empty() ? "" : " ") + Str(p);
    return out;
}

// A box with the given corners on a 320 x 240 image.
void MakeBox(CAnaShape& s, LONG x1, LONG y1, LONG x2, LONG y2, const RECT& bounds = kImage)
{
    s.SetBounds(bounds);
    ASSERT_EQ(s.SetPoints({POINT{x1, y1}, POINT{x2, y2}}), 1);
}

TEST(AnaShape, StartsWithItsDefaults)
{
    CAnaShape s;
    EXPECT_EQ(s.GetSize(), 4);
    EXPECT_EQ(s.GetColor(), 0xFFFF00u);
    EXPECT_EQ(s.GetTrackColor(), 0xFFFF00u);
    EXPECT_TRUE(s.IsVisible());
    EXPECT_FALSE(s.IsSelected());
    EXPECT_TRUE(s.GetCommitted().empty());
    EXPECT_FALSE(s.IsTracking());
    s.SetColor(0x0000FF);
    EXPECT_EQ(s.GetColor(), 0x0000FFu);
    EXPECT_EQ(s.GetTrackColor(), 0x0000FFu);
}

TEST(AnaShape, HandleRectanglesSurroundCornersAndSideMiddles)
{
    CAnaShape s;
    MakeBox(s, 100, 100, 140, 130);
    const char* expected[8] = {"96,96,104,104",   "136,96,144,104",  "136,126,144,134", "96,126,104,134",
                               "116,96,124,104",  "136,111,144,119", "116,126,124,134", "96,111,104,119"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Str(s.GetHandleRect(i)), expected[i]) << "handle " << i;

    // Nine pixels apart is not more than the handle size: no middle handles.
    MakeBox(s, 10, 10, 19, 19);
    for (int i = 4; i < 8; ++i) EXPECT_EQ(Str(s.GetHandleRect(i)), "0,0,0,0") << "handle " << i;
    // Ten apart on x only: top and bottom middles, no side middles.
    MakeBox(s, 10, 10, 20, 19);
    EXPECT_EQ(Str(s.GetHandleRect(HANDLE_TOP)), "11,6,19,14");
    EXPECT_EQ(Str(s.GetHandleRect(HANDLE_RIGHT)), "0,0,0,0");
}

TEST(AnaShape, HitTestGivesHandleBodyOrNothing)
{
    struct Case {
        POINT pt;
        LONG hit;
    };
    CAnaShape s;
    MakeBox(s, 100, 100, 140, 130);
    const Case cases[] = {
        {{100, 100}, 0}, {{140, 100}, 1}, {{140, 130}, 2}, {{100, 130}, 3}, {{120, 100}, 4},
        {{140, 115}, 5}, {{120, 130}, 6}, {{100, 115}, 7}, {{120, 115}, 8}, {{105, 125}, 8},
        // Handle rectangles reach 4 pixels before the point and 3 after it.
        {{96, 96}, 0},   {{95, 96}, -1},  {{143, 133}, 2}, {{144, 133}, -1},
        // Ten pixels out passes the margin but hits nothing; eleven is rejected at once.
        {{90, 115}, -1}, {{89, 115}, -1}, {{120, 141}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(s.HitTest(c.pt), c.hit) << Str(c.pt);

    // A 9 x 9 box has no middle handle: the middle of its top side is body or corner.
    MakeBox(s, 10, 10, 19, 19);
    EXPECT_EQ(s.HitTest(POINT{14, 10}), 8);
    EXPECT_EQ(s.HitTest(POINT{13, 10}), 0);
    EXPECT_EQ(s.HitTest(POINT{15, 10}), 1);

    s.SetVisible(false);
    EXPECT_EQ(s.HitTest(POINT{14, 14}), -1);
    CAnaShape empty;
    empty.SetBounds(kImage);
    empty.AddPoint(POINT{5, 5}, FALSE);
    EXPECT_EQ(empty.HitTest(POINT{5, 5}), -1);
}

TEST(AnaShape, CursorCodesFollowTheHit)
{
    CAnaShape s;
    const LONG codes[][2] = {{0, 7}, {2, 7}, {1, 8}, {3, 8}, {4, 10}, {6, 10}, {5, 9}, {7, 9},
                             {8, 11}, {9, 11}, {-1, 0}, {10, 0}};
    for (const auto& c : codes) EXPECT_EQ(s.GetCursor(c[0]), c[1]) << c[0];
    s.SetVisible(false);
    EXPECT_EQ(s.GetCursor(8), 0);
}

TEST(AnaShape, HitRectWantsBothCornersInside)
{
    CAnaShape s;
    MakeBox(s, 100, 100, 140, 130);
    EXPECT_EQ(s.HitRect(RECT{100, 100, 141, 131}), 8);
    EXPECT_EQ(s.HitRect(RECT{100, 100, 140, 131}), -1);  // right edge excluded
    EXPECT_EQ(s.HitRect(RECT{101, 100, 200, 200}), -1);
    s.SetVisible(false);
    EXPECT_EQ(s.HitRect(RECT{0, 0, 320, 240}), -1);
    CAnaShape empty;
    EXPECT_EQ(empty.HitRect(RECT{-10, -10, 10, 10}), -1);
}

TEST(AnaShape, PointsAreClampedIntoTheImage)
{
    CAnaShape s;
    s.SetBounds(kImage);
    EXPECT_EQ(s.AddPoint(POINT{-5, 400}, FALSE), 1);
    EXPECT_EQ(s.AddPoint(POINT{320, 240}, TRUE), 1);
    EXPECT_EQ(Committed(s), "0,239");
    EXPECT_EQ(Tracked(s), "319,239");

    EXPECT_EQ(s.SetPoints({POINT{1, 1}}), 0);
    EXPECT_EQ(Committed(s), "0,239");
    EXPECT_EQ(s.SetPoints({POINT{-1, -1}, POINT{1000, 5}, POINT{7, 7}}), 1);
    EXPECT_EQ(Committed(s), "0,0 319,5");
    EXPECT_FALSE(s.IsTracking());

    // SetRect takes the corners as given and starts a rubber band with them.
    EXPECT_EQ(s.SetRect(RECT{-3, -4, 400, 300}), 1);
    EXPECT_EQ(Committed(s), "-3,-4 400,300");
    EXPECT_EQ(Tracked(s), "-3,-4 400,300");
    EXPECT_EQ(Str(s.GetRect()), "-3,-4,400,300");
}

TEST(AnaShape, GetPointsAndGetRectPreferTheRubberBand)
{
    CAnaShape s;
    std::vector<POINT> list;
    s.GetPoints(list);
    EXPECT_TRUE(list.empty());
    MakeBox(s, 50, 60, 10, 20);  // stored, not ordered
    s.GetPoints(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(Str(list[0]), "50,60");
    EXPECT_EQ(Str(s.GetRect()), "50,60,10,20");
    s.AddPoint(POINT{1, 2}, TRUE);
    s.AddPoint(POINT{3, 4}, TRUE);
    s.GetPoints(list);
    EXPECT_EQ(Str(list[1]), "3,4");
    EXPECT_EQ(Str(s.GetRect()), "1,2,3,4");
}

// ----- moving with the mouse

// Grabs the box at `grab` and moves the mouse along `path`; the tracking rectangle after it.
std::string Drag(CAnaShape& s, POINT grab, const std::vector<POINT>& path)
{
    EXPECT_FALSE(s.Track(grab));  // starts the rubber band, nothing moves yet
    for (const POINT& p : path) s.Track(p);
    return Str(s.GetRect());
}

TEST(AnaShape, TrackFollowsTheMouseAndHoldsAtTheBorders)
{
    struct Case {
        POINT to;
        const char* rect;
    };
    const Case cases[] = {
        {{130, 125}, "110,110,150,140"},  // inside: the plain offset
        {{10, 125}, "100,110,140,140"},   // x would leave: held, y follows
        {{130, 235}, "110,100,150,130"},  // y would leave: held
        {{-5, -5}, "0,0,40,30"},          // above-left
        {{130, -5}, "110,0,150,30"},      // above
        {{310, -5}, "279,0,319,30"},      // above, x limited to the image
        {{400, -5}, "279,0,319,30"},      // above-right
        {{400, 120}, "279,105,319,135"},  // right
        {{400, 300}, "279,209,319,239"},  // below-right
        {{110, 300}, "90,209,130,239"},   // below
        {{-5, 300}, "0,209,40,239"},      // below-left
        {{-5, 110}, "0,95,40,125"},       // left
    };
    for (const Case& c : cases) {
        CAnaShape s;
        MakeBox(s, 100, 100, 140, 130);
        EXPECT_EQ(Drag(s, POINT{120, 115}, {c.to}), c.rect) << "to " << Str(c.to);
        // The committed box moves only when the drag ends.
        EXPECT_EQ(Committed(s), "100,100 140,130");
        s.EndTrack();
        EXPECT_EQ(Str(s.GetRect()), c.rect);
        EXPECT_FALSE(s.IsTracking());
    }
}

TEST(AnaShape, AfterTheBorderStopsItTheBoxFollowsBackOnlyPastTheGrabPoint)
{
    CAnaShape s;
    MakeBox(s, 20, 100, 60, 130);
    EXPECT_FALSE(s.Track(POINT{40, 115}));
    EXPECT_TRUE(s.Track(POINT{25, 115}));
    EXPECT_EQ(Str(s.GetRect()), "5,100,45,130");
    EXPECT_FALSE(s.Track(POINT{15, 115}));  // would leave on the left: held
    EXPECT_EQ(Str(s.GetRect()), "5,100,45,130");
    EXPECT_FALSE(s.Track(POINT{22, 115}));  // back right, not yet past the grab point (25)
    EXPECT_FALSE(s.Track(POINT{25, 115}));
    EXPECT_EQ(Str(s.GetRect()), "5,100,45,130");
    EXPECT_TRUE(s.Track(POINT{29, 115}));  // past it: follows again
    EXPECT_EQ(Str(s.GetRect()), "9,100,49,130");
    EXPECT_EQ(Str(s.GetAnchor()), "29,115");
}

TEST(AnaShape, TrackWithAGivenRectangleKeepsTheShapeInside)
{
    // Two shapes move together; the union given by the caller may lie elsewhere, the
    // shape's own points still stop at the border.
    CAnaShape s;
    MakeBox(s, 5, 100, 45, 130);
    const RECT together{100, 100, 140, 130};
    EXPECT_FALSE(s.Track(POINT{120, 115}, &together));
    EXPECT_TRUE(s.Track(POINT{110, 115}, &together));
    EXPECT_EQ(Str(s.GetRect()), "0,100,40,130");
}

TEST(AnaShape, CancelTrackDropsTheRubberBand)
{
    CAnaShape s;
    MakeBox(s, 100, 100, 140, 130);
    Drag(s, POINT{120, 115}, {POINT{130, 130}});
    EXPECT_EQ(s.CancelTrack(), 0);
    EXPECT_FALSE(s.IsTracking());
    EXPECT_EQ(Committed(s), "100,100 140,130");
    EXPECT_EQ(Str(s.GetLastMouse()), "0,0");
    EXPECT_EQ(s.Clear(), 0);
    EXPECT_TRUE(s.GetCommitted().empty());
    EXPECT_FALSE(s.Track(POINT{1, 1}));  // nothing to move
}

TEST(AnaShape, ArrowKeysMoveOneStepUpToTheBorder)
{
    struct Case {
        RECT box;
        UINT key;
        bool moved;
        const char* after;
    };
    const Case cases[] = {
        {{10, 10, 20, 20}, 37, true, "9,10 19,20"},    {{0, 10, 20, 20}, 37, false, "0,10 20,20"},
        {{10, 10, 20, 20}, 38, true, "10,9 20,19"},    {{10, 0, 20, 20}, 38, false, "10,0 20,20"},
        {{10, 10, 20, 20}, 39, true, "11,10 21,20"},   {{10, 10, 319, 20}, 39, false, "10,10 319,20"},
        {{10, 10, 20, 20}, 40, true, "10,11 20,21"},   {{10, 10, 20, 239}, 40, false, "10,10 20,239"},
        {{10, 10, 20, 20}, 65, false, "10,10 20,20"},
    };
    for (const Case& c : cases) {
        CAnaShape s;
        MakeBox(s, c.box.left, c.box.top, c.box.right, c.box.bottom);
        EXPECT_EQ(s.MoveByKey(c.key), c.moved) << Str(c.box) << " key " << c.key;
        EXPECT_EQ(Committed(s), c.after) << Str(c.box) << " key " << c.key;
    }
    // A shape that was set outside is brought back to the border by the next step.
    CAnaShape s;
    s.SetBounds(kImage);
    s.SetRect(RECT{-5, 10, 5, 20});
    s.EndTrack();
    EXPECT_TRUE(s.MoveByKey(37));
    EXPECT_EQ(Committed(s), "0,10 10,20");
}

// ----- resizing

struct ResizeResult {
    LONG result;
    LONG handle;
    std::string rect;
};

ResizeResult ResizeTo(CAnaShape& s, LONG handle, POINT to, BOOL keepAspect = FALSE)
{
    // The first call starts the rubber band at the grab point.
    const POINT grab = s.GetCommitted().empty() ? to : POINT{to.x + 1000, to.y + 1000};
    LONG h = handle;
    EXPECT_EQ(s.Resize(grab, h, keepAspect), 0);
    const LONG r = s.Resize(to, h, keepAspect);
    return ResizeResult{r, h, Str(s.GetRect())};
}

TEST(AnaShape, ResizeMovesTheSidesOfTheHandle)
{
    struct Case {
        LONG handle;
        POINT to;
        LONG newHandle;
        const char* rect;
    };
    const Case cases[] = {
        {0, {90, 95}, 0, "90,95,140,130"},     {1, {150, 95}, 1, "100,95,150,130"},
        {2, {150, 135}, 2, "100,100,150,135"}, {3, {90, 135}, 3, "90,100,140,135"},
        {4, {0, 95}, 4, "100,95,140,130"},     {5, {150, 0}, 5, "100,100,150,130"},
        {6, {0, 135}, 6, "100,100,140,135"},   {7, {90, 0}, 7, "90,100,140,130"},
        // Outside the image the mouse is clamped to it first.
        {2, {500, 500}, 2, "100,100,319,239"}, {0, {-9, -9}, 0, "0,0,140,130"},
        // Past the opposite side: the rectangle is ordered and the handle renamed.
        {5, {90, 0}, 7, "90,100,100,130"},     {4, {0, 140}, 6, "100,130,140,140"},
        {2, {90, 90}, 0, "90,90,100,100"},     {1, {90, 140}, 3, "90,130,100,140"},
        {0, {150, 90}, 1, "140,90,150,130"},   {3, {110, 90}, 0, "110,90,140,100"},
    };
    for (const Case& c : cases) {
        CAnaShape s;
        MakeBox(s, 100, 100, 140, 130);
        const ResizeResult r = ResizeTo(s, c.handle, c.to);
        EXPECT_EQ(r.result, 1) << "handle " << c.handle << " to " << Str(c.to);
        EXPECT_EQ(r.handle, c.newHandle) << "handle " << c.handle << " to " << Str(c.to);
        EXPECT_EQ(r.rect, c.rect) << "handle " << c.handle << " to " << Str(c.to);
    }
}

TEST(AnaShape, ResizeRefusesLessThanTheMinimumSize)
{
    CAnaShape s;
    MakeBox(s, 100, 100, 140, 130);
    // Three pixels wide is refused (the call still reports a computed rectangle) ...
    ResizeResult r = ResizeTo(s, HANDLE_RIGHT, POINT{103, 0});
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.rect, "100,100,140,130");
    // ... four is taken.
    LONG h = HANDLE_RIGHT;
    EXPECT_EQ(s.Resize(POINT{104, 0}, h, FALSE), 1);
    EXPECT_EQ(Str(s.GetRect()), "100,100,104,130");
    // The same mouse point again computes nothing.
    EXPECT_EQ(s.Resize(POINT{104, 0}, h, FALSE), 0);
}

TEST(AnaShape, DraggingHandleTwoPastHandleZeroContinuesAsHandleZero)
{
    CAnaShape s;
    MakeBox(s, 10, 10, 50, 50);
    LONG h = HANDLE_BOTTOMRIGHT;
    EXPECT_EQ(s.Resize(POINT{50, 50}, h, FALSE), 0);
    EXPECT_EQ(s.Resize(POINT{5, 4}, h, FALSE), 1);
    EXPECT_EQ(h, HANDLE_TOPLEFT);
    EXPECT_EQ(Str(s.GetRect()), "5,4,10,10");
    EXPECT_EQ(s.Resize(POINT{2, 1}, h, FALSE), 1);
    EXPECT_EQ(h, HANDLE_TOPLEFT);
    EXPECT_EQ(Str(s.GetRect()), "2,1,10,10");
    s.EndTrack();
    EXPECT_EQ(Committed(s), "2,1 10,10");
}

TEST(AnaShape, ResizeWithoutPointsStartsAtTheMouse)
{
    CAnaShape s;
    s.SetBounds(kImage);
    LONG h = HANDLE_BOTTOMRIGHT;
    EXPECT_EQ(s.Resize(POINT{-20, 30}, h, FALSE), 0);
    EXPECT_EQ(Tracked(s), "0,30 0,30");
    EXPECT_EQ(s.Resize(POINT{40, 60}, h, FALSE), 1);
    EXPECT_EQ(Str(s.GetRect()), "0,30,40,60");
}

TEST(AnaShape, ResizeKeepingTheAspect)
{
    struct Case {
        RECT box;
        LONG handle;
        POINT to;
        LONG result;
        LONG newHandle;
        const char* rect;
    };
    const Case cases[] = {
        // Wider than high (r = 2): x follows the mouse, y is derived.
        {{100, 100, 140, 120}, 2, {160, 200}, 1, 2, "100,100,160,130"},
        // 219 / 2 = 109.5 rounds to 110.
        {{100, 100, 140, 120}, 2, {319, 239}, 1, 2, "100,100,319,210"},
        // The mouse on the other side of the fixed corner: the corner goes there too.
        {{100, 100, 140, 120}, 2, {60, 50}, 1, 0, "60,80,100,100"},
        // Higher than wide (r = 0.5): y follows, x is derived.
        {{100, 100, 120, 140}, 2, {200, 160}, 1, 2, "100,100,130,160"},
        {{100, 100, 120, 140}, 0, {0, 20}, 1, 0, "60,20,120,140"},
        {{100, 100, 120, 140}, 1, {200, 20}, 1, 1, "100,20,160,140"},
        {{100, 100, 120, 140}, 3, {0, 200}, 1, 3, "70,100,120,200"},
        // The derived corner would leave the image: nothing changes.
        {{0, 200, 40, 220}, 2, {319, 239}, 0, 2, "0,200,40,220"},
        // Middle handles do nothing in this mode.
        {{100, 100, 140, 120}, 5, {200, 110}, 0, 5, "100,100,140,120"},
        {{100, 100, 140, 120}, 4, {120, 50}, 0, 4, "100,100,140,120"},
        // A box stored the other way round has the same aspect.
        {{140, 120, 100, 100}, 0, {160, 200}, 1, 2, "100,100,160,130"},
    };
    for (const Case& c : cases) {
        CAnaShape s;
        MakeBox(s, c.box.left, c.box.top, c.box.right, c.box.bottom);
        const ResizeResult r = ResizeTo(s, c.handle, c.to, TRUE);
        const std::string what = Str(c.box) + " handle " + std::to_string(c.handle) + " to " + Str(c.to);
        EXPECT_EQ(r.result, c.result) << what;
        EXPECT_EQ(r.handle, c.newHandle) << what;
        EXPECT_EQ(r.rect, c.rect) << what;
    }
}

TEST(AnaShape, AspectRatioOfTwoPoints)
{
    CAnaShape s;
    EXPECT_DOUBLE_EQ(s.AspectRatio(POINT{0, 0}, POINT{40, 20}), 2.0);
    EXPECT_DOUBLE_EQ(s.AspectRatio(POINT{0, 0}, POINT{10, 40}), 0.25);
    EXPECT_DOUBLE_EQ(s.AspectRatio(POINT{0, 5}, POINT{10, 5}), 1.0);
}

// ----- image changes

TEST(AnaShape, NewBoundsRescaleThePointsAndNeverLeaveTheImage)
{
    struct Case {
        RECT bounds;
        const char* points;
    };
    const Case cases[] = {
        {{0, 0, 640, 480}, "20,40 638,478"},
        {{0, 0, 320, 240}, "10,20 319,239"},  // the same bounds: nothing happens
        // 319 x 0.3125 = 99.69 would round to 100, one past the last column.
        {{0, 0, 100, 75}, "3,6 99,74"},
        {{0, 0, 160, 120}, "5,10 159,119"},
    };
    for (const Case& c : cases) {
        CAnaShape s;
        MakeBox(s, 10, 20, 319, 239);
        s.SetBounds(c.bounds);
        EXPECT_EQ(Committed(s), c.points) << Str(c.bounds);
        EXPECT_EQ(Str(s.GetBounds()), Str(c.bounds));
    }
}

TEST(AnaShape, TurnsAndMirrorsFollowTheImage)
{
    struct Case {
        LONG kind;
        bool known;
        const char* point;
        const char* bounds;
    };
    const Case cases[] = {
        {1, true, "239,0", "0,0,240,320"},   {-3, true, "239,0", "0,0,240,320"},
        {2, true, "319,239", "0,0,320,240"}, {-2, true, "319,239", "0,0,320,240"},
        {3, true, "0,319", "0,0,240,320"},   {-1, true, "0,319", "0,0,240,320"},
        {4, true, "319,0", "0,0,320,240"},   {5, true, "0,239", "0,0,320,240"},
        {0, false, "0,0", "0,0,320,240"},    {6, false, "0,0", "0,0,320,240"},
    };
    for (const Case& c : cases) {
        CAnaShape s;
        s.SetBounds(kImage);
        s.AddPoint(POINT{0, 0}, FALSE);
        EXPECT_EQ(s.Transform(c.kind, FALSE), c.known) << c.kind;
        EXPECT_EQ(Committed(s), c.point) << c.kind;
        EXPECT_EQ(Str(s.GetBounds()), c.bounds) << c.kind;
    }

    // Normalising puts the two corners back in order after a turn.
    CAnaShape s;
    MakeBox(s, 10, 20, 50, 60);
    EXPECT_TRUE(s.Transform(1, FALSE));
    EXPECT_EQ(Committed(s), "219,10 179,50");
    EXPECT_TRUE(s.Transform(-1, TRUE));
    EXPECT_EQ(Committed(s), "10,20 50,60");
    EXPECT_TRUE(s.Transform(4, TRUE));
    EXPECT_EQ(Committed(s), "269,20 309,60");
    EXPECT_EQ(s.HitTest(POINT{269, 20}), HANDLE_TOPLEFT);
}

// ----- clipping

TEST(AnaShape, ClipSegmentToTheImage)
{
    struct Case {
        POINT a;
        POINT b;
        LONG result;
        const char* after;
    };
    const Case cases[] = {
        {{10, 10}, {100, 200}, 1, "10,10 100,200"},     // inside: unchanged
        {{10, -5}, {100, -20}, 0, "10,-5 100,-20"},     // wholly above
        {{-10, 100}, {-1, 5}, 0, "-10,100 -1,5"},       // wholly left
        {{-10, 100}, {10, 100}, 1, "0,100 10,100"},     // across the left side
        {{310, 100}, {330, 110}, 1, "310,100 319,105"}, // across the right side
        {{100, 250}, {100, 200}, 1, "100,239 100,200"}, // across the bottom
        {{50, -10}, {70, 10}, 1, "60,0 70,10"},         // across the top
        {{-10, -10}, {20, 20}, 1, "0,0 20,20"},         // through the corner
        {{-20, -5}, {20, 35}, 1, "0,15 20,35"},         // above-left, enters on the left
        {{-10, 5}, {5, -10}, 0, "-10,5 5,-10"},         // passes outside the corner
        {{-100, 120}, {420, 120}, 1, "0,120 319,120"},  // both ends outside
    };
    CAnaShape s;
    s.SetBounds(kImage);
    for (const Case& c : cases) {
        POINT a = c.a;
        POINT b = c.b;
        EXPECT_EQ(s.ClipSegment(a, b), c.result) << Str(c.a) << " " << Str(c.b);
        EXPECT_EQ(Str(a) + " " + Str(b), c.after) << Str(c.a) << " " << Str(c.b);
    }
}

// ----- stored form

std::vector<std::string> DrawTrace(CAnaShape& s, const CViewTransform& vt, BOOL withHandles);

Bytes Save(CAnaShape& s)
{
    CComPtr<IStream> stream;
    EXPECT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    CQelArchive ar(true, "IRSDK");
    EXPECT_TRUE(ar.Attach(stream));
    s.Serialize(ar);
    ar.Finish();
    return sdktest::Uncontainer(sdktest::StreamBytes(stream));
}

LONG Load(CAnaShape& s, const Bytes& archive)
{
    const CComPtr<IStream> stream = sdktest::StreamOf(sdktest::Container(archive));
    try {
        CQelArchive ar(false, "IRSDK");
        if (!ar.Attach(stream)) return QERR_FAILED;
        s.Serialize(ar);
    } catch (const CQelArchiveError& e) {
        return e.code;
    }
    return QERR_OK;
}

TEST(AnaShapeRecords, StoresSizeColoursVisibilityAndPoints)
{
    CAnaShape s;
    MakeBox(s, 10, 20, 30, 40);
    s.SetColor(0x00FF00);
    s.SetVisible(false);
    ArchiveBuilder expected;
    expected.Begin()
        .Record(1014, 1, 0, 0, {4, 0x00FF00, 0x00FF00, 0})
        .Record(104, 1, 0, 0, {2, 10, 20, 30, 40})
        .End();
    EXPECT_BYTES(expected.bytes(), Save(s));

    CAnaShape none;
    ArchiveBuilder empty;
    empty.Begin().Record(1014, 1, 0, 0, {4, 0xFFFF00, 0xFFFF00, 1}).Record(104, 1, 0, 0, {0}).End();
    EXPECT_BYTES(empty.bytes(), Save(none));
}

TEST(AnaShapeRecords, LoadsWhatWasStored)
{
    ArchiveBuilder b;
    b.Begin()
        .Record(1014, 1, 0, 0, {6, 0x0000FF, 0x00FF00, 0})
        .Begin()
        .Record(104, 1, 0, 0, {1, 99, 99})  // a nested object is skipped whole
        .End()
        .Record(104, 1, 0, 0, {3, 1, 2, 3, 4, 5, 6})
        .End();
    CAnaShape s;
    ASSERT_EQ(Load(s, b.bytes()), QERR_OK);
    EXPECT_EQ(s.GetSize(), 6);
    EXPECT_EQ(s.GetColor(), 0x0000FFu);
    EXPECT_EQ(s.GetTrackColor(), 0x00FF00u);
    EXPECT_FALSE(s.IsVisible());
    EXPECT_EQ(Committed(s), "1,2 3,4 5,6");

    // Version 0 of the shape record is read and ignored.
    ArchiveBuilder old;
    old.Begin().Record(1014, 0, 0, 0, {9, 1, 1, 0}).Record(104, 1, 0, 0, {2, 10, 20, 30, 40}).End();
    CAnaShape t;
    ASSERT_EQ(Load(t, old.bytes()), QERR_OK);
    EXPECT_EQ(t.GetSize(), 4);
    EXPECT_TRUE(t.IsVisible());
    EXPECT_EQ(Committed(t), "10,20 30,40");
    EXPECT_EQ(t.HitTest(POINT{20, 30}), HANDLE_BODY);  // the handles follow the loaded points
}

TEST(AnaShapeRecords, RefusesRecordsShorterThanTheyAnnounce)
{
    const std::vector<ArchiveBuilder> bad = [] {
        std::vector<ArchiveBuilder> v(4);
        v[0].Begin().Record(1014, 1, 0, 0, {4, 0, 0}).End();  // 32 of 36 bytes
        v[1].Begin().Record(104, 1, 0, 0, {3, 1, 2, 3, 4}).End();  // three points, two stored
        v[2].Begin().Record(104, 1, 0, 0, {0xFFFFFFFF}).End();     // a count no record holds
        v[3].Begin().Record(104, 1, 0, 0, {}).End();               // no count
        return v;
    }();
    for (size_t i = 0; i < bad.size(); ++i) {
        CAnaShape s;
        MakeBox(s, 1, 1, 9, 9);
        EXPECT_EQ(Load(s, bad[i].bytes()), QERR_ARCHIVE_FORMAT) << i;
        EXPECT_EQ(Committed(s), "1,1 9,9") << i;
    }
}

TEST(AnaShapeRecords, PointsAtTheEndsOfTheRangeAreHandledWithoutOverflow)
{
    // A file may carry any 32-bit coordinates; every operation must cope before the points
    // are brought onto the image.
    const std::uint32_t lo = 0x80000000u;
    const std::uint32_t hi = 0x7FFFFFFFu;
    ArchiveBuilder b;
    b.Begin().Record(104, 1, 0, 0, {2, lo, lo, hi, hi}).End();
    CAnaShape s;
    s.SetBounds(kImage);
    ASSERT_EQ(Load(s, b.bytes()), QERR_OK);
    s.SetSelected(true);
    EXPECT_EQ(s.HitTest(POINT{0, 0}), HANDLE_BODY);
    EXPECT_EQ(s.HitTest(POINT{-2147483647 - 1, -2147483647 - 1}), HANDLE_TOPLEFT);
    DrawTrace(s, CViewTransform(0, 10, 0, -10), TRUE);
    POINT a{-2147483647 - 1, 5};
    POINT c{2147483647, 7};
    EXPECT_EQ(s.ClipSegment(a, c), 1);
    EXPECT_EQ(Str(a) + " " + Str(c), "0,6 319,6");
    s.MoveByKey(37);
    s.Track(POINT{5, 5});
    s.Track(POINT{400, -100});
    s.EndTrack();
    LONG h = HANDLE_BOTTOMRIGHT;
    s.Resize(POINT{1, 1}, h, TRUE);
    s.Resize(POINT{2, 2}, h, TRUE);
    s.CancelTrack();
    EXPECT_TRUE(s.Transform(1, TRUE));
    // New bounds bring every point onto the image.
    s.SetBounds(RECT{0, 0, 100, 50});
    ASSERT_EQ(s.GetCommitted().size(), 2u);
    for (const POINT& p : s.GetCommitted()) {
        EXPECT_TRUE(p.x >= 0 && p.x <= 99 && p.y >= 0 && p.y <= 49) << Str(p);
    }
}

// ----- drawing

// The calls a drawing records, one line each.
std::vector<std::string> DrawTrace(CAnaShape& s, const CViewTransform& vt, BOOL withHandles)
{
    CQelDC dc;
    EXPECT_TRUE(dc.Attach(CreateMetaFileW(nullptr)));
    s.Draw(&dc, vt, withHandles);
    HMETAFILE mf = CloseMetaFile(dc.Detach());
    std::vector<win::MetaRecord> records;
    EXPECT_TRUE(win::GetMetaFileRecords(mf, records));
    DeleteMetaFile(mf);
    std::vector<std::string> trace;
    for (const win::MetaRecord& r : records) {
        std::string line = win::MetaFunctionName(r.function);
        for (LONG p : r.params) {
            char buf[16];
            std::snprintf(buf, sizeof buf, p > 0xFFFF ? " %lX" : " %ld", static_cast<long>(p));
            line += buf;
        }
        trace.push_back(line);
    }
    return trace;
}

TEST(AnaShapeDraw, OutlineWithASolidPenAndHandlesWhenSelected)
{
    CAnaShape s;
    MakeBox(s, 10, 20, 30, 40);
    // Ten view units per pixel, y up.
    const CViewTransform vt(5, 10, -5, -10);
    const auto plain = DrawTrace(s, vt, TRUE);
    const std::vector<std::string> expected = {
        "SelectObject 1 0 2 FFFF00", "MoveToEx 105 -205", "LineTo 305 -205", "LineTo 305 -405",
        "LineTo 105 -405",           "LineTo 105 -205",
    };
    ASSERT_GE(plain.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(plain.begin(), plain.begin() + 6), expected);
    for (const std::string& line : plain) EXPECT_EQ(line.find("PatBlt"), std::string::npos);

    s.SetSelected(true);
    const auto selected = DrawTrace(s, vt, TRUE);
    std::vector<std::string> blits;
    for (const std::string& line : selected)
        if (line.rfind("PatBlt", 0) == 0) blits.push_back(line);
    // 200 view units wide and high, more than three handles: all eight.
    const std::vector<std::string> handles = {
        "PatBlt 101 -209 9 9 550009", "PatBlt 301 -209 9 9 550009", "PatBlt 301 -409 9 9 550009",
        "PatBlt 101 -409 9 9 550009", "PatBlt 201 -209 9 9 550009", "PatBlt 201 -409 9 9 550009",
        "PatBlt 301 -309 9 9 550009", "PatBlt 101 -309 9 9 550009",
    };
    EXPECT_EQ(blits, handles);
    EXPECT_EQ(DrawTrace(s, vt, FALSE), plain);  // no handles without the flag

    // At one unit per pixel the 20-pixel box is less than three handles: corners only.
    const auto small = DrawTrace(s, CViewTransform(0, 1, 0, 1), TRUE);
    size_t n = 0;
    for (const std::string& line : small) n += line.rfind("PatBlt", 0) == 0;
    EXPECT_EQ(n, 4u);

    s.SetVisible(false);
    EXPECT_TRUE(DrawTrace(s, vt, TRUE).empty());
}

TEST(AnaShapeDraw, RubberBandWithADottedPenOnATransparentBackground)
{
    CAnaShape s;
    MakeBox(s, 10, 20, 30, 40);
    s.Track(POINT{20, 30});
    s.Track(POINT{21, 30});
    const auto trace = DrawTrace(s, CViewTransform(0, 1, 0, 1), FALSE);
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(trace[0], "SetBkMode 1");
    EXPECT_EQ(trace[1], "SelectObject 1 2 1 FFFF00");
    EXPECT_EQ(trace[2], "MoveToEx 11 20");
}

TEST(AnaShapeDraw, HandlesDrawnTwiceRestoreThePicture)
{
    HDC hdc = CreateCompatibleDC(nullptr);
    ASSERT_NE(hdc, nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(hdc, 64, 64);
    HGDIOBJ old = SelectObject(hdc, bmp);
    CQelDC dc;
    ASSERT_TRUE(dc.Attach(hdc));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) SetPixel(hdc, x, y, RGB(x * 4, y * 4, 77));
    auto pixels = [&] {
        std::vector<COLORREF> v;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) v.push_back(GetPixel(hdc, x, y));
        return v;
    };
    const auto before = pixels();
    CAnaShape s;
    MakeBox(s, 10, 10, 50, 50);
    s.SetSelected(true);
    s.DrawHandles(&dc, CViewTransform(0, 1, 0, 1));
    const auto once = pixels();
    EXPECT_NE(once, before);
    EXPECT_EQ(once[6 * 64 + 6], ~before[6 * 64 + 6] & 0xFFFFFF);  // inside handle 0
    s.DrawHandles(&dc, CViewTransform(0, 1, 0, 1));
    EXPECT_EQ(pixels(), before);
    dc.Detach();
    SelectObject(hdc, old);
    DeleteObject(bmp);
    DeleteDC(hdc);
}

}  // namespace
