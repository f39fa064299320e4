// Dragging isotherm levels on the colour strip of the scale. The strip runs from y = 0
// (the scale's maximum, 40) down to y = −200 (its minimum, 20): one unit is 0.1 degrees.
#include <gtest/gtest.h>

#include "IsoTestSupport.h"

namespace {

// Tests dragging isotherm limits on the scale's colour strip through CIsoList's mouse handlers.
// DragFixture sets the strip to x 100 … 130 and y 0 … −200 over the fixture's 20 … 40 scale, so a
// level v sits at y = (v − 40) × 10. It adds one isotherm of each plain kind at the positions
// noted beside them. A drag starts with OnButtonDown on a hit; each OnMouseMove returns the id
// whose levels changed, or −1, and OnButtonUp or CancelDrag ends the drag. Outside a drag,
// OnMouseMove only updates the cursor.
struct DragFixture : isotest::ListWithImage {
    DragFixture()
    {
        list.SetDragStrip(RECT{100, 0, 130, -200});
        above = AddIso(ISO_ABOVE);        // 39 … 40: low at y = −10
        interval = AddIso(ISO_INTERVAL);  // 29.5 … 30.5: y = −105 … −95
        below = AddIso(ISO_BELOW);        // 20 … 21: high at y = −190
    }
    const CIsotherm& Iso(LONG id) const { return *list.Find(id); }

    LONG above = 0;
    LONG interval = 0;
    LONG below = 0;
};

}  // namespace

