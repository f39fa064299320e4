// The resize tracker: handle geometry and mask, hit testing, cursors, the minimum size, and
// the modal drag driven by scripted gestures (accepted, cancelled, inert middle).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tracker/ResizeTracker.h"
#include "win/dialog.h"
#include "win/registry.h"

#include "testing/support.h"
#include "testing/uitest.h"
#include "testing/vtable.h"

namespace {

using qeltest::Slot;

// Handles inside the rectangle and an inert middle, with no line or hatching bits, so Draw paints
// only the handles and Track ignores presses in the middle.
constexpr UINT kControlStyle = CResizeTracker::resizeInside | CResizeTracker::inertMiddle;  // 72
// 100 by 70 pixels. With 4-pixel handles the side handles are centred: the top one starts at x =
// 10 + (100 - 4) / 2 = 58, the right one at y = 10 + (70 - 4) / 2 = 43.
constexpr RECT kRect{10, 10, 110, 80};

// Every test starts from an empty profile, and so from the default handle size.
class ResizeTrackerTest : public ::testing::Test {
protected:
    // SetUp runs after the registry member is constructed, so this read sees that member's profile
    // and undoes any handle size an earlier test set with QelTrackerSetHandleSize. TearDown reads
    // again before the member is destroyed.
    void SetUp() override { QelTrackerReadHandleSize(); }
    void TearDown() override { QelTrackerReadHandleSize(); }
    qeltest::ScopedRegistry registry;
};

// The tests expect GetHandleMask, AdjustRect, DrawTrackerRect, OnChangedRect and GetHandleSize in
// consecutive slots, in the header's order. Field addresses are taken relative to the object's
// start and only their order is compared, so padding or size changes between fields do not fail
// the test; reordering the declarations does.
TEST_F(ResizeTrackerTest, VirtualOperationsAndFieldsStandInTheirOrder)
{
    constexpr std::ptrdiff_t first = 2;  // after the destructor's two slots
    EXPECT_EQ(first + 0, Slot(&CResizeTracker::GetHandleMask));
    EXPECT_EQ(first + 1, Slot(&CResizeTracker::AdjustRect));
    EXPECT_EQ(first + 2, Slot(&CResizeTracker::DrawTrackerRect));
    EXPECT_EQ(first + 3, Slot(&CResizeTracker::OnChangedRect));
    EXPECT_EQ(first + 4, Slot(&CResizeTracker::GetHandleSize));
    CResizeTracker t(kRect, kControlStyle);
    const char* base = reinterpret_cast<const char*>(&t);
    const auto at = [&](const void* field) { return static_cast<const char*>(field) - base; };
    EXPECT_LT(at(&t.m_nStyle), at(&t.m_rect));
    EXPECT_LT(at(&t.m_rect), at(&t.m_sizeMin));
    EXPECT_LT(at(&t.m_sizeMin), at(&t.m_nHandleSize));
    EXPECT_LT(at(&t.m_nHandleSize), at(&t.m_bTracking));
    EXPECT_LT(at(&t.m_bTracking), at(&t.m_bAllowInvert));
    EXPECT_LT(at(&t.m_bAllowInvert), at(&t.m_rectLast));
    EXPECT_LT(at(&t.m_rectLast), at(&t.m_sizeLast));
    EXPECT_LT(at(&t.m_sizeLast), at(&t.m_bErase));
    EXPECT_LT(at(&t.m_bErase), at(&t.m_bFinalErase));
}

// The constructor copies the shared size into m_nHandleSize and sets each side of the minimum to
// twice it: 4 gives 8 by 8.
TEST_F(ResizeTrackerTest, WithoutAProfileEntryHandlesAreFourPixelsAndTheMinimumTwiceThat)
{
    EXPECT_EQ(4, QelTrackerHandleSize());
    CResizeTracker t(kRect, kControlStyle);
    EXPECT_EQ(4, t.m_nHandleSize);
    EXPECT_EQ(8, t.m_sizeMin.cx);
    EXPECT_EQ(8, t.m_sizeMin.cy);
    EXPECT_FALSE(t.m_bTracking);
    EXPECT_EQ(kControlStyle, t.m_nStyle);
}

TEST_F(ResizeTrackerTest, TheProfilesBorderWidthSetsTheHandleSize)
{
    HKEY key = nullptr;
    // The value goes where the header says the profile's [windows] section is read from, under the
    // current user.
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_CURRENT_USER,
                                               u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", 0,
                                               nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const std::u16string six = u"6";
    // The byte count 4 covers the UTF-16 character and its terminating null.
    ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueExW(key, u"oleinplaceborderwidth", 0, REG_SZ,
                                              reinterpret_cast<const BYTE*>(six.c_str()), 4));
    ::RegCloseKey(key);
    // Needed because the shared size is read once per process; a new tracker alone would keep the
    // earlier value. With 6, the bottom-right handle is 110 - 6 = 104 to 110 across and 80 - 6 =
    // 74 to 80 down.
    EXPECT_EQ(6, QelTrackerReadHandleSize());
    CResizeTracker t(kRect, kControlStyle);
    EXPECT_EQ(6, t.m_nHandleSize);
    EXPECT_EQ(12, t.m_sizeMin.cx);
    RECT r{};
    t.GetHandleRect(CResizeTracker::hitBottomRight, &r);
    const RECT corner{104, 74, 110, 80};
    EXPECT_TRUE(::EqualRect(&corner, &r));
}

