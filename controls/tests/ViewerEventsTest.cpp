// The viewer between its SDK and everybody else: the SDK's update passed on to the viewer's
// sinks and its table manager in the agreed argument order, the update handler's steps,
// repaint requests that coalesce, capture, cursors and focus.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "QELSDK.h"
#include "QelGraphics.h"
#include "QelTables.h"
#include "TablesRig.h"
#include "ViewerDouble.h"
#include "ViewerTestAccess.h"
#include "ViewerTesting.h"
#include "com/combase.h"
#include "testing/support.h"
#include "win/window.h"

namespace {

using A = ViewerTestAccess;

std::string Id(LONG id) { return std::to_string(id); }

constexpr LPARAM kHitClient = 1;  // the client area, as WM_SETCURSOR says it

// An active viewer whose table manager is the double; its events recorded.
class ViewerEventsTest : public viewertest::ActiveViewerTest {
protected:
    // Guarded by `host.Object()` because the object may already be gone. Zeroing the play timer
    // and making `UpdateTableMgr` succeed again keeps one test's playback state or injected
    // failure out of the next test.
    void TearDown() override
    {
        if (host.Object()) A::PlayTimer(*host.Object()) = 0;
        viewertest::FailTableManagerMember(tables, u"UpdateTableMgr", S_OK);
    }