TEST(IsoDrag, HitTestFindsLevelsAndIntervals)
{
    DragFixture t;
    struct Case {
        LONG y;
        LONG id;  // 0: none
        LONG part;
        LONG cursor;
    } cases[] = {
        {-10, t.above, ISO_PART_LOW, 10},     {-12, t.above, ISO_PART_LOW, 10},
        {-14, 0, ISO_PART_NONE, 0},           {-107, t.interval, ISO_PART_LOW, 10},
        {-93, t.interval, ISO_PART_HIGH, 10}, {-100, t.interval, ISO_PART_INTERVAL, 11},
        {-150, 0, ISO_PART_NONE, 0},          {-188, t.below, ISO_PART_HIGH, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        // Only y matters along the strip, and x 115 lies inside 100 … 130. A level is hit within 2
        // units: −12 hits the level at −10 and −14 does not. The inside of an interval hits the
        // interval itself. Cursor 10 marks a level and 11 an interval.
        const IsoDragState hit = t.list.HitTest(POINT{115, c.y});
        // A hit on nothing reports id −1.
        EXPECT_EQ(c.id == 0 ? -1 : c.id, hit.nId);
        EXPECT_EQ(c.part, hit.nPart);
        EXPECT_EQ(c.cursor, hit.nCursor);
    }
}

TEST(IsoDrag, ALowLimitDraggedPastTheHighOneBecomesTheHighOne)
{
    DragFixture t;
    ASSERT_TRUE(t.list.OnButtonDown(POINT{115, -107}));
    // The low limit jumps to the pointer's level, 32.0 at y −80, rather than moving by the
    // distance from the press. Once it passes the high limit the two swap: the old high, 30.5,
    // becomes the low, and the drag carries on as a high-limit drag.
    EXPECT_EQ(t.interval, t.list.OnMouseMove(POINT{115, -80}));  // 32.0
    EXPECT_DOUBLE_EQ(30.5, t.Iso(t.interval).GetLow());
    EXPECT_DOUBLE_EQ(32.0, t.Iso(t.interval).GetHigh());
    EXPECT_EQ(ISO_PART_HIGH, t.list.GetDragState().nPart);
    EXPECT_EQ(t.interval, t.list.OnMouseMove(POINT{115, -85}));  // the high limit follows
    EXPECT_DOUBLE_EQ(30.5, t.Iso(t.interval).GetLow());
    EXPECT_DOUBLE_EQ(31.5, t.Iso(t.interval).GetHigh());
    // OnButtonUp returns the dragged id and ends the drag. A second release has nothing to end and
    // returns −1.
    EXPECT_EQ(t.interval, t.list.OnButtonUp(POINT{115, -85}));
    EXPECT_FALSE(t.list.GetDragState().bDragging);
    EXPECT_EQ(-1, t.list.OnButtonUp(POINT{115, -85}));
}

TEST(IsoDrag, TheWholeIntervalMovesByTheDistanceDragged)
{
    DragFixture t;
    ASSERT_TRUE(t.list.OnButtonDown(POINT{115, -100}));
    // A move that does not change the position returns −1.
    EXPECT_EQ(-1, t.list.OnMouseMove(POINT{115, -100}));  // the same point: nothing
    // Both limits move by the pointer's travel since the press, here +10 units = +1.0. The change
    // in x is ignored.
    EXPECT_EQ(t.interval, t.list.OnMouseMove(POINT{116, -90}));
    EXPECT_NEAR(30.5, t.Iso(t.interval).GetLow(), 1e-9);
    EXPECT_NEAR(31.5, t.Iso(t.interval).GetHigh(), 1e-9);
    // The shift is again measured from the press point: −20 units = −2.0 applied to the original
    // 29.5 … 30.5, not to the last position.
    EXPECT_EQ(t.interval, t.list.OnMouseMove(POINT{116, -120}));
    EXPECT_NEAR(27.5, t.Iso(t.interval).GetLow(), 1e-9);
    EXPECT_NEAR(28.5, t.Iso(t.interval).GetHigh(), 1e-9);
}

TEST(IsoDrag, ReleaseKeepsTheMovedLevelOnTheScale)
{
    DragFixture t;
    ASSERT_TRUE(t.list.OnButtonDown(POINT{115, -10}));
    // During a drag a level may leave the strip: y 20 is 40 + 2 = 42.
    EXPECT_EQ(t.above, t.list.OnMouseMove(POINT{115, 20}));  // above the strip: 42
    EXPECT_DOUBLE_EQ(42.0, t.Iso(t.above).GetLow());
    // On release the level is clamped back into the scale's 20 … 40.
    EXPECT_EQ(t.above, t.list.OnButtonUp(POINT{115, 20}));
    EXPECT_DOUBLE_EQ(40.0, t.Iso(t.above).GetLow());

    ASSERT_TRUE(t.list.OnButtonDown(POINT{115, -190}));
    // y −230 is 20 − 3 = 17, which is clamped to 20 on release.
    EXPECT_EQ(t.below, t.list.OnMouseMove(POINT{115, -230}));  // 17
    EXPECT_EQ(t.below, t.list.OnButtonUp(POINT{115, -230}));
    EXPECT_DOUBLE_EQ(20.0, t.Iso(t.below).GetHigh());
}

TEST(IsoDrag, WithoutADragTheCursorFollowsTheLevels)
{
    DragFixture t;
    // A press that hits nothing, or lands beside the strip, starts no drag.
    EXPECT_FALSE(t.list.OnButtonDown(POINT{115, -150}));  // nothing there
    EXPECT_FALSE(t.list.OnButtonDown(POINT{90, -10}));    // beside the strip
    // Without a drag, OnMouseMove changes no level and returns −1. It still sets the cursor for
    // what lies under the pointer: 11 over an interval, 10 over a level, 0 off the strip.
    EXPECT_EQ(-1, t.list.OnMouseMove(POINT{115, -100}));
    EXPECT_EQ(11, t.list.GetCursor());
    EXPECT_EQ(-1, t.list.OnMouseMove(POINT{115, -10}));
    EXPECT_EQ(10, t.list.GetCursor());
    EXPECT_EQ(-1, t.list.OnMouseMove(POINT{300, -10}));
    EXPECT_EQ(0, t.list.GetCursor());
    EXPECT_DOUBLE_EQ(39.0, t.Iso(t.above).GetLow());
}

TEST(IsoDrag, CancelReportsTheDraggedIsotherm)
{
    DragFixture t;
    EXPECT_EQ(-1, t.list.CancelDrag());
    ASSERT_TRUE(t.list.OnButtonDown(POINT{115, -93}));
    EXPECT_EQ(t.interval, t.list.OnMouseMove(POINT{115, -90}));
    // CancelDrag returns the id being dragged, or −1 when there is none. It leaves the limit where
    // the drag put it: 31.0, from y −90.
    EXPECT_EQ(t.interval, t.list.CancelDrag());
    EXPECT_FALSE(t.list.GetDragState().bDragging);
    EXPECT_EQ(-1, t.list.OnMouseMove(POINT{115, -60}));
    EXPECT_DOUBLE_EQ(31.0, t.Iso(t.interval).GetHigh());
}

TEST(IsoDrag, WithoutAScaleTheStripSpansAHundred)
{
    DragFixture t;
    t.image.SetScale(nullptr);
    // 0 … 100 over 200 units: y = −10 is 95.
    CIsoList& list = t.list;
    // Delete(0) clears the list before the single isotherm is added on the fallback range.
    list.Delete(0);
    const LONG id = list.Add(ISO_ABOVE, 0, 0.0, 100.0);
    ASSERT_TRUE(list.OnButtonDown(POINT{115, -10}));
    // At 0.5 per unit, y −20 is 100 − 10 = 90.
    EXPECT_EQ(id, list.OnMouseMove(POINT{115, -20}));
    EXPECT_DOUBLE_EQ(90.0, list.Find(id)->GetLow());
}