struct HandleCase {
    int size;
    int handle;
    RECT expected;
};

// Corners sit flush in the rectangle's corners; side handles are centred with integer halving.
// With size 6 the top handle starts at 10 + (100 - 6) / 2 = 57 and the right one at 10 + (70 - 6)
// / 2 = 42, one pixel before the 4-pixel positions.
TEST_F(ResizeTrackerTest, HandleRectanglesFollowTheTable)
{
    const HandleCase cases[] = {
        {4, 0, {10, 10, 14, 14}},  {4, 1, {106, 10, 110, 14}}, {4, 2, {106, 76, 110, 80}},
        {4, 3, {10, 76, 14, 80}},  {4, 4, {58, 10, 62, 14}},   {4, 5, {106, 43, 110, 47}},
        {4, 6, {58, 76, 62, 80}},  {4, 7, {10, 43, 14, 47}},   {6, 0, {10, 10, 16, 16}},
        {6, 1, {104, 10, 110, 16}}, {6, 2, {104, 74, 110, 80}}, {6, 4, {57, 10, 63, 16}},
        {6, 5, {104, 42, 110, 48}}, {6, 7, {10, 42, 16, 48}},
    };
    for (const HandleCase& c : cases) {
        // Set before constructing, since each tracker takes the shared size when it is built.
        QelTrackerSetHandleSize(c.size);
        CResizeTracker t(kRect, kControlStyle);
        RECT r{};
        t.GetHandleRect(c.handle, &r);
        EXPECT_TRUE(::EqualRect(&c.expected, &r))
            << "size " << c.size << " handle " << c.handle << ": " << r.left << "," << r.top << "," << r.right
            << "," << r.bottom;
    }
}

TEST_F(ResizeTrackerTest, HandlesOutsideAndALineStyleMoveTheHandlesOut)
{
    // With handles outside, the top-left handle lies just beyond the corner, and the true
    // rectangle grows by the handle size on every side: 10 - 4 = 6 and 110 + 4 = 114.
    CResizeTracker t(kRect, CResizeTracker::resizeOutside | CResizeTracker::solidLine);
    RECT r{};
    t.GetHandleRect(CResizeTracker::hitTopLeft, &r);
    const RECT topLeft{6, 6, 10, 10};
    EXPECT_TRUE(::EqualRect(&topLeft, &r));
    t.GetTrueRect(&r);
    const RECT trueRect{6, 6, 114, 84};
    EXPECT_TRUE(::EqualRect(&trueRect, &r));
}

TEST_F(ResizeTrackerTest, AnInvertedRectangleMirrorsItsHandles)
{
    // Inverted on both axes: handle 0 (the rectangle's first corner) is seen bottom-right.
    CResizeTracker t(RECT{110, 80, 10, 10}, kControlStyle);
    RECT r{};
    t.GetHandleRect(CResizeTracker::hitTopLeft, &r);
    const RECT bottomRight{106, 76, 110, 80};
    EXPECT_TRUE(::EqualRect(&bottomRight, &r));
    // Handle 5 is the side at the rectangle's right field, which holds 10 here, so it is drawn at
    // the left.
    t.GetHandleRect(CResizeTracker::hitRight, &r);
    const RECT left{10, 43, 14, 47};
    EXPECT_TRUE(::EqualRect(&left, &r));
}