    // Empties both the table manager's journal and the event record, so the assertions that follow
    // see only what happens after this point.
    void ClearAll()
    {
        viewertest::ClearTableManagerJournal(tables);
        events.Clear();
    }
    // Fires the SDK's update at the viewer's manager sink with the four values in the order given,
    // and returns the HRESULT of that dispatch.
    HRESULT Updated(LONG a1, LONG a2, LONG a3, LONG a4)
    {
        return viewertest::FireSdkUpdated(A::MgrSink(V()), a1, a2, a3, a4);
    }
};

// ---- the update ------------------------------------------------------------------------------

TEST_F(ViewerEventsTest, SdkUpdateAfterOpeningAnImageReachesSinksAndTablesInTheAgreedOrder)
{
    // What a sink of the SDK receives, in declaration order: lParam, wParam, flags, kind.
    tablestest::ViewerDouble sdkSide(host.Sdk(), id);
    // Building the rig opens an image in the SDK. The resulting updates are what `sdkSide`
    // records, which is why `sdkSide` is constructed first.
    tablestest::TablesRig rig(host.Sdk());
    const std::vector<tablestest::ViewerUpdate>& seen = sdkSide.Seen();
    ASSERT_FALSE(seen.empty());
    bool newImage = false;
    std::vector<std::string> expectedEvents;
    std::vector<std::string> expectedTables;
    // For each update the SDK sent, both the expected event line and the expected journal line are
    // built from the same four values in the same order. So a swapped argument in either the sink
    // or the table manager changes the text.
    for (const tablestest::ViewerUpdate& u : seen) {
        const std::string args = " " + std::to_string(u.lParam) + " " + std::to_string(u.wParam) + " " +
                                 std::to_string(u.events) + " " + std::to_string(u.kind);
        expectedEvents.push_back("Updated " + Id(id) + args);
        expectedTables.push_back("UpdateTableMgr " + Id(id) + args);
        // Only an update of kind 100 with bit 0x1 set counts as the new image here.
        if (u.kind == 100 && (u.events & 0x1)) newImage = true;
    }
    EXPECT_TRUE(newImage) << "opening an image brings a new image";
    // The viewer's Updated: kind last, flags fourth; the table manager's in the same order.
    EXPECT_EQ(expectedEvents, events.LinesOf("Updated"));
    // Exactly one `UpdateTableMgr` call per SDK update, in the order the updates arrived.
    EXPECT_EQ(expectedTables, Journal());
    // Fired as methods, in the user default locale.
    for (const LCID lcid : events.Locales()) EXPECT_EQ(0x400u, lcid);
    for (const WORD flags : events.Flags()) EXPECT_EQ(DISPATCH_METHOD, flags);
    // The viewer has changed.
    EXPECT_HR(S_OK, host.Site()->IsDirty());
}

TEST_F(ViewerEventsTest, UpdatedPassesItsFourValuesOnInTheOrderReceived)
{
    // A1 = lParam, A2 = wParam, A3 = flags, A4 = kind.
    ASSERT_HR(S_OK, Updated(11, 22, 0x7, 100));
    // The viewer's `Updated` event carries the viewer's id followed by the four values unchanged.
    EXPECT_EQ(std::vector<std::string>{"Updated " + Id(id) + " 11 22 7 100"}, events.LinesOf("Updated"));
    EXPECT_EQ(std::vector<std::string>{"UpdateTableMgr " + Id(id) + " 11 22 7 100"}, Journal());
}

// Even when `UpdateTableMgr` returns `E_FAIL`, the handler returns `S_OK`, still marks the viewer
// dirty, still refetches the container's picture, and leaves `InTableUpdate` at 0 so later updates
// are not blocked.
TEST_F(ViewerEventsTest, AFailingTableUpdateStillEndsTheHandler)
{
    viewertest::FailTableManagerMember(tables, u"UpdateTableMgr", E_FAIL);
    // Dirty is cleared first, so the `S_OK` from `IsDirty` afterwards can only come from this
    // update.
    ASSERT_HR(S_OK, host.Viewer()->put_QelDirty(0));
    const int dataChanges = host.Container().dataChanges;
    ASSERT_HR(S_OK, Updated(0, 0, 0, 103));
    EXPECT_EQ(1u, events.Count("Updated"));
    EXPECT_HR(S_OK, host.Site()->IsDirty());
    EXPECT_GT(host.Container().dataChanges, dataChanges);
    EXPECT_EQ(0, A::InTableUpdate(V()));
}

TEST_F(ViewerEventsTest, DuringPlaybackOnlyTheViewersSinksHearOfUpdates)
{
    // A nonzero play timer means playback. Even the new-image update (0x1 with kind 100) then
    // reaches only the sinks: no journal line, no dirty flag, no refetch.
    A::PlayTimer(V()) = 12000;
    ASSERT_HR(S_OK, host.Viewer()->put_QelDirty(0));
    const int dataChanges = host.Container().dataChanges;
    ASSERT_HR(S_OK, Updated(0, 0, 0x2, 100));
    ASSERT_HR(S_OK, Updated(0, 0, 0x1, 100));
    EXPECT_EQ(2u, events.Count("Updated"));
    EXPECT_TRUE(Journal().empty());
    EXPECT_HR(S_FALSE, host.Site()->IsDirty());
    EXPECT_EQ(dataChanges, host.Container().dataChanges);
}

TEST_F(ViewerEventsTest, ContainersPictureIsRefetchedForANewImageOrDisabledItems)
{
    struct Case {
        LONG kind;
        LONG flags;
        bool refetch;
    };
    // Kind 100 refetches only when bit 0x1 is set (0x1 and 0x3 yes, 0x2 and 0x0 no). Kind 103
    // refetches with any flags, 0 included. Kinds 101 and 105 never refetch, even with 0x1.
    const Case cases[] = {
        {100, 0x1, true}, {100, 0x3, true},  {100, 0x2, false}, {100, 0x0, false},
        {103, 0x0, true}, {103, 0x10, true}, {101, 0x1, false}, {105, 0x1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.flags));
        // Dirty is reset on each pass so every case's `IsDirty` check depends on that case alone.
        ASSERT_HR(S_OK, host.Viewer()->put_QelDirty(0));
        const int dataChanges = host.Container().dataChanges;
        ASSERT_HR(S_OK, Updated(0, 0, c.flags, c.kind));
        EXPECT_EQ(c.refetch ? dataChanges + 1 : dataChanges, host.Container().dataChanges);
        // Every update that reaches the tables marks the viewer dirty.
        EXPECT_HR(S_OK, host.Site()->IsDirty());
    }
}

