// The default procedure turns a right click into a context-menu request and hands a
// child's request to its parent, so that an unhandled click reaches the container.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MessageRecorder.h"
#include "win/dialog.h"
#include "win/window.h"

using namespace wndtest;

namespace {

// The handle as the wParam of WM_CONTEXTMENU, which names the window that was clicked, so an
// expected entry can compare it.
WPARAM W(HWND hwnd) { return reinterpret_cast<WPARAM>(hwnd); }

// A popup menu of one item, run and dismissed (no script answers it).
void RunPopupMenu()
{
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 7, u"Item");
    // Called from inside a handler, so a popup menu runs on this thread while a right-button
    // message is being delivered. The command it returns is dropped; only the fact that a menu ran
    // matters.
    TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, 0, 0, 0, nullptr, nullptr);
    DestroyMenu(menu);
}

class ContextMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Three nested windows. Their origins add up in the first test: the grandchild's client
        // area starts at 30+10+3, 40+20+4 on screen.
        top = MessageRecorder::Create(nullptr, 0, {30, 40, 330, 240});
        child = MessageRecorder::Create(top, WS_CHILD, {10, 20, 110, 100});
        grandchild = MessageRecorder::Create(child, WS_CHILD, {3, 4, 50, 50});
        // Destruction messages are ignored and the log is cleared, so each test sees only the
        // messages it causes itself.
        recorder.Ignore({WM_NCDESTROY, WM_DESTROY});
        recorder.Clear();
    }
    // Destroying the top window also takes the child and the grandchild.
    void TearDown() override { DestroyWindow(top); }

    MessageRecorder recorder;
    HWND top = nullptr;
    HWND child = nullptr;
    HWND grandchild = nullptr;
};

TEST_F(ContextMenuTest, AnUnhandledRightClickClimbsToTheTopWindowInScreenCoordinates)
{
    // The press alone asks for nothing; the request comes from the release. Each unhandled
    // WM_CONTEXTMENU is passed to the parent with the same wParam and screen point.
    SendMessageW(grandchild, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 6));
    SendMessageW(grandchild, WM_RBUTTONUP, 0, MAKELPARAM(5, 6));
    // The point 5,6 in the grandchild, plus its origin 3,4 in the child, the child's 10,20 in the
    // top window and the top window's 30,40 on screen gives (48, 70).
    const LPARAM screen = MAKELPARAM(30 + 10 + 3 + 5, 40 + 20 + 4 + 6);
    EXPECT_TRUE(recorder.Matches({
        {grandchild, WM_RBUTTONDOWN, kSent},
        {grandchild, WM_RBUTTONUP, kSent},
        {grandchild, WM_CONTEXTMENU, kSent | kWParam | kLParam, W(grandchild), screen},
        {child, WM_CONTEXTMENU, kSent | kWParam | kLParam, W(grandchild), screen},
        {top, WM_CONTEXTMENU, kSent | kWParam | kLParam, W(grandchild), screen},
    }));
}

TEST_F(ContextMenuTest, AWindowThatHandlesTheRequestKeepsIt)
{
    // The child answers 0 itself instead of going to the default procedure, so the request stops
    // there and the top window never sees it.
    recorder.SetAnswer([this](HWND hwnd, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_CONTEXTMENU && hwnd == child) return 0;
        return std::nullopt;
    });
    // A release with no press before it is enough to produce a request.
    SendMessageW(grandchild, WM_RBUTTONUP, 0, MAKELPARAM(1, 1));
    EXPECT_TRUE(recorder.Matches({
        {grandchild, WM_RBUTTONUP, kSent},
        {grandchild, WM_CONTEXTMENU, kSent},
        {child, WM_CONTEXTMENU, kSent},
    }));
}