TEST_F(ResizeTrackerTest, HandleSizeIsLimitedToHalfTheSmallerSideUnlessOutside)
{
    // Size 6 with a 9-pixel side: half of 9 is 4 by integer division, so 4 wins; a 3-pixel side
    // gives 1. Outside handles keep the full 6.
    QelTrackerSetHandleSize(6);
    CResizeTracker inside(RECT{0, 0, 40, 9}, kControlStyle);
    EXPECT_EQ(4, inside.GetHandleSize());
    const RECT tiny{0, 0, 3, 100};
    EXPECT_EQ(1, inside.GetHandleSize(&tiny));
    CResizeTracker outside(RECT{0, 0, 40, 9}, CResizeTracker::resizeOutside);
    EXPECT_EQ(6, outside.GetHandleSize());
}

struct MaskCase {
    int size;
    LONG width;
    LONG height;
    UINT mask;
};

// Mask bits 0 to 3 are the corners, 4 top, 5 right, 6 bottom, 7 left. The width decides the top
// and bottom handles: with size 4, 3 x 4 + 4 = 16, so a 16-wide rectangle drops bits 4 and 6 (0xFF
// to 0xAF) and a 16-high one drops 5 and 7 (0x5F). The -17 by -17 case shows the sides' lengths
// count regardless of sign.
TEST_F(ResizeTrackerTest, NarrowRectanglesShowOnlyTheCorners)
{
    // Side handles need a side longer than 3 x handle size + 4 pixels.
    const MaskCase cases[] = {
        {4, 16, 100, 0xAF}, {4, 17, 100, 0xFF}, {4, 100, 16, 0x5F}, {4, 16, 16, 0x0F},
        {6, 22, 100, 0xAF}, {6, 23, 100, 0xFF}, {6, 100, 22, 0x5F}, {4, -17, -17, 0xFF},
    };
    for (const MaskCase& c : cases) {
        QelTrackerSetHandleSize(c.size);
        CResizeTracker t(RECT{0, 0, c.width, c.height}, kControlStyle);
        EXPECT_EQ(c.mask, t.GetHandleMask()) << c.size << " " << c.width << "x" << c.height;
    }
}

struct HitCase {
    UINT style;
    POINT point;
    int handles;
    int hit;
};

// Handles include their left and top edges and exclude their right and bottom ones, like the
// rectangle: (10, 44) is on the left handle but (110, 45) and (60, 80) hit nothing. (109, 30) lies
// inside the rectangle between handles and so is the middle, which HitTest reports even when the
// middle is inert. With style 0, HitTestHandles still finds the corner, yet HitTest answers
// middle. The hatched case (8, 40) lies 2 pixels outside the rectangle, in the 3-pixel border,
// which also counts as middle.
TEST_F(ResizeTrackerTest, HitTestsFindHandlesMiddleAndNothing)
{
    const UINT hatched = CResizeTracker::hatchedBorder | CResizeTracker::resizeInside;
    const HitCase cases[] = {
        {kControlStyle, {11, 11}, 0, 0},   {kControlStyle, {108, 11}, 1, 1}, {kControlStyle, {108, 78}, 2, 2},
        {kControlStyle, {11, 78}, 3, 3},   {kControlStyle, {60, 12}, 4, 4},  {kControlStyle, {108, 45}, 5, 5},
        {kControlStyle, {60, 79}, 6, 6},   {kControlStyle, {10, 44}, 7, 7},  {kControlStyle, {60, 45}, 8, 8},
        {kControlStyle, {109, 30}, 8, 8},  {kControlStyle, {5, 5}, -1, -1},  {kControlStyle, {110, 45}, -1, -1},
        {kControlStyle, {60, 80}, -1, -1}, {0, {11, 11}, 0, 8},             {hatched, {8, 40}, 8, 8},
        {CResizeTracker::resizeOutside | CResizeTracker::solidLine, {7, 7}, 0, 0},
        {CResizeTracker::resizeOutside | CResizeTracker::solidLine, {60, 8}, 4, 4},
    };
    for (const HitCase& c : cases) {
        CResizeTracker t(kRect, c.style);
        EXPECT_EQ(c.handles, t.HitTestHandles(c.point)) << c.style << " at " << c.point.x << "," << c.point.y;
        EXPECT_EQ(c.hit, t.HitTest(c.point)) << c.style << " at " << c.point.x << "," << c.point.y;
    }
}

