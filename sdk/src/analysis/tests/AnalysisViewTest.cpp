// What the viewer's window shows of the measurements beyond their drawing: the value tip
// that follows the mouse, and the shape size the open image asks for.
#include <gtest/gtest.h>

#include <limits>

#include "AnalysisTestSupport.h"
#include "image/IRImage.h"
#include "win/commctrl.h"
#include "win/dialog.h"
#include "win/window.h"

namespace {

using anatest::Session;

constexpr UINT kTrackingFlags = TTF_SUBCLASS | TTF_TRACK | TTF_TRANSPARENT;

win::ui::TooltipState StateOf(HWND tip)
{
    win::ui::TooltipState state;
    EXPECT_TRUE(win::ui::GetTooltipState(tip, state));
    return state;
}

LONG FirstOfType(Session& s, LONG type)
{
    for (const LONG id : s.Ids())
        if (s.Tool(id)->GetType() == type) return id;
    return 0;
}

}  // namespace

TEST(AnalysisView, TheValueTipFollowsTheMouseOverMeasurements)
{
    Session s;
    const HWND viewer = CreateWindowExW(0, WC_STATICW, u"", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, viewer);
    ASSERT_HR(S_OK, s.gui()->WindowCreated(reinterpret_cast<LONG_PTR>(viewer)));
    const auto tip = reinterpret_cast<HWND>(s.ana().GetTooltipWindow());
    ASSERT_TRUE(IsWindow(tip));
    EXPECT_EQ(viewer, GetWindow(tip, GW_OWNER));
    // One tool, the viewer itself, centred on it.
    EXPECT_EQ((std::vector<UINT>{TTF_IDISHWND | TTF_CENTERTIP}), StateOf(tip).flags);

    s.SetTool(TOOL_AREA);
    s.Drag(20, 20, 60, 50);
    s.SetTool(TOOL_MARKER);
    s.Drag(100, 30, 140, 30);
    const LONG box = FirstOfType(s, ANA_BOX);
    const LONG marker = FirstOfType(s, ANA_MARKER);
    ASSERT_NE(0, box);
    ASSERT_NE(0, marker);

    struct Step {
        const char* name;
        POINT at;       // image pixel under the mouse
        POINT cursor;   // the cursor on the screen
        bool shown;
    };
    const Step steps[] = {
        {"over the box", {40, 35}, {300, 200}, true},
        {"over nothing", {100, 100}, {300, 200}, false},
        {"over the box again, elsewhere on the screen", {40, 35}, {50, 20}, true},
        {"a marker has no value", {120, 30}, {50, 20}, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        SetCursorPos(step.cursor.x, step.cursor.y);
        s.Move(step.at.x, step.at.y);
        const win::ui::TooltipState state = StateOf(tip);
        EXPECT_EQ(step.shown, state.active);
        EXPECT_EQ(step.shown, s.ana().IsTooltipShown());
        if (!step.shown) continue;
        EXPECT_TRUE(state.tracking);
        EXPECT_EQ((std::vector<UINT>{kTrackingFlags}), state.flags);
        // 40 pixels left of and 35 above the cursor.
        EXPECT_EQ(step.cursor.x - 40, state.position.x);
        EXPECT_EQ(step.cursor.y - 35, state.position.y);
        const std::vector<std::u16string> texts = win::ui::ToolTexts(tip);
        ASSERT_EQ(1u, texts.size());
        EXPECT_EQ(s.Tool(box)->GetTooltipText(s.ana().GetCurrentImage()), texts[0]);
        EXPECT_EQ(u"Ar1:", texts[0].substr(0, 4));
    }

    // Leaving the view hides it; the viewer's window going takes it along.
    s.Move(40, 35);
    EXPECT_TRUE(StateOf(tip).active);
    s.ana().GetElement()->OnMouseLeave();
    EXPECT_FALSE(StateOf(tip).active);
    ASSERT_HR(S_OK, s.gui()->WindowDestroyed(reinterpret_cast<LONG_PTR>(viewer)));
    EXPECT_FALSE(IsWindow(tip));
    EXPECT_EQ(0, s.ana().GetTooltipWindow());
    // Without a window the text is still kept for the host.
    s.Move(40, 35);
    EXPECT_TRUE(s.ana().IsTooltipShown());
    DestroyWindow(viewer);
}

TEST(AnalysisView, ShapesTakeTheSizeTheImageAsksFor)
{
    Session s;
    s.SetTool(TOOL_SPOT);
    s.Down(30, 30);
    s.Up(30, 30);
    const LONG spot = FirstOfType(s, ANA_SPOT);
    ASSERT_NE(0, spot);
    CAnaShape* shape = s.Tool(spot)->GetShape();
    const LONG initial = shape->GetSize();

    struct Step {
        const char* name;
        LONG n;
        LONG expected;
    };
    const Step steps[] = {
        {"no setting keeps the shape's own", 0, initial},
        {"three", 3, 5},
        {"one", 1, 1},
        {"back to none", 0, 1},
        {"negative", -2, 1},
        {"largest", std::numeric_limits<LONG>::max(), std::numeric_limits<LONG>::max()},
        {"three again", 3, 5},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        s.ana().GetCurrentImage()->SetShapeSize(step.n);
        DWORD events = 0;
        s.ana().OnHint(UPD_LOADED, events, 0, 0);
        EXPECT_EQ(step.expected, shape->GetSize());
    }
    // The same setting again is not handed out again.
    shape->SetSize(9);
    DWORD events = 0;
    s.ana().OnHint(UPD_LOADED, events, 0, 0);
    EXPECT_EQ(9, shape->GetSize());
    // A spot placed now gets it too.
    s.SetTool(TOOL_SPOT);
    s.Down(60, 60);
    s.Up(60, 60);
    bool placed = false;
    for (const LONG id : s.Ids()) {
        if (id == spot || s.Tool(id)->GetType() != ANA_SPOT) continue;
        EXPECT_EQ(5, s.Tool(id)->GetShape()->GetSize());
        placed = true;
    }
    EXPECT_TRUE(placed);
}
