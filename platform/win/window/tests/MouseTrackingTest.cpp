// Hover and leave notification: what TrackMouseEvent asks for arrives once, on the test's
// clock, and only while the mouse stays where it was asked about.
#include <gtest/gtest.h>

#include "MessageRecorder.h"
#include "win/file.h"
#include "win/sync.h"
#include "win/window.h"

using namespace wndtest;

namespace {

// The fixture sets up a 300 by 200 parent with two visible children. Child a covers 0..100 by
// 0..80, and child b covers 120..220 by 0..80, so a gap lies between them.
class MouseTrackingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With the fake clock set to 5000, hover timing follows Advance rather than real time.
        win::SetFakeClock(true, 5000);
        parent = MessageRecorder::Create(nullptr, WS_VISIBLE, {0, 0, 300, 200});
        a = MessageRecorder::Create(parent, WS_VISIBLE, {0, 0, 100, 80});
        b = MessageRecorder::Create(parent, WS_VISIBLE, {120, 0, 220, 80});
        MessageRecorder::Pump();
        // Paint, erase and destroy messages are ignored, so the log holds only what tracking
        // posts.
        recorder.Ignore({WM_PAINT, WM_ERASEBKGND, WM_NCDESTROY, WM_DESTROY});
        recorder.Clear();
    }
    void TearDown() override
    {
        DestroyWindow(parent);
        MessageRecorder::Pump();
        // The real clock is restored so that later tests are not run on the fake one.
        win::SetFakeClock(false, 0);
    }
    // Advance reads the fake time and moves it forward. For example, 5000 plus 1999 becomes 6999.
    static void Advance(std::uint64_t ms)
    {
        std::uint64_t now = 0;
        win::FakeClockNow(&now);
        win::SetFakeClock(true, now + ms);
    }
    static BOOL Track(HWND hwnd, DWORD flags, DWORD hoverTime = 2000)
    {
        TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), flags, hwnd, hoverTime};
        return TrackMouseEvent(&tme);
    }
    // The move is sent rather than posted, so the window sees the position and key state at once,
    // without a pump.
    static void Move(HWND hwnd, int x, int y, WPARAM keys = 0) { SendMessageW(hwnd, WM_MOUSEMOVE, keys, MAKELPARAM(x, y)); }

    MessageRecorder recorder;
    HWND parent = nullptr;
    HWND a = nullptr;
    HWND b = nullptr;
};

TEST_F(MouseTrackingTest, HoverComesOnceAfterItsTimeOnTheClock)
{
    // The hover is expected to carry MK_SHIFT and the point (10, 20) from this move.
    Move(a, 10, 20, MK_SHIFT);
    ASSERT_TRUE(Track(a, TME_HOVER | TME_LEAVE));
    recorder.Clear();
    Advance(1999);
    EXPECT_EQ(0, MessageRecorder::Pump());
    Advance(1);
    // Exactly 2000 ms after the request, the single WM_MOUSEHOVER is posted.
    EXPECT_EQ(1, MessageRecorder::Pump());
    Advance(10000);
    EXPECT_EQ(0, MessageRecorder::Pump());  // spent: a new request is needed
    EXPECT_TRUE(recorder.Matches({{a, WM_MOUSEHOVER, kPosted | kWParam | kLParam, MK_SHIFT, MAKELPARAM(10, 20)}}));
    // The leave request outlives the hover.
    TRACKMOUSEEVENT query{sizeof(TRACKMOUSEEVENT), TME_QUERY, nullptr, 0};
    // The query names no window. It reports the request still live, which is the leave on a.
    ASSERT_TRUE(TrackMouseEvent(&query));
    EXPECT_EQ(TME_LEAVE, query.dwFlags);
    EXPECT_EQ(a, query.hwndTrack);
}

TEST_F(MouseTrackingTest, SmallMovesKeepTheTimingAndLargerOnesRestartIt)
{
    Move(a, 10, 10);
    ASSERT_TRUE(Track(a, TME_HOVER, 2000));
    Advance(1500);
    // The move from (10, 10) to (12, 8) stays inside the hover rectangle, so the 1500 ms already
    // counted still count. Another 500 ms completes the hover, which reports the newer point.
    Move(a, 12, 8);  // within the hover rectangle
    Advance(500);
    recorder.Clear();
    EXPECT_EQ(1, MessageRecorder::Pump());
    EXPECT_TRUE(recorder.Matches({{a, WM_MOUSEHOVER, kPosted | kLParam, 0, MAKELPARAM(12, 8)}}));

    ASSERT_TRUE(Track(a, TME_HOVER, 2000));
    Advance(1500);
    Move(a, 15, 8);  // three pixels from where the timing started
    // Timing restarted at the move, so the hover is due 2000 ms after it. At 1999 ms nothing has
    // come, and one more millisecond delivers it.
    Advance(1999);
    EXPECT_EQ(0, MessageRecorder::Pump());
    Advance(1);
    recorder.Clear();
    EXPECT_EQ(1, MessageRecorder::Pump());
    EXPECT_TRUE(recorder.Matches({{a, WM_MOUSEHOVER, kPosted | kLParam, 0, MAKELPARAM(15, 8)}}));
}