TEST_F(ViewerEventsTest, DrawToolChangeIsReportedBeforeTheUpdate)
{
    SHORT old = 0;
    ASSERT_HR(S_OK, host.Viewer()->SetDrawTool(4, &old));
    const std::vector<std::string>& lines = events.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ("DrawToolChanged 4", lines[0]);
    // `rfind` with position 0 is a prefix test: the second line must begin with "Updated" and the
    // id, whatever values follow.
    EXPECT_EQ(0u, lines[1].rfind("Updated " + Id(id), 0)) << lines[1];
    ClearAll();
    // The bit alone, from the sink: the current tool is read.
    ASSERT_HR(S_OK, Updated(0, 0, 0x8000000, 101));
    EXPECT_EQ(std::vector<std::string>{"DrawToolChanged 4"}, events.LinesOf("DrawToolChanged"));
    ClearAll();
    // 0x7FFFFFF sets every bit below 0x8000000 but not that one, so no `DrawToolChanged` is
    // reported.
    ASSERT_HR(S_OK, Updated(0, 0, 0x7FFFFFF, 101));
    EXPECT_EQ(0u, events.Count("DrawToolChanged"));
}

TEST_F(ViewerEventsTest, NewImageUpdatesTheSequenceFlagAndAsksForTheLayoutAgain)
{
    fffsynth::Options sequence = tablestest::SmallImage();
    sequence.frames = 3;
    tablestest::TablesRig rig(host.Sdk(), sequence, "sequence.fff");
    EXPECT_EQ(1, A::IsSequence(V()));
    // Cleared by hand so the 1 expected after the second open can only come from that open.
    A::LayoutPending(V()) = 0;
    rig.OpenImage(tablestest::SmallImage(), "single.fff");
    EXPECT_EQ(0, A::IsSequence(V()));
    EXPECT_EQ(1, A::LayoutPending(V()));
}

TEST_F(ViewerEventsTest, WithoutItsWindowTheViewerHearsNothingFromItsSdk)
{
    // After deactivation neither a tool change nor a whole image opening reaches the sinks or the
    // table manager.
    ASSERT_HR(S_OK, host.Deactivate());
    events.Clear();
    ClearAll();
    SHORT old = 0;
    ASSERT_HR(S_OK, host.Viewer()->SetDrawTool(4, &old));
    tablestest::TablesRig rig(host.Sdk());
    EXPECT_TRUE(events.Lines().empty());
    EXPECT_TRUE(Journal().empty());
    // With the window again the updates flow as before.
    ASSERT_HR(S_OK, host.Activate());
    ClearAll();
    ASSERT_HR(S_OK, host.Viewer()->SetDrawTool(1, &old));
    EXPECT_EQ(1u, events.Count("DrawToolChanged"));
    // After reactivation each `Updated` line is again matched by exactly one journal line.
    EXPECT_EQ(events.Count("Updated"), Journal().size());
    EXPECT_GE(Journal().size(), 1u);
}

// ---- repaint requests --------------------------------------------------------------------------

TEST_F(ViewerEventsTest, InvalidatesCoalesceUntilTheNextPaint)
{
    const HWND window = host.Window();
    // Counts the `WM_PAINT` messages the viewer's window receives from here on.
    viewertest::MessageCounter paints(window, WM_PAINT);
    // Nothing is painted while the container is hidden: the requests wait for one paint.
    ShowWindow(host.Container().window, SW_HIDE);
    // Starting from no pending render makes the first invalidate the one that sets it. The second
    // only finds it already set.
    A::RenderPending(V()) = 0;
    ASSERT_HR(S_OK, viewertest::FireQelInvalidate(A::GuiSink(V())));
    ASSERT_HR(S_OK, viewertest::FireQelInvalidate(A::GuiSink(V())));
    EXPECT_EQ(1, A::RenderPending(V()));
    EXPECT_EQ(0, paints.Count());
    // Showing the container and calling `UpdateWindow` delivers one paint, which serves both
    // requests.
    ShowWindow(host.Container().window, SW_SHOW);
    UpdateWindow(window);
    EXPECT_EQ(1, paints.Count());
}

TEST_F(ViewerEventsTest, AnInvalidateWhileARenderIsPendingAsksForNothing)
{
    viewertest::MessageCounter paints(host.Window(), WM_PAINT);
    // With a render already pending, an invalidate neither paints nor refetches the container's
    // picture.
    A::RenderPending(V()) = 1;
    const int dataChanges = host.Container().dataChanges;
    ASSERT_HR(S_OK, viewertest::FireQelInvalidate(A::GuiSink(V())));
    EXPECT_EQ(0, paints.Count());
    EXPECT_EQ(dataChanges, host.Container().dataChanges);
}

