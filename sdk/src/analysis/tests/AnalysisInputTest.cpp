// Scripted mouse and key sessions against an SDK object with an image open.
#include <gtest/gtest.h>

#include "AnalysisTestSupport.h"
#include "anageom/ViewTransform.h"
#include "anashapes/AnaBox.h"
#include "anatools/AnaLabel.h"

namespace {

using anatest::Gesture;
using anatest::Session;

// Returns the shape's rectangle in image pixels, the same coordinates the tests pass to Drag. The
// tool must be non-null and have a shape.
RECT BoxOf(const CAnaTool* tool)
{
    const CAnaShape* shape = const_cast<CAnaTool*>(tool)->GetShape();
    return shape->GetRect();
}

// Compares all four edges one by one, in place of using == on two RECTs.
bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Returns a copy of the selection, so the tests call it again after each gesture to see the
// current state.
std::vector<CAnaTool*> Selection(Session& s) { return s.ana().GetContext().GetSelection(); }

// Press, drag and release file a box whose rectangle runs from the press point to the release
// point: {20,20,60,50}. It is the first box, so it is number 1 with the label "Ar1". After filing,
// it is selected and the draw tool falls back to the select tool.
TEST(AnalysisInput, ABoxDrawnWithTheAreaToolIsFiledNumberedSelectedAndTheSelectToolReturns)
{
    Session s;
    s.SetTool(TOOL_AREA);
    EXPECT_EQ(MOUSE_DRAWING, s.ana().GetMouseMode());
    EXPECT_EQ(1, s.Down(20, 20));
    ASSERT_NE(nullptr, s.ana().GetItemBeingDrawn());
    s.Move(60, 50, MK_LBUTTON);
    EXPECT_EQ(1, s.Up(60, 50));

    const auto ids = s.Ids();
    ASSERT_EQ(1u, ids.size());
    CAnaTool* box = s.Tool(ids[0]);
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(ANA_BOX, box->GetType());
    EXPECT_EQ(1, box->GetNumber());
    EXPECT_EQ(u"Ar1", s.Label(ids[0]));
    EXPECT_TRUE(SameRect(RECT{20, 20, 60, 50}, BoxOf(box)));
    EXPECT_EQ(std::vector<CAnaTool*>{box}, Selection(s));
    EXPECT_EQ(TOOL_SELECT, s.ana().CurrentDrawTool());
    EXPECT_EQ(MOUSE_IDLE, s.ana().GetMouseMode());
    EXPECT_EQ(nullptr, s.ana().GetItemBeingDrawn());

    // The filing hint carries "added" and "draw tool changed", for this box.
    const auto posted = s.Posted();
    // Other hints may be posted as well, so only the hint carrying UEV_ANA_ADDED is checked. Its
    // wParam is the new id and its lParam is the item type.
    bool found = false;
    for (const auto& h : posted)
        if (h.nMsg == UPD_ANALYSIS && (h.nEvents & UEV_ANA_ADDED)) {
            // Masking with both bits ignores any other event bits in the same hint.
            EXPECT_EQ(UEV_ANA_ADDED | UEV_DRAWTOOL, h.nEvents & (UEV_ANA_ADDED | UEV_DRAWTOOL));
            EXPECT_EQ(ids[0], h.wParam);
            EXPECT_EQ(ANA_BOX, h.lParam);
            found = true;
        }
    EXPECT_TRUE(found);
    // A box fires no gesture.
    EXPECT_TRUE(s.sink().gestures.empty());
}

// Boxes and spots are numbered separately, so the first spot is "Sp1" even after three boxes. Once
// box 1 is removed, the next box takes 1 and not 4.
TEST(AnalysisInput, NumbersAreTheLowestFreeOfTheirGroup)
{
    Session s;
    // The tool is set again before each drag because filing a box returns to the select tool.
    auto drawBox = [&](LONG x) {
        s.SetTool(TOOL_AREA);
        s.Drag(x, 10, x + 15, 30);
        return s.Ids();
    };
    drawBox(5);
    drawBox(40);
    drawBox(75);
    ASSERT_EQ(3u, s.Ids().size());
    // The spot has a group of its own.
    s.SetTool(TOOL_SPOT);
    s.Down(100, 100);
    s.Up(100, 100);
    LONG spotId = 0;
    for (LONG id : s.Ids())
        if (s.Tool(id)->GetType() == ANA_SPOT) spotId = id;
    // spotId stays 0 unless a spot was found among the filed items.
    ASSERT_NE(0, spotId);
    EXPECT_EQ(u"Sp1", s.Label(spotId));

    // Removing number 1 frees it for the next box.
    LONG first = 0;
    for (LONG id : s.Ids())
        if (s.Tool(id)->GetType() == ANA_BOX && s.Tool(id)->GetNumber() == 1) first = id;
    ASSERT_EQ(1, s.ana().RemoveItem(first));
    s.SetTool(TOOL_AREA);
    s.Drag(5, 60, 25, 80);
    std::vector<LONG> numbers;
    for (LONG id : s.Ids())
        if (s.Tool(id)->GetType() == ANA_BOX) numbers.push_back(s.Tool(id)->GetNumber());
    std::sort(numbers.begin(), numbers.end());
    // The numbers are sorted because Ids comes in id order, not number order.
    EXPECT_EQ((std::vector<LONG>{1, 2, 3}), numbers);
}

// The next box would propose "Ar3". "ar3" already exists and the clash check ignores case, so an X
// is appended to give "Ar3X". That clashes with "AR3x", so a second X is appended: "Ar3XX". The
// box keeps number 3.
TEST(AnalysisInput, AClashingLabelGetsXAppendedUntilItIsUnique)
{
    Session s;
    s.SetTool(TOOL_AREA);
    s.Drag(5, 5, 20, 20);
    s.SetTool(TOOL_AREA);
    s.Drag(30, 5, 45, 20);
    const auto ids = s.Ids();
    ASSERT_EQ(2u, ids.size());
    // The user renamed them to what the next box would propose, in other case.
    s.Tool(ids[0])->GetLabel()->SetLabelText(u"ar3", true);
    s.Tool(ids[1])->GetLabel()->SetLabelText(u"AR3x", true);
    s.SetTool(TOOL_AREA);
    s.Drag(55, 5, 70, 20);
    LONG third = 0;
    for (LONG id : s.Ids())
        if (id != ids[0] && id != ids[1]) third = id;
    EXPECT_EQ(u"Ar3XX", s.Label(third));
    EXPECT_EQ(3, s.Tool(third)->GetNumber());
}

// The image's bounds end one past its last pixel: a window point that falls on the right
// or bottom edge shows no tip, as anywhere else off the image.
TEST(AnalysisInput, TheFlyingSpotTipStopsAtTheImageEdge)
{
    Session s;  // 160 x 120 pixels, four window pixels to one
    s.SetTool(TOOL_FLYINGSPOT);
    // The transform is copied once, after the constructor has laid out the view, and reused for
    // every case.
    const CViewTransform view(s.sdk().CQelDib::GetViewTransform());
    // The first window point of the view that reads as image point p.
    auto windowOf = [&](POINT p) {
        // At maps an image point to a window point. The loops then nudge x and y one window pixel
        // at a time until the point maps back to exactly p on each axis. Points off the image,
        // such as 160 or -1, are extrapolated the same way.
        POINT w = s.At(p.x, p.y);
        while (view.ViewToImage(w).x > p.x) --w.x;
        while (view.ViewToImage(w).y > p.y) --w.y;
        while (view.ViewToImage(w).x < p.x) ++w.x;
        while (view.ViewToImage(w).y < p.y) ++w.y;
        return w;
    };
    struct Case {
        POINT image;
        bool shown;
    };
    // The four corner pixels lie inside the image and show a tip. Points one past the last column
    // or row, or at -1, lie outside and show none.
    const Case cases[] = {
        {{159, 119}, true}, {{0, 0}, true},      {{159, 0}, true},    {{0, 119}, true},
        {{160, 60}, false}, {{80, 120}, false}, {{160, 120}, false}, {{-1, 60}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.image.x << ", " << c.image.y << ")");
        const POINT w = windowOf(c.image);
        // This makes sure the window point really reads as the intended pixel before the tip is
        // judged.
        ASSERT_EQ(c.image.x, view.ViewToImage(w).x);
        ASSERT_EQ(c.image.y, view.ViewToImage(w).y);
        LONG handled = -1;
        // gui()->MouseMove is called directly because w is already a window point; Session::Move
        // would convert it again through At.
        ASSERT_HR(S_OK, s.gui()->MouseMove(0, w.x, w.y, &handled));
        EXPECT_EQ(c.shown, s.ana().IsTooltipShown());
        // The text the tip would carry, asked for directly as well.
        EXPECT_EQ(c.shown, !s.ana().GetValueTextAt(w).empty());
        if (c.shown) {
            EXPECT_EQ(s.ana().GetValueTextAt(w), s.ana().GetTooltipText());
        }
    }
}

// The flying spot tool stays active after each click, and each click files a spot. Escape returns
// to the select tool, posts a UEV_DRAWTOOL hint with wParam -1 and nothing else, and keeps both
// spots.
TEST(AnalysisInput, TheFlyingSpotPlacesSpotsUntilEscape)
{
    Session s;
    s.SetTool(TOOL_FLYINGSPOT);
    EXPECT_EQ(MOUSE_FLYINGSPOT, s.ana().GetMouseMode());
    // Moving shows the value under the cursor.
    s.Move(80, 60);
    EXPECT_TRUE(s.ana().IsTooltipShown());
    EXPECT_FALSE(s.ana().GetTooltipText().empty());
    EXPECT_EQ(ANACURSOR_DRAW, s.ana().GetCursorCode());
    s.Down(15, 15);
    s.Up(15, 15);
    s.Down(45, 45);
    s.Up(45, 45);
    EXPECT_EQ(2u, s.Ids().size());
    EXPECT_EQ(TOOL_FLYINGSPOT, s.ana().CurrentDrawTool());
    EXPECT_EQ(MOUSE_FLYINGSPOT, s.ana().GetMouseMode());

    EXPECT_EQ(1, s.Key(VK_ESCAPE));
    EXPECT_EQ(TOOL_SELECT, s.ana().CurrentDrawTool());
    EXPECT_EQ(MOUSE_IDLE, s.ana().GetMouseMode());
    const auto posted = s.Posted();
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(UPD_ANALYSIS, posted.back().nMsg);
    // The event mask must be exactly UEV_DRAWTOOL, with no added or removed bit.
    EXPECT_EQ(static_cast<DWORD>(UEV_DRAWTOOL), posted.back().nEvents);
    EXPECT_EQ(-1, posted.back().wParam);
    EXPECT_EQ(2u, s.Ids().size());
}

// RDown returns 0 over an empty place and 1 over a measurement. With a single selection, the
// gesture carries the id and the type. With several selected, it carries -1 and 0.
TEST(AnalysisInput, RightButtonOpensTheMenuThatFitsTheSelection)
{
    Session s;
    s.SetTool(TOOL_AREA);
    s.Drag(10, 10, 40, 40);
    s.SetTool(TOOL_AREA);
    s.Drag(70, 10, 100, 40);
    const auto ids = s.Ids();
    ASSERT_EQ(2u, ids.size());

    // Over an empty place: the selection goes and the viewer menu opens.
    EXPECT_EQ(0, s.RDown(140, 100));
    EXPECT_TRUE(Selection(s).empty());
    ASSERT_EQ(1u, s.sink().gestures.size());
    EXPECT_EQ((Gesture{4, 0, 0}), s.sink().gestures.back());

    // Over a measurement: it is selected and its menu opens.
    EXPECT_EQ(1, s.RDown(25, 25));
    ASSERT_EQ(1u, Selection(s).size());
    const LONG id = static_cast<LONG>(Selection(s).front()->GetItemId());
    EXPECT_EQ((Gesture{0, id, ANA_BOX}), s.sink().gestures.back());

    // Two selected with another tool active: the menu of several.
    s.Down(85, 25, MK_LBUTTON | MK_SHIFT);
    s.Up(85, 25, MK_SHIFT);
    ASSERT_EQ(2u, Selection(s).size());
    // Changing the tool does not clear the selection, so both boxes stay selected for the right
    // click.
    s.SetTool(TOOL_SPOT);
    EXPECT_EQ(1, s.RDown(140, 100));
    EXPECT_EQ((Gesture{0, -1, 0}), s.sink().gestures.back());
}

// The move offset is (50,25), so the copy is {10+50, 10+25, 40+50, 40+25} = {60,35,90,65}. The
// original stays at {10,10,40,40}. The copy takes the next free number, 2, and the label "Ar2".
TEST(AnalysisInput, CtrlAtTheEndOfAMoveLeavesTheOriginalAndFilesANumberedCopy)
{
    Session s;
    s.SetTool(TOOL_AREA);
    s.Drag(10, 10, 40, 40);
    const LONG original = s.Ids().front();
    // A body point is pressed rather than a handle, so the press starts a move and not a resize.
    const POINT p = s.Body(original);
    s.Down(p.x, p.y);
    s.Move(p.x + 50, p.y + 25, MK_LBUTTON | MK_CONTROL);
    s.Up(p.x + 50, p.y + 25, MK_CONTROL);

    const auto ids = s.Ids();
    ASSERT_EQ(2u, ids.size());
    EXPECT_TRUE(SameRect(RECT{10, 10, 40, 40}, BoxOf(s.Tool(original))));
    const LONG copy = ids[0] == original ? ids[1] : ids[0];
    EXPECT_TRUE(SameRect(RECT{60, 35, 90, 65}, BoxOf(s.Tool(copy))));
    EXPECT_EQ(2, s.Tool(copy)->GetNumber());
    EXPECT_EQ(u"Ar2", s.Label(copy));
}

// A drag of (20,10) turns {10,10,40,40} into {30,20,60,50}. The box stays selected, so VK_RIGHT
// then shifts both x edges by one: {31,20,61,50}.
TEST(AnalysisInput, APlainMoveTakesTheBoxAlongAndRecomputesIt)
{
    Session s;
    s.SetTool(TOOL_AREA);
    s.Drag(10, 10, 40, 40);
    const LONG id = s.Ids().front();
    const POINT p = s.Body(id);
    s.Down(p.x, p.y);
    EXPECT_EQ(MOUSE_MOVE, s.ana().GetMouseMode());
    s.Move(p.x + 20, p.y + 10, MK_LBUTTON);
    s.Up(p.x + 20, p.y + 10);
    EXPECT_TRUE(SameRect(RECT{30, 20, 60, 50}, BoxOf(s.Tool(id))));
    EXPECT_EQ(MOUSE_IDLE, s.ana().GetMouseMode());
    // Arrow keys move the selection one pixel.
    EXPECT_EQ(1, s.Key(VK_RIGHT));
    EXPECT_TRUE(SameRect(RECT{31, 20, 61, 50}, BoxOf(s.Tool(id))));
}

// A zoom click with no drag still yields a view of nonzero width and height. It posts an image
// hint with UEV_ZOOM, sets the zoomed cursor and returns to the select tool.
TEST(AnalysisInput, AZoomRectangleWithoutWidthOrHeightIsWidenedByOnePixel)
{
    Session s;
    s.SetTool(TOOL_ZOOM);
    s.Down(50, 40);
    s.Up(50, 40);
    const CZoomRect& zoom = s.sdk().Gui().GetZoom();
    EXPECT_TRUE(zoom.IsZoomActive());
    const RECT v = zoom.GetView();
    EXPECT_GT(v.right, v.left);
    EXPECT_GT(v.bottom, v.top);
    EXPECT_EQ(ANACURSOR_ZOOMED, s.ana().GetCursorCode());
    const auto posted = s.Posted();
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(UPD_IMAGE, posted.back().nMsg);
    EXPECT_TRUE(posted.back().nEvents & UEV_ZOOM);
    EXPECT_EQ(TOOL_SELECT, s.ana().CurrentDrawTool());
}

// Disabling selection clears the current selection. Left-button events and keys, including Tab and
// key 65, then return 0 and select nothing. The right button still fires the empty-place gesture
// even over the box.
TEST(AnalysisInput, WhileSelectionIsDisabledOnlyTheRightButtonStillWorks)
{
    Session s;
    s.SetTool(TOOL_AREA);
    s.Drag(10, 10, 40, 40);
    s.ana().SetDisableSelect(1);
    EXPECT_TRUE(Selection(s).empty());
    EXPECT_EQ(0, s.Down(25, 25));
    EXPECT_EQ(0, s.Up(25, 25));
    EXPECT_EQ(0, s.Key(VK_TAB));
    EXPECT_EQ(0, s.Key(65));
    EXPECT_TRUE(Selection(s).empty());
    s.RDown(25, 25);
    EXPECT_EQ((Gesture{4, 0, 0}), s.sink().gestures.back());
}

// The outer box is number 1 and the inner box is number 2. The point (65,55) lies inside both, yet
// only the inner box is selected.
TEST(AnalysisInput, TheInnerOfTwoNestedAreasIsHitAndAHandleWinsOverABody)
{
    Session s;
    s.SetTool(TOOL_AREA);
    s.Drag(10, 10, 140, 100);
    s.SetTool(TOOL_AREA);
    s.Drag(50, 40, 80, 70);
    const auto ids = s.Ids();
    LONG outer = 0, inner = 0;
    // The ternary picks which variable receives the id.
    for (LONG id : ids) (s.Tool(id)->GetNumber() == 1 ? outer : inner) = id;
    s.Down(65, 55);
    s.Up(65, 55);
    ASSERT_EQ(1u, Selection(s).size());
    EXPECT_EQ(s.Tool(inner), Selection(s).front());

    // A third box whose body covers the outer box's top-left corner: the corner handle
    // is still the outer box's.
    s.SetTool(TOOL_AREA);
    // The third box's body covers (10,10), but the press there hits the outer box's top-left
    // handle and starts a resize.
    s.Drag(0, 0, 30, 30);
    s.Down(10, 10);
    EXPECT_EQ(MOUSE_RESIZE, s.ana().GetMouseMode());
    ASSERT_EQ(1u, Selection(s).size());
    EXPECT_EQ(s.Tool(outer), Selection(s).front());
    EXPECT_EQ(HANDLE_TOPLEFT, s.ana().GetHitCode());
    s.Up(10, 10);
}

// DblClk returns 0 in both cases. Over the box, the gesture carries its id and type; over an empty
// place, it carries zeros.
TEST(AnalysisInput, DoubleClicksAskForTheSettingsOrForAnImage)
{
    Session s;
    s.SetTool(TOOL_AREA);
    s.Drag(10, 10, 40, 40);
    const LONG id = s.Ids().front();
    EXPECT_EQ(0, s.DblClk(25, 25));
    EXPECT_EQ((Gesture{1, id, ANA_BOX}), s.sink().gestures.back());
    EXPECT_EQ(0, s.DblClk(125, 100));
    EXPECT_EQ((Gesture{5, 0, 0}), s.sink().gestures.back());
}

// Key 65 selects six shapes: the three boxes and their three labels. Tab picks the lowest id.
// Delete removes that item, clears the selection and posts UEV_ANA_REMOVED with its id in wParam.
TEST(AnalysisInput, KeysSelectCycleAndDelete)
{
    Session s;
    for (LONG x : {10, 60, 110}) {
        s.SetTool(TOOL_AREA);
        s.Drag(x, 10, x + 25, 35);
    }
    const auto ids = s.Ids();
    ASSERT_EQ(3u, ids.size());
    // Every visible shape (labels too) is selected by the letter.
    EXPECT_EQ(1, s.Key(65));
    EXPECT_EQ(6u, Selection(s).size());
    s.Down(125, 100);
    s.Up(125, 100);
    EXPECT_TRUE(Selection(s).empty());
    // Tab walks the visible shapes in id order.
    EXPECT_EQ(1, s.Key(VK_TAB));
    ASSERT_EQ(1u, Selection(s).size());
    EXPECT_EQ(s.Tool(ids[0]), Selection(s).front());

    EXPECT_EQ(1, s.Key(VK_DELETE));
    EXPECT_EQ((std::vector<LONG>{ids[1], ids[2]}), s.Ids());
    EXPECT_TRUE(Selection(s).empty());
    // The removal was announced for that id.
    bool removed = false;
    for (const auto& h : s.Posted())
        if (h.wParam == ids[0] && (h.nEvents & UEV_ANA_REMOVED)) removed = true;
    EXPECT_TRUE(removed);
}

// The area tool shows the draw cursor. After filing, the select tool shows the move cursor over
// the body, and the same code also reaches the sink. An empty place shows the normal cursor and
// hides the tip.
TEST(AnalysisInput, CursorCodesFollowWhatIsUnderTheMouse)
{
    Session s;
    s.SetTool(TOOL_AREA);
    EXPECT_EQ(ANACURSOR_DRAW, s.ana().GetCursorCode());
    s.Drag(20, 20, 100, 80);
    s.Move(60, 50);
    EXPECT_EQ(ANACURSOR_MOVE, s.ana().GetCursorCode());  // the body
    EXPECT_EQ(ANACURSOR_MOVE, s.sink().cursors.back());
    s.Move(140, 105);
    EXPECT_EQ(ANACURSOR_NORMAL, s.ana().GetCursorCode());
    EXPECT_FALSE(s.ana().IsTooltipShown());
    // The tooltip names the box and its value.
    s.Move(60, 50);
    EXPECT_TRUE(s.ana().IsTooltipShown());
    EXPECT_EQ(u"Ar1:", s.ana().GetTooltipText().substr(0, 4));
}

// A right press during drawing is handled and discards the unfinished box. A new press followed by
// Escape discards that one too, so nothing is ever filed.
TEST(AnalysisInput, RightClickOrEscapeWhileDrawingDiscardsTheMeasurement)
{
    Session s;
    s.SetTool(TOOL_AREA);
    s.Down(10, 10);
    s.Move(30, 30, MK_LBUTTON);
    EXPECT_EQ(1, s.RDown(30, 30));
    EXPECT_EQ(nullptr, s.ana().GetItemBeingDrawn());
    s.Down(10, 10);
    EXPECT_EQ(1, s.Key(VK_ESCAPE));
    EXPECT_EQ(nullptr, s.ana().GetItemBeingDrawn());
    EXPECT_TRUE(s.Ids().empty());
}

}  // namespace
