// The default procedure turns a right click into a context-menu request and hands a
// child's request to its parent, so that an unhandled click reaches the container.
#include <gtest/gtest.h>

#include "MessageRecorder.h"
#include "win/window.h"

using namespace wndtest;

namespace {

WPARAM W(HWND hwnd) { return reinterpret_cast<WPARAM>(hwnd); }

class ContextMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        top = MessageRecorder::Create(nullptr, 0, {30, 40, 330, 240});
        child = MessageRecorder::Create(top, WS_CHILD, {10, 20, 110, 100});
        grandchild = MessageRecorder::Create(child, WS_CHILD, {3, 4, 50, 50});
        recorder.Ignore({WM_NCDESTROY, WM_DESTROY});
        recorder.Clear();
    }
    void TearDown() override { DestroyWindow(top); }

    MessageRecorder recorder;
    HWND top = nullptr;
    HWND child = nullptr;
    HWND grandchild = nullptr;
};

TEST_F(ContextMenuTest, AnUnhandledRightClickClimbsToTheTopWindowInScreenCoordinates)
{
    SendMessageW(grandchild, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 6));
    SendMessageW(grandchild, WM_RBUTTONUP, 0, MAKELPARAM(5, 6));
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
    recorder.SetAnswer([this](HWND hwnd, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_CONTEXTMENU && hwnd == child) return 0;
        return std::nullopt;
    });
    SendMessageW(grandchild, WM_RBUTTONUP, 0, MAKELPARAM(1, 1));
    EXPECT_TRUE(recorder.Matches({
        {grandchild, WM_RBUTTONUP, kSent},
        {grandchild, WM_CONTEXTMENU, kSent},
        {child, WM_CONTEXTMENU, kSent},
    }));
}

TEST_F(ContextMenuTest, PointsLeftOfAndAboveTheScreenOriginStaySigned)
{
    HWND offscreen = MessageRecorder::Create(nullptr, 0, {-50, -40, 50, 60});
    recorder.Clear();
    SendMessageW(offscreen, WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
    const std::vector<Message> log = recorder.Log();
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ(WM_CONTEXTMENU, log[1].message);
    EXPECT_EQ(-45, GET_X_LPARAM(log[1].lParam));
    EXPECT_EQ(-35, GET_Y_LPARAM(log[1].lParam));
    DestroyWindow(offscreen);
}

}  // namespace