TEST_F(ViewerEventsTest, InvalidateRedrawsAtOnceWhenNoneIsPending)
{
    viewertest::MessageCounter paints(host.Window(), WM_PAINT);
    A::RenderPending(V()) = 0;
    ASSERT_HR(S_OK, viewertest::FireQelInvalidate(A::GuiSink(V())));
    // The paint is counted as soon as the call returns, with no message pump in between, so the
    // redraw happens during the call.
    EXPECT_EQ(1, paints.Count());
}

TEST_F(ViewerEventsTest, WithoutAWindowAnInvalidateRefetchesThePicture)
{
    ASSERT_HR(S_OK, host.Deactivate());
    A::RenderPending(V()) = 0;
    // Without a window, each invalidate refetches one picture and never sets `RenderPending`, so
    // the second call behaves exactly like the first.
    for (int i = 1; i <= 2; ++i) {
        const int dataChanges = host.Container().dataChanges;
        ASSERT_HR(S_OK, viewertest::FireQelInvalidate(A::GuiSink(V())));
        EXPECT_EQ(dataChanges + 1, host.Container().dataChanges);
        EXPECT_EQ(0, A::RenderPending(V()));
    }
}

// ---- capture and cursors ------------------------------------------------------------------------

TEST_F(ViewerEventsTest, CaptureIsTakenAndReleasedOnlyForTheViewersWindow)
{
    const HWND window = host.Window();
    // Starting with no capture anywhere makes `GetCapture` show only what the viewer takes. A
    // second capture request keeps the same window.
    ReleaseCapture();
    ASSERT_HR(S_OK, viewertest::FireSetMouseCapture(A::GuiSink(V())));
    EXPECT_EQ(window, GetCapture());
    ASSERT_HR(S_OK, viewertest::FireSetMouseCapture(A::GuiSink(V())));
    EXPECT_EQ(window, GetCapture());
    ASSERT_HR(S_OK, viewertest::FireReleaseMouseCapture(A::GuiSink(V())));
    EXPECT_EQ(nullptr, GetCapture());
    // Another window's capture is left alone.
    SetCapture(host.Container().window);
    ASSERT_HR(S_OK, viewertest::FireReleaseMouseCapture(A::GuiSink(V())));
    EXPECT_EQ(host.Container().window, GetCapture());
    // Returns the capture given to the container so it does not outlast the test.
    ReleaseCapture();
}

TEST_F(ViewerEventsTest, CursorCodesChooseTheCursor)
{
    // `marker` is set before each case and is a cursor no code maps to. A code that leaves
    // `marker` in place has changed nothing.
    const HCURSOR marker = LoadCursorW(nullptr, IDC_APPSTARTING);
    const HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
    struct Case {
        SHORT code;
        HCURSOR expected;
    };
    // Codes 0 to 12 map to system cursors, 13 hides the pointer, 14 and 15 both give the hand, and
    // 16, -1 and 1000 leave the cursor as it is.
    const Case cases[] = {
        {0, LoadCursorW(nullptr, IDC_ARROW)},     {1, LoadCursorW(nullptr, IDC_IBEAM)},
        {2, LoadCursorW(nullptr, IDC_WAIT)},      {3, LoadCursorW(nullptr, IDC_CROSS)},
        {4, LoadCursorW(nullptr, IDC_UPARROW)},   {5, LoadCursorW(nullptr, IDC_SIZE)},
        {6, LoadCursorW(nullptr, IDC_ICON)},      {7, LoadCursorW(nullptr, IDC_SIZENWSE)},
        {8, LoadCursorW(nullptr, IDC_SIZENESW)},  {9, LoadCursorW(nullptr, IDC_SIZEWE)},
        {10, LoadCursorW(nullptr, IDC_SIZENS)},   {11, LoadCursorW(nullptr, IDC_SIZEALL)},
        {12, LoadCursorW(nullptr, IDC_NO)},       {13, nullptr},  // the pointer hidden
        {14, hand},                               {15, hand},
        {16, marker},                             {-1, marker},  // nothing changes
        {1000, marker},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        SetCursor(marker);
        ASSERT_HR(S_OK, viewertest::FireSetQelMouseCursor(A::GuiSink(V()), c.code));
        EXPECT_EQ(c.expected, GetCursor());
        // Every code is stored, including those that leave the cursor unchanged.
        EXPECT_EQ(c.code, A::CursorIndex(V()));
    }
}