TEST_F(ContextMenuTest, PointsLeftOfAndAboveTheScreenOriginStaySigned)
{
    // A top-level window at -50,-40. Its client point 5,5 is -45,-35 on screen, and it must read
    // back negative through GET_X_LPARAM and GET_Y_LPARAM.
    HWND offscreen = MessageRecorder::Create(nullptr, 0, {-50, -40, 50, 60});
    recorder.Clear();
    SendMessageW(offscreen, WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
    const std::vector<Message> log = recorder.Log();
    // The release and one request only: a top-level window has no parent to pass the request to.
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ(WM_CONTEXTMENU, log[1].message);
    EXPECT_EQ(-45, GET_X_LPARAM(log[1].lParam));
    EXPECT_EQ(-35, GET_Y_LPARAM(log[1].lParam));
    DestroyWindow(offscreen);
}

// A popup menu that runs while a press is delivered takes the release that ends the press,
// as a real menu's loop does: the window still receives the release, but the default
// procedure makes no context-menu request of it. The note goes with that release or with
// the next press.
TEST_F(ContextMenuTest, TheReleaseOfAPressThatRanAPopupMenuAsksForNoContextMenu)
{
    // Which message's handler in the child runs a popup menu before it falls through to the
    // default procedure.
    enum MenuOn { kNone, kPress, kDoubleClick, kRelease };
    struct Step {
        UINT message;
        MenuOn menu;       // the handler of this message runs a popup menu first
        bool contextMenu;  // the release asks the window for a context menu
        bool toGrandchild = false;  // else to the child
    };
    // The note goes with the first release after the press. So a second release asks again, a
    // press without a menu clears the note, and the grandchild's release still asks while the
    // child's later release does not.
    const struct {
        const char* name;
        std::vector<Step> steps;
        bool posted;  // through the message loop rather than sent
    } cases[] = {
        {"a menu on the press", {{WM_RBUTTONDOWN, kPress, false}, {WM_RBUTTONUP, kNone, false}}, false},
        {"posted press and release", {{WM_RBUTTONDOWN, kPress, false}, {WM_RBUTTONUP, kNone, false}}, true},
        {"a menu on the double click's press",
         {{WM_RBUTTONDOWN, kNone, false}, {WM_RBUTTONUP, kNone, true}, {WM_RBUTTONDBLCLK, kDoubleClick, false},
          {WM_RBUTTONUP, kNone, false}},
         false},
        {"no menu on the press", {{WM_RBUTTONDOWN, kNone, false}, {WM_RBUTTONUP, kNone, true}}, false},
        {"a menu on the release itself", {{WM_RBUTTONDOWN, kNone, false}, {WM_RBUTTONUP, kRelease, true}}, false},
        {"a lone release after the taken one",
         {{WM_RBUTTONDOWN, kPress, false}, {WM_RBUTTONUP, kNone, false}, {WM_RBUTTONUP, kNone, true}},
         false},
        {"the next press clears the note",
         {{WM_RBUTTONDOWN, kPress, false}, {WM_RBUTTONDOWN, kNone, false}, {WM_RBUTTONUP, kNone, true}},
         false},
        {"a release of another window",
         {{WM_RBUTTONDOWN, kPress, false}, {WM_RBUTTONUP, kNone, true, true}, {WM_RBUTTONUP, kNone, false}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both are captured by reference: the handler reads current during each delivery, and
        // menus counts the popup menus that actually ran.
        MenuOn current = kNone;
        int menus = 0;
        recorder.SetAnswer([&](HWND hwnd, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
            const bool runs = (current == kPress && m == WM_RBUTTONDOWN) ||
                              (current == kDoubleClick && m == WM_RBUTTONDBLCLK) ||
                              (current == kRelease && m == WM_RBUTTONUP);
            // Only the child's handler runs menus. The grandchild's release, which reaches the
            // child only as WM_CONTEXTMENU, never runs one.
            if (runs && hwnd == child) {
                ++menus;
                RunPopupMenu();
            }
            return std::nullopt;
        });
        for (size_t n = 0; n < c.steps.size(); ++n) {
            const Step& step = c.steps[n];
            const HWND target = step.toGrandchild ? grandchild : child;
            // Set before the message is delivered, because the handler reads it during that call.
            current = step.menu;
            recorder.Clear();
            if (c.posted) {
                // A press carries MK_RBUTTON and a release carries none. A posted step goes
                // through Pump, so the message loop delivers it instead of SendMessageW.
                PostMessageW(target, step.message, step.message == WM_RBUTTONUP ? 0 : MK_RBUTTON, MAKELPARAM(5, 6));
                MessageRecorder::Pump();
            } else {
                SendMessageW(target, step.message, step.message == WM_RBUTTONUP ? 0 : MK_RBUTTON, MAKELPARAM(5, 6));
            }
            const std::vector<Message> log = recorder.Log();
            ASSERT_FALSE(log.empty()) << "step " << n;
            EXPECT_EQ(target, log[0].hwnd) << "step " << n << ": the window receives its message";
            EXPECT_EQ(step.message, log[0].message) << "step " << n;
            // A request anywhere in the log counts, whichever window in the chain received it.
            size_t requests = 0;
            for (const Message& m : log)
                if (m.message == WM_CONTEXTMENU) ++requests;
            if (step.message == WM_RBUTTONUP) {
                EXPECT_EQ(step.contextMenu, requests > 0) << "step " << n;
            } else {
                EXPECT_EQ(0u, requests) << "step " << n;
            }
        }
        // Each step marked with a menu ran exactly one. This shows the handler saw the very
        // message it was meant to act on.
        EXPECT_EQ(std::count_if(c.steps.begin(), c.steps.end(), [](const Step& s) { return s.menu != kNone; }),
                  menus);
        // Cleared so the next case, and the fixture's teardown, see the default answers.
        recorder.SetAnswer({});
    }
}

}  // namespace