TEST_F(MouseTrackingTest, LeaveComesOnceWhenTheMouseGoesElsewhere)
{
    Move(a, 5, 5);
    ASSERT_TRUE(Track(a, TME_LEAVE | TME_HOVER, 2000));
    Move(a, 50, 50);  // still over the window
    EXPECT_EQ(0, MessageRecorder::Pump());
    // Going to b, back to a and to b again should still give a single leave.
    Move(b, 5, 5);
    Move(a, 5, 5);
    Move(b, 5, 5);
    recorder.Clear();
    // The clock passes the hover time, yet no hover arrives because the leave cancelled it.
    Advance(5000);
    EXPECT_EQ(1, MessageRecorder::Pump());  // one leave, and the hover went with it
    EXPECT_TRUE(recorder.Matches({{a, WM_MOUSELEAVE, kPosted | kWParam | kLParam, 0, 0}}));
}

TEST_F(MouseTrackingTest, MovingOntoAChildLeavesTheParent)
{
    Move(parent, 250, 150);
    ASSERT_TRUE(Track(parent, TME_LEAVE));
    // Moving onto child a counts as leaving parent, even though a lies inside parent's area.
    Move(a, 1, 1);
    recorder.Clear();
    EXPECT_EQ(1, MessageRecorder::Pump());
    EXPECT_TRUE(recorder.Matches({{parent, WM_MOUSELEAVE, kPosted}}));
}

TEST_F(MouseTrackingTest, ALeaveRequestAwayFromTheWindowIsAnsweredAtOnce)
{
    Move(b, 5, 5);
    // The mouse is already over b, so tracking a gives an immediate leave. The hover request is
    // dropped with it.
    ASSERT_TRUE(Track(a, TME_LEAVE | TME_HOVER));
    recorder.Clear();
    Advance(5000);
    EXPECT_EQ(1, MessageRecorder::Pump());
    EXPECT_TRUE(recorder.Matches({{a, WM_MOUSELEAVE, kPosted}}));
}

TEST_F(MouseTrackingTest, CancelQueryAndBadRequests)
{
    Move(a, 5, 5);
    // HOVER_DEFAULT is stored as the platform's default time, which the query below reports.
    ASSERT_TRUE(Track(a, TME_HOVER | TME_LEAVE, HOVER_DEFAULT));
    TRACKMOUSEEVENT query{sizeof(TRACKMOUSEEVENT), TME_QUERY, nullptr, 0};
    ASSERT_TRUE(TrackMouseEvent(&query));
    EXPECT_EQ(TME_HOVER | TME_LEAVE, query.dwFlags);
    EXPECT_EQ(400u, query.dwHoverTime);  // the platform's default
    // TME_CANCEL ends both requests. Neither the clock nor the move to b posts anything
    // afterwards.
    ASSERT_TRUE(Track(a, TME_CANCEL | TME_HOVER | TME_LEAVE));
    Advance(5000);
    Move(b, 5, 5);
    EXPECT_EQ(0, MessageRecorder::Pump());
    // The query's input window and hover time are ignored. Flags come back 0 because nothing is
    // tracked.
    query = TRACKMOUSEEVENT{sizeof(TRACKMOUSEEVENT), TME_QUERY, a, 7};
    ASSERT_TRUE(TrackMouseEvent(&query));
    EXPECT_EQ(0u, query.dwFlags);

    // The structure size must match exactly, so one byte short is refused.
    TRACKMOUSEEVENT wrongSize{sizeof(TRACKMOUSEEVENT) - 1, TME_LEAVE, a, 0};
    EXPECT_FALSE(TrackMouseEvent(&wrongSize));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_FALSE(Track(a, 0x10));  // unknown flag
    EXPECT_FALSE(TrackMouseEvent(nullptr));
    // An unknown window handle is refused with ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_FALSE(Track(reinterpret_cast<HWND>(0x7777), TME_LEAVE));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
}

TEST_F(MouseTrackingTest, ADestroyedWindowHearsNothingLater)
{
    HWND c = MessageRecorder::Create(parent, WS_VISIBLE, {0, 100, 50, 150});
    Move(c, 5, 5);
    ASSERT_TRUE(Track(c, TME_HOVER | TME_LEAVE));
    // Destroying the tracked child drops its requests, so neither its hover nor its leave ever
    // comes.
    DestroyWindow(c);
    recorder.Clear();
    Advance(5000);
    Move(a, 5, 5);
    EXPECT_EQ(0, MessageRecorder::Pump());
}

}  // namespace