TEST_F(ViewerEventsTest, CursorRequestsAreIgnoredWhileTheTrackerDrags)
{
    ASSERT_HR(S_OK, viewertest::FireSetQelMouseCursor(A::GuiSink(V()), 1));
    CResizeTracker* tracker = A::Tracker(V());
    ASSERT_NE(nullptr, tracker);
    // Setting `m_bTracking` by hand stands for a drag in progress. It is reset before the
    // assertions so a failing check cannot leave it set.
    tracker->m_bTracking = TRUE;
    const HCURSOR marker = LoadCursorW(nullptr, IDC_APPSTARTING);
    SetCursor(marker);
    ASSERT_HR(S_OK, viewertest::FireSetQelMouseCursor(A::GuiSink(V()), 3));
    tracker->m_bTracking = FALSE;
    EXPECT_EQ(marker, GetCursor());
    // The ignored request for code 3 leaves the stored index at the 1 from the first request.
    EXPECT_EQ(1, A::CursorIndex(V()));
}

TEST_F(ViewerEventsTest, SetCursorMessageAppliesTheStoredCursorForTheViewersOwnWindow)
{
    const HWND window = host.Window();
    ASSERT_HR(S_OK, viewertest::FireSetQelMouseCursor(A::GuiSink(V()), 2));
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    // When `wParam` is the viewer's own window, the message returns 0 and applies the stored code
    // 2, the wait cursor.
    EXPECT_EQ(0, SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), kHitClient));
    EXPECT_EQ(LoadCursorW(nullptr, IDC_WAIT), GetCursor());
    // For another window (a child of the viewer's) the viewer leaves the cursor alone.
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    // With another window in `wParam`, the stored wait cursor is not applied.
    SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(host.Container().window), kHitClient);
    EXPECT_NE(LoadCursorW(nullptr, IDC_WAIT), GetCursor());
}

TEST_F(ViewerEventsTest, HintsAreLeftToTheDialogManager)
{
    // Three `VT_I4` arguments of 1 each. The hint is accepted with `S_OK` but produces no event
    // line and no table manager call.
    VARIANT args[3];
    for (VARIANT& v : args) {
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = 1;
    }
    ASSERT_HR(S_OK, viewertest::InvokeSink(A::GuiSink(V()), _IQelGUIEvents::DISPID_QelIRSDKHint,
                                           {args[0], args[1], args[2]}));
    EXPECT_TRUE(events.Lines().empty());
    EXPECT_TRUE(Journal().empty());
}

// ---- focus ----------------------------------------------------------------------------------------

TEST_F(ViewerEventsTest, FocusChangesAreReported)
{
    const HWND window = host.Window();
    // Focus is moved to the container before clearing the record, so only the two changes below
    // are recorded.
    SetFocus(host.Container().window);
    events.Clear();
    viewertest::MessageCounter paints(window, WM_PAINT);
    // Reset before each focus change so that change's repaint is not swallowed by a render still
    // pending.
    A::RenderPending(V()) = 0;
    SetFocus(window);
    SHORT state = 0;
    ASSERT_HR(S_OK, host.Viewer()->get_FocusState(&state));
    EXPECT_EQ(1, state);
    EXPECT_EQ(1, paints.Count());  // redrawn with its focus frame
    A::RenderPending(V()) = 0;
    SetFocus(host.Container().window);
    ASSERT_HR(S_OK, host.Viewer()->get_FocusState(&state));
    EXPECT_EQ(0, state);
    EXPECT_EQ(2, paints.Count());  // and without it
    const std::vector<std::string> expected{"Focus " + Id(id) + " 1", "Focus " + Id(id) + " 0"};
    EXPECT_EQ(expected, events.LinesOf("Focus"));
}