// A window of the tracked control, top-level at the screen's origin, recording what the
// tracker sends it.
struct Recorder {
    // Static, because the window procedure has no instance; SetUp clears the vectors, since they
    // outlive each test.
    static inline std::vector<UINT> messages;
    static inline CResizeTracker* tracker = nullptr;
    static inline std::vector<RECT> rectsSeen;
    static inline std::vector<BOOL> trackingSeen;
    static LRESULT CALLBACK Proc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if (msg == WM_TRACKER_RESIZED) {
            messages.push_back(msg);
            if (tracker) {
                // Read while the message is handled, so the test sees the rectangle and tracking
                // flag as they stand inside Track when the resize is sent.
                rectsSeen.push_back(tracker->m_rect);
                trackingSeen.push_back(tracker->m_bTracking);
            }
            return 0;
        }
        return ::DefWindowProcW(hWnd, msg, wParam, lParam);
    }
};

class TrackerWindowTest : public ResizeTrackerTest {
protected:
    void SetUp() override
    {
        // The base SetUp comes first, so the handle size is reset before any tracker is made.
        ResizeTrackerTest::SetUp();
        WNDCLASSW wc{};
        wc.lpfnWndProc = &Recorder::Proc;
        wc.lpszClassName = u"QelTrackerTestWindow";
        ::RegisterClassW(&wc);
        // The cursor positions and scripted gestures below use the same numbers as client points
        // of this window, which relies on it sitting at the origin.
        hwnd = ::CreateWindowExW(0, u"QelTrackerTestWindow", u"", WS_VISIBLE, 0, 0, 200, 150, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(nullptr, hwnd);
        Recorder::messages.clear();
        Recorder::rectsSeen.clear();
        Recorder::trackingSeen.clear();
        Recorder::tracker = nullptr;
    }
    void TearDown() override
    {
        ::DestroyWindow(hwnd);
        ::UnregisterClassW(u"QelTrackerTestWindow", nullptr);
        // Trackers are locals of each test; clearing the pointer keeps a later message from
        // reading one that has gone.
        Recorder::tracker = nullptr;
        ResizeTrackerTest::TearDown();
    }
    HWND hwnd = nullptr;
};

// LoadCursorW with no instance returns the shared system cursor, so its handle can be compared
// with GetCursor.
HCURSOR Cursor(LPCWSTR id) { return ::LoadCursorW(nullptr, id); }

struct CursorCase {
    RECT rect;
    UINT style;
    POINT at;
    LPCWSTR cursor;  // null: no cursor set
};

TEST_F(TrackerWindowTest, SetCursorShowsTheCursorOfWhatLiesUnderThePointer)
{
    // Corners on the diagonal from top-left to bottom-right show IDC_SIZENWSE, the other corners
    // IDC_SIZENESW, top and bottom IDC_SIZENS, left and right IDC_SIZEWE.
    const CursorCase cases[] = {
        {kRect, kControlStyle, {11, 11}, IDC_SIZENWSE},
        {kRect, kControlStyle, {108, 11}, IDC_SIZENESW},
        {kRect, kControlStyle, {60, 12}, IDC_SIZENS},
        {kRect, kControlStyle, {108, 45}, IDC_SIZEWE},
        // The inert middle shows the arrow; an ordinary middle the move cursor.
        {kRect, kControlStyle, {60, 45}, IDC_ARROW},
        {kRect, CResizeTracker::resizeInside, {60, 45}, IDC_SIZEALL},
        // Inverted in x: the handle seen top-left is handle 1, shown with its mirror's cursor.
        {RECT{110, 10, 10, 80}, kControlStyle, {11, 11}, IDC_SIZENWSE},
        {kRect, kControlStyle, {150, 120}, nullptr},
    };
    for (const CursorCase& c : cases) {
        CResizeTracker t(c.rect, c.style);
        ::SetCursor(nullptr);
        ::SetCursorPos(c.at.x, c.at.y);
        // The cursor is cleared before each case, so a cursor left by an earlier case cannot pass
        // for one set here; where nothing is hit it must stay null.
        EXPECT_EQ(c.cursor != nullptr, t.SetCursor(hwnd, 1) != FALSE) << c.at.x << "," << c.at.y;
        EXPECT_EQ(c.cursor ? Cursor(c.cursor) : nullptr, ::GetCursor()) << c.at.x << "," << c.at.y;
    }
    // Only in the client area.
    CResizeTracker t(kRect, kControlStyle);
    ::SetCursor(nullptr);
    ::SetCursorPos(11, 11);
    // Hit-test code 2 is outside the client area, so nothing is set even over a handle.
    EXPECT_FALSE(t.SetCursor(hwnd, 2));
    EXPECT_EQ(nullptr, ::GetCursor());
}

TEST_F(TrackerWindowTest, DraggingACornerGivesTheNewRectangleAndSendsTheResize)
{
    // The script supplies the input Track's modal loop reads; the click both moves the pointer to
    // (150, 120) and releases the button.
    qeltest::StrictScript script;
    script.popup([](win::ui::Popup& p) {
        p.move({120, 90});
        p.click({150, 120});
    });
    CResizeTracker t(kRect, kControlStyle);
    Recorder::tracker = &t;
    // Pressed 2 pixels inside the bottom-right corner: the corner keeps that offset.
    EXPECT_TRUE(t.Track(hwnd, POINT{108, 78}, FALSE, nullptr));
    // Pressed 2 pixels before the corner (110, 80), released at (150, 120): the corner goes to 150
    // + 2 and 120 + 2, while the opposite corner stays.
    const RECT expected{10, 10, 152, 122};
    EXPECT_TRUE(::EqualRect(&expected, &t.m_rect));
    // Sent, not posted: handled before Track came back, after the tracking ended.
    ASSERT_EQ(1u, Recorder::messages.size());
    EXPECT_TRUE(::EqualRect(&expected, &Recorder::rectsSeen[0]));
    EXPECT_FALSE(Recorder::trackingSeen[0]);
    EXPECT_EQ(nullptr, ::GetCapture());
    EXPECT_FALSE(t.m_bTracking);
    // Pumping afterwards finds no further resize message queued.
    win::ui::PumpMessages();
    EXPECT_EQ(1u, Recorder::messages.size());
}

TEST_F(TrackerWindowTest, DraggingASideHandleChangesOnlyItsEdge)
{
    qeltest::StrictScript script;
    script.popup([](win::ui::Popup& p) { p.click({140, 20}); });
    CResizeTracker t(kRect, kControlStyle);
    EXPECT_TRUE(t.Track(hwnd, POINT{108, 45}, FALSE, nullptr));
    // Only the right edge follows the pointer, with the same 2-pixel offset: 140 + 2 = 142; the
    // release's y of 20 is ignored.
    const RECT expected{10, 10, 142, 80};
    EXPECT_TRUE(::EqualRect(&expected, &t.m_rect));
}

TEST_F(TrackerWindowTest, ACornerDraggedPastTheOppositeOneStopsAtTheMinimumSize)
{
    qeltest::StrictScript script;
    script.popup([](win::ui::Popup& p) { p.click({0, 0}); });
    CResizeTracker t(kRect, kControlStyle);
    EXPECT_TRUE(t.Track(hwnd, POINT{108, 78}, FALSE, nullptr));
    // Without inverting, the corner is pushed back to left and top plus the 8-pixel minimum.
    const RECT expected{10, 10, 18, 18};  // 2 x handle size
    EXPECT_TRUE(::EqualRect(&expected, &t.m_rect));
}

TEST_F(TrackerWindowTest, WithInvertingAllowedTheMinimumHoldsInTheDraggedDirection)
{
    qeltest::StrictScript script;
    script.popup([](win::ui::Popup& p) { p.click({5, 5}); });
    CResizeTracker t(kRect, kControlStyle);
    EXPECT_TRUE(t.Track(hwnd, POINT{108, 78}, TRUE, nullptr));
    // The pointer plus its offset gives 7, past the left edge at 10, so the rectangle inverts and
    // is held 8 pixels the other way: 10 - 8 = 2 on both axes.
    const RECT expected{10, 10, 2, 2};
    EXPECT_TRUE(::EqualRect(&expected, &t.m_rect));
}

TEST_F(TrackerWindowTest, EscapeOrTheRightButtonRestoresTheRectangleWithoutAResize)
{
    for (const bool escape : {true, false}) {
        qeltest::StrictScript script;
        script.popup([escape](win::ui::Popup& p) {
            p.move({150, 120});
            if (escape) {
                p.key(VK_ESCAPE);
            } else {
                p.rightClick({150, 120});
            }
        });
        CResizeTracker t(kRect, kControlStyle);
        // A cancelled drag returns false, puts the rectangle back, releases the capture and sends
        // nothing, even after queued messages are pumped.
        EXPECT_FALSE(t.Track(hwnd, POINT{108, 78}, FALSE, nullptr)) << escape;
        EXPECT_TRUE(::EqualRect(&kRect, &t.m_rect)) << escape;
        EXPECT_TRUE(Recorder::messages.empty()) << escape;
        EXPECT_EQ(nullptr, ::GetCapture());
        win::ui::PumpMessages();
        EXPECT_TRUE(Recorder::messages.empty()) << escape;
    }
}

TEST_F(TrackerWindowTest, TheInertMiddleStartsNoDrag)
{
    qeltest::StrictScript script;  // no gestures: a capture loop would fail the test
    CResizeTracker t(kRect, kControlStyle);
    // Neither the inert middle nor a point off the tracker starts a drag; both return false at
    // once.
    EXPECT_FALSE(t.Track(hwnd, POINT{60, 45}, FALSE, nullptr));
    EXPECT_FALSE(t.Track(hwnd, POINT{150, 120}, FALSE, nullptr));
    EXPECT_EQ(nullptr, ::GetCapture());
    EXPECT_TRUE(Recorder::messages.empty());
}

TEST_F(TrackerWindowTest, AnOrdinaryMiddleMovesTheRectangleKeepingItsSize)
{
    qeltest::StrictScript script;
    script.popup([](win::ui::Popup& p) { p.click({80, 60}); });
    CResizeTracker t(kRect, CResizeTracker::resizeInside);
    EXPECT_TRUE(t.Track(hwnd, POINT{60, 45}, FALSE, nullptr));
    // A move keeps the 100 by 70 size: the pointer went from (60, 45) to (80, 60), so every edge
    // shifts by 20 and 15.
    const RECT expected{30, 25, 130, 95};
    EXPECT_TRUE(::EqualRect(&expected, &t.m_rect));
    EXPECT_EQ(1u, Recorder::messages.size());
}

TEST_F(TrackerWindowTest, AClickWithoutMovingChangesNothingAndSendsNothing)
{
    qeltest::StrictScript script;
    script.popup([](win::ui::Popup& p) { p.click({108, 78}); });
    CResizeTracker t(kRect, kControlStyle);
    // Press and release at the same point leave the rectangle as it was, so Track reports no
    // change and no resize is sent.
    EXPECT_FALSE(t.Track(hwnd, POINT{108, 78}, FALSE, nullptr));
    EXPECT_TRUE(::EqualRect(&kRect, &t.m_rect));
    EXPECT_TRUE(Recorder::messages.empty());
}

TEST_F(TrackerWindowTest, NoDragWhileAnotherWindowHoldsTheCaptureNorForADeadWindow)
{
    qeltest::StrictScript script;
    ::SetCapture(hwnd);
    CResizeTracker t(kRect, kControlStyle);
    // With the capture already set when Track is called, no drag starts.
    EXPECT_FALSE(t.Track(hwnd, POINT{108, 78}, FALSE, nullptr));
    ::ReleaseCapture();
    HWND dead = ::CreateWindowExW(0, u"QelTrackerTestWindow", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                  nullptr);
    ::DestroyWindow(dead);
    // A destroyed window also gives false, and the rectangle stays as before.
    EXPECT_FALSE(t.Track(dead, POINT{108, 78}, FALSE, nullptr));
    EXPECT_TRUE(::EqualRect(&kRect, &t.m_rect));
}

TEST_F(TrackerWindowTest, SixPixelHandlesDragFromTheirEdge)
{
    QelTrackerSetHandleSize(6);
    qeltest::StrictScript script;
    script.popup([](win::ui::Popup& p) { p.click({0, 0}); });
    CResizeTracker t(kRect, kControlStyle);
    // 5 pixels inside the corner is on a 6-pixel handle, not on a 4-pixel one.
    EXPECT_EQ(CResizeTracker::hitBottomRight, t.HitTestHandles(POINT{105, 75}));
    // Released at (0, 0), the corner clamps to the 12 by 12 minimum from the 6-pixel handles: 10 +
    // 12 = 22.
    EXPECT_TRUE(t.Track(hwnd, POINT{105, 75}, FALSE, nullptr));
    const RECT expected{10, 10, 22, 22};  // minimum 12 x 12
    EXPECT_TRUE(::EqualRect(&expected, &t.m_rect));
}

TEST_F(TrackerWindowTest, TheDragFrameShowsDuringTheDragAndIsGoneAfterIt)
{
    HDC dc = ::GetDC(hwnd);
    const COLORREF before = ::GetPixel(dc, 60, 10);
    const COLORREF beforeNext = ::GetPixel(dc, 61, 10);
    qeltest::StrictScript script;
    bool shown = false;
    // The first step moves the corner to 130, 100 (128 + 2, 98 + 2), so the frame is on screen by
    // the second step.
    script.popup([](win::ui::Popup& p) { p.move({128, 98}); });
    script.popup([&](win::ui::Popup& p) {
        // The frame of (10, 10, 130, 100) runs along y = 10.
        shown = ::GetPixel(dc, 60, 10) != before || ::GetPixel(dc, 61, 10) != beforeNext;
        p.click({128, 98});
    });
    CResizeTracker t(kRect, kControlStyle);
    EXPECT_TRUE(t.Track(hwnd, POINT{108, 78}, FALSE, nullptr));
    EXPECT_TRUE(shown);
    // After the release the frame has been erased, so the pixels read before the drag are back.
    EXPECT_EQ(before, ::GetPixel(dc, 60, 10));
    EXPECT_EQ(beforeNext, ::GetPixel(dc, 61, 10));
    ::ReleaseDC(hwnd, dc);
}

TEST_F(TrackerWindowTest, ALostCaptureEndsTheDragWhereItStandsWithoutLeavingItsFrame)
{
    HDC dc = ::GetDC(hwnd);
    std::vector<COLORREF> before;
    for (int x = 40; x < 48; ++x) before.push_back(::GetPixel(dc, x, 10));
    qeltest::StrictScript script;
    script.popup([](win::ui::Popup& p) { p.move({128, 98}); });
    script.popup([this](win::ui::Popup&) {
        // Another window takes the mouse.
        ::ReleaseCapture();
        ::PostMessageW(hwnd, WM_NULL, 0, 0);
    });
    CResizeTracker t(kRect, kControlStyle);
    EXPECT_TRUE(t.Track(hwnd, POINT{108, 78}, FALSE, nullptr));
    // The drag ends at the last position seen, 2 pixels past (128, 98), and counts as a change:
    // one resize is sent.
    const RECT expected{10, 10, 130, 100};
    EXPECT_TRUE(::EqualRect(&expected, &t.m_rect));
    EXPECT_EQ(1u, Recorder::messages.size());
    for (int x = 40; x < 48; ++x) EXPECT_EQ(before[x - 40], ::GetPixel(dc, x, 10)) << x;
    // The last size is zero once the drag ends.
    EXPECT_EQ(0, t.m_sizeLast.cx);
    ::ReleaseDC(hwnd, dc);
}

TEST_F(TrackerWindowTest, WithAClippingWindowTheFrameIsDrawnInItsCoordinates)
{
    // The control is a child at (20, 30) of its container.
    HWND child = ::CreateWindowExW(0, u"QelTrackerTestWindow", u"", WS_CHILD | WS_VISIBLE, 20, 30, 150, 110, hwnd,
                                   nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, child);
    HDC container = ::GetDC(hwnd);
    std::vector<COLORREF> before;
    // Container x 70 to 77 are control x 50 to 57, within the frame's span of 10 to 130.
    for (int x = 70; x < 78; ++x) before.push_back(::GetPixel(container, x, 40));
    bool shown = false;
    qeltest::StrictScript script;
    script.popup([](win::ui::Popup& p) { p.move({128, 98}); });
    script.popup([&](win::ui::Popup& p) {
        // The frame's top edge: y 10 in the control, 40 in the container.
        for (int x = 70; x < 78; ++x) shown = shown || ::GetPixel(container, x, 40) != before[x - 70];
        p.click({128, 98});
    });
    CResizeTracker t(kRect, kControlStyle);
    // The tracked window is the child; the container is passed as the window to clip to.
    EXPECT_TRUE(t.Track(child, POINT{108, 78}, FALSE, hwnd));
    EXPECT_TRUE(shown);
    const RECT expected{10, 10, 130, 100};
    EXPECT_TRUE(::EqualRect(&expected, &t.m_rect));
    for (int x = 70; x < 78; ++x) EXPECT_EQ(before[x - 70], ::GetPixel(container, x, 40)) << x;
    ::ReleaseDC(hwnd, container);
    ::DestroyWindow(child);
}

// A white buffer with a scaled logical mapping, as the controls' back buffers have.
class BackBuffer {
public:
    BackBuffer()
    {
        memory_ = ::CreateCompatibleDC(nullptr);
        // The bitmap is 120 by 90 device pixels, large enough for kRect and its border.
        bitmap_ = ::CreateCompatibleBitmap(memory_, 120, 90);
        old_ = ::SelectObject(memory_, bitmap_);
        const RECT all{0, 0, 120, 90};
        ::FillRect(memory_, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        dc.Attach(memory_);
        ::SetMapMode(memory_, MM_ANISOTROPIC);
        ::SetWindowExtEx(memory_, 10, 10, nullptr);
        ::SetViewportExtEx(memory_, 20, -20, nullptr);
    }
    ~BackBuffer()
    {
        // Detached first, so the DC is destroyed here by DeleteDC, after the original bitmap is
        // selected back; GDI cannot delete a bitmap still selected into a DC.
        dc.Detach();
        ::SelectObject(memory_, old_);
        ::DeleteObject(bitmap_);
        ::DeleteDC(memory_);
    }
    // Read in device pixels.
    COLORREF at(int x, int y) const
    {
        // GetPixel takes logical coordinates, so the mode is switched to MM_TEXT to read device
        // pixels, and the earlier mode is put back.
        const int mode = ::SetMapMode(memory_, MM_TEXT);
        const COLORREF c = ::GetPixel(memory_, x, y);
        ::SetMapMode(memory_, mode);
        return c;
    }
    int black() const
    {
        int n = 0;
        // Counts every pure black pixel in the buffer, so any stray drawing changes the total.
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x) n += at(x, y) == RGB(0, 0, 0) ? 1 : 0;
        return n;
    }
    CQelDC dc;

private:
    HDC memory_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

TEST_F(TrackerWindowTest, DrawPaintsTheHandlesBlackInDevicePixels)
{
    BackBuffer buffer;
    CResizeTracker t(kRect, kControlStyle);
    t.Draw(&buffer.dc);
    // The mapping comes back after drawing.
    EXPECT_EQ(MM_ANISOTROPIC, ::GetMapMode(buffer.dc.m_hDC));
    // Eight 4 by 4 handles, 16 pixels each, and nothing else: no line or hatch style is set.
    EXPECT_EQ(8 * 16, buffer.black());
    const POINT onHandles[] = {{10, 10}, {13, 13}, {109, 79}, {58, 10}, {61, 13}, {106, 43}, {10, 46}};
    for (POINT p : onHandles) EXPECT_EQ(RGB(0, 0, 0), buffer.at(p.x, p.y)) << p.x << "," << p.y;
    // One pixel past the top-left handle's corner is left white, as is the middle.
    EXPECT_EQ(RGB(255, 255, 255), buffer.at(14, 14));
    EXPECT_EQ(RGB(255, 255, 255), buffer.at(60, 45));
}

TEST_F(TrackerWindowTest, DrawHatchesTheBorderWithTheInvertedPattern)
{
    BackBuffer buffer;
    CResizeTracker t(kRect, CResizeTracker::hatchedBorder);
    t.Draw(&buffer.dc);
    // The border is 3 pixels (handle size - 1) around the rectangle: rows 7 to 9 above it.
    // The inverted hatch turns the pattern's set bits black: diagonal lines 4 pixels apart.
    for (int x = 7; x < 113; ++x) {
        // The expected columns depend on the absolute x, so the pattern is aligned to the buffer's
        // origin, not to the rectangle.
        EXPECT_EQ(x % 4 == 0 ? RGB(0, 0, 0) : RGB(255, 255, 255), buffer.at(x, 7)) << x;  // row 0x8888
        EXPECT_EQ(x % 4 == 3 ? RGB(0, 0, 0) : RGB(255, 255, 255), buffer.at(x, 8)) << x;  // row 0x1111
    }
    // Without hatchInside the inside stays white, and row 6 lies just outside the 3-pixel border.
    EXPECT_EQ(RGB(255, 255, 255), buffer.at(10, 10));
    EXPECT_EQ(RGB(255, 255, 255), buffer.at(60, 40));
    EXPECT_EQ(RGB(255, 255, 255), buffer.at(60, 6));
}

TEST_F(TrackerWindowTest, DrawPutsTheLineOnePixelOutsideTheRectangle)
{
    BackBuffer buffer;
    CResizeTracker t(kRect, CResizeTracker::solidLine);
    t.Draw(&buffer.dc);
    // The line runs around x 9 to 110 and y 9 to 80: the top and bottom rows have 102 pixels each
    // and the side columns 70 each between them, 344 in all.
    EXPECT_EQ(2 * 102 + 2 * 70, buffer.black());
    EXPECT_EQ(RGB(0, 0, 0), buffer.at(9, 9));
    EXPECT_EQ(RGB(0, 0, 0), buffer.at(110, 80));
    EXPECT_EQ(RGB(255, 255, 255), buffer.at(10, 10));
}

}  // namespace