// The table update may move the focus into the document: the viewer takes it back, and the
// focus changes of its own update are not reported.
TEST_F(ViewerEventsTest, FocusTakenBackAfterTheTableUpdateIsNotReported)
{
    const HWND window = host.Window();
    SetFocus(window);
    events.Clear();
    // Runs whenever a line is recorded. On `Updated` it takes the focus away from the viewer
    // before the table update begins.
    events.onEvent = [&](const std::string& line) {
        if (line.rfind("Updated", 0) == 0) SetFocus(host.Container().window);
    };
    ASSERT_HR(S_OK, Updated(0, 0, 0x2, 100));
    events.onEvent = nullptr;
    // The viewer has taken the focus back. The only `Focus` line is the loss caused by the handler
    // above.
    EXPECT_EQ(window, GetFocus());
    SHORT state = 0;
    ASSERT_HR(S_OK, host.Viewer()->get_FocusState(&state));
    EXPECT_EQ(1, state);
    // Lost while the event was fired (before the table update): reported; taken back during
    // the table update: not.
    const std::vector<std::string> expected{"Focus " + Id(id) + " 0"};
    EXPECT_EQ(expected, events.LinesOf("Focus"));
}

// The container's window, subclassed to run something when it loses the focus.
struct OnKillFocus {
    // Static because the window procedure is a plain function with no object. It points at the
    // live instance's `pending`, so only one instance can be installed at a time.
    static inline std::function<void()>* action = nullptr;
    static inline WNDPROC previous = nullptr;
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l)
    {
        if (m == WM_KILLFOCUS && action && *action) {
            // The action is moved out and cleared before it runs, so a focus change caused by the
            // action itself does not run it again.
            const std::function<void()> run = std::move(*action);
            *action = nullptr;
            run();
        }
        // Every message, `WM_KILLFOCUS` included, still goes on to the container's previous
        // procedure.
        return CallWindowProcW(previous, h, m, w, l);
    }
    OnKillFocus(HWND container, std::function<void()> run) : window(container), pending(std::move(run))
    {
        action = &pending;
        // `SetWindowLongPtrW` returns the procedure it replaces, which is kept for forwarding and
        // for the destructor.
        previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(container, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OnKillFocus::Proc)));
    }
    ~OnKillFocus()
    {
        // Restores the container's previous procedure, then drops the pointer to this instance's
        // function.
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        action = nullptr;
    }
    HWND window;
    std::function<void()> pending;
};

// An update that arrives inside the viewer's own table update (here while the viewer takes
// the focus back) ends without ending the outer one: the focus the outer update takes back
// afterwards is still not reported.
TEST_F(ViewerEventsTest, AnUpdateInsideTheTableUpdateLeavesTheOuterOneGuarded)
{
    const HWND window = host.Window();
    SetFocus(window);
    bool moved = false;
    events.onEvent = [&](const std::string& line) {
        // `moved` limits the focus move to the first `Updated` line. The inner update's line
        // therefore moves nothing.
        if (!moved && line.rfind("Updated", 0) == 0) {
            moved = true;
            SetFocus(host.Container().window);
        }
    };
    int inner = 0;
    // The container first loses the focus when the viewer takes it back during the outer table
    // update. That is why `InTableUpdate` is expected to be 1 inside, and why the inner update
    // runs once.
    OnKillFocus nested(host.Container().window, [&] {
        ++inner;
        EXPECT_EQ(1, A::InTableUpdate(V()));
        EXPECT_HR(S_OK, Updated(0, 0, 0x2, 100));
    });
    events.Clear();
    ASSERT_HR(S_OK, Updated(0, 0, 0x2, 100));
    events.onEvent = nullptr;
    EXPECT_EQ(1, inner);
    EXPECT_EQ(window, GetFocus());
    // The inner update must not clear the guard the outer one set. Both end with it back at 0.
    EXPECT_EQ(0, A::InTableUpdate(V()));
    const std::vector<std::string> expected{"Focus " + Id(id) + " 0"};
    EXPECT_EQ(expected, events.LinesOf("Focus"));
    EXPECT_EQ(2u, events.Count("Updated"));
}

TEST_F(ViewerEventsTest, NoFocusEventsWhileTheViewerUpdatesItsTables)
{
    const HWND window = host.Window();
    SetFocus(host.Container().window);
    events.Clear();
    // The flag is set by hand, so focus moves in both directions produce no `Focus` line. It is
    // cleared again before the assertion.
    A::InTableUpdate(V()) = 1;
    SetFocus(window);
    SetFocus(host.Container().window);
    A::InTableUpdate(V()) = 0;
    EXPECT_EQ(0u, events.Count("Focus"));
}

}  // namespace
