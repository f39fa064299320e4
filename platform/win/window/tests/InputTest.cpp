// Capture, focus and cursors, and the notifications they send.
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "MessageRecorder.h"
#include "win/file.h"
#include "win/window.h"

using namespace wndtest;

namespace {

// Handles as lParam and wParam, for comparing the windows that focus and capture messages name.
LPARAM L(HWND hwnd) { return reinterpret_cast<LPARAM>(hwnd); }
WPARAM W(HWND hwnd) { return reinterpret_cast<WPARAM>(hwnd); }

class InputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two siblings under one parent, so capture and focus can move between them, and
        // destroying one leaves the other.
        parent = MessageRecorder::Create();
        a = MessageRecorder::Create(parent);
        b = MessageRecorder::Create(parent);
        recorder.Clear();
    }
    void TearDown() override
    {
        // Capture and focus are given up before the windows go, so the next test starts with this
        // thread holding neither.
        ReleaseCapture();
        SetFocus(nullptr);
        DestroyWindow(parent);
    }

    MessageRecorder recorder;
    HWND parent = nullptr;
    HWND a = nullptr;
    HWND b = nullptr;
};

TEST(KeyScanCodes, KeyMessagesCarryTheScanCodeThatTellsTheKeypadFromTheMainBlock)
{
    // Each virtual key with its expected scan code. The last key has scan code 0 here.
    const struct {
        UINT vk;
        UINT scan;
    } cases[] = {{VK_ADD, 0x4E},  {VK_SUBTRACT, 0x4A}, {VK_LEFT, 0x4B}, {VK_RIGHT, 0x4D}, {VK_DELETE, 0x53},
                 {VK_RETURN, 0x1C}, {'A', 0x1E},        {'Z', 0x2C},     {'0', 0x0B},     {VK_F2, 0x3C},
                 {0xBB /* the main block's plus */, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.scan, MapVirtualKeyW(c.vk, MAPVK_VK_TO_VSC)) << c.vk;
        // KeyMessageParam builds a key message's lParam: repeat count 1 in bits 0–15, scan code in
        // bits 16–23, and bits 30–31 clear for a press and both set for a release.
        const auto down = static_cast<ULONG_PTR>(win::KeyMessageParam(c.vk, false));
        const auto up = static_cast<ULONG_PTR>(win::KeyMessageParam(c.vk, true));
        EXPECT_EQ(c.scan, (down >> 16) & 0xFF) << c.vk;
        EXPECT_EQ(1u, down & 0xFFFF);
        EXPECT_EQ(0u, (down >> 30) & 3);
        EXPECT_EQ(c.scan, (up >> 16) & 0xFF) << c.vk;
        EXPECT_EQ(3u, (up >> 30) & 3);
    }
    // With mapping type 1 (scan code to virtual key), VK_ADD's value read as a scan code maps to
    // nothing.
    EXPECT_EQ(0u, MapVirtualKeyW(VK_ADD, 1));
}

TEST_F(InputTest, CaptureMovesAndTheLoserIsTold)
{
    HWND captureSeen = nullptr;
    // Records who holds the capture at the moment the loser is told.
    recorder.SetAnswer([&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_CAPTURECHANGED) captureSeen = GetCapture();
        return std::nullopt;
    });
    EXPECT_EQ(nullptr, SetCapture(a));
    EXPECT_EQ(a, GetCapture());
    EXPECT_EQ(a, SetCapture(a));  // the holder taking it again hears nothing
    EXPECT_EQ(a, SetCapture(b));
    EXPECT_EQ(b, captureSeen);  // the capture has moved when the loser hears of it
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(nullptr, GetCapture());
    EXPECT_TRUE(ReleaseCapture());  // nothing to release: no message
    // Only two notifications: a hears when b takes the capture (lParam b), and b hears on release
    // (lParam 0). The repeated SetCapture(a) and the second ReleaseCapture send nothing.
    EXPECT_TRUE(recorder.Matches({
        {a, WM_CAPTURECHANGED, kSent | kLParam, 0, L(b)},
        {b, WM_CAPTURECHANGED, kSent | kLParam, 0, 0},
    }));
}

TEST_F(InputTest, DestroyingTheCaptureHolderReleasesItFirst)
{
    SetCapture(a);
    recorder.Clear();
    // The capture is given up after the parent's WM_PARENTNOTIFY and before WM_DESTROY, with
    // lParam 0 because no window takes it.
    DestroyWindow(a);
    EXPECT_EQ(nullptr, GetCapture());
    EXPECT_TRUE(recorder.Matches({
        {parent, WM_PARENTNOTIFY},
        {a, WM_CAPTURECHANGED, kSent | kLParam, 0, 0},
        {a, WM_DESTROY},
        {a, WM_NCDESTROY},
    }));
}

TEST_F(InputTest, FocusMovesWithKillThenSet)
{
    // SetFocus returns the previous focus. a's WM_SETFOCUS carries 0 because no window had the
    // focus.
    EXPECT_EQ(nullptr, SetFocus(a));
    EXPECT_EQ(a, SetFocus(b));
    EXPECT_EQ(b, SetFocus(b));  // no change, no messages
    EXPECT_EQ(b, SetFocus(nullptr));
    EXPECT_EQ(nullptr, GetFocus());
    // Each move sends WM_KILLFOCUS to the loser naming the gainer, then WM_SETFOCUS to the gainer
    // naming the loser.
    EXPECT_TRUE(recorder.Matches({
        {a, WM_SETFOCUS, kSent | kWParam, 0},
        {a, WM_KILLFOCUS, kSent | kWParam, W(b)},
        {b, WM_SETFOCUS, kSent | kWParam, W(a)},
        {b, WM_KILLFOCUS, kSent | kWParam, 0},
    }));
}

TEST_F(InputTest, AHandlerThatMovesTheFocusEndsTheChange)
{
    SetFocus(a);
    recorder.SetAnswer([&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // a's kill-focus handler moves the focus on to parent in the middle of the change. The
        // outer change then sends b no WM_SETFOCUS, and b only loses the focus to parent.
        if (h == a && m == WM_KILLFOCUS) SetFocus(parent);
        return std::nullopt;
    });
    recorder.Clear();
    SetFocus(b);
    EXPECT_EQ(parent, GetFocus());
    EXPECT_TRUE(recorder.Matches({
        {a, WM_KILLFOCUS, kSent | kWParam, W(b)},
        {b, WM_KILLFOCUS, kSent | kWParam, W(parent)},
        {parent, WM_SETFOCUS, kSent | kWParam, W(b)},
    }));
}

TEST_F(InputTest, DestroyingTheFocusedChildGivesTheFocusToItsParent)
{
    SetFocus(a);
    recorder.Clear();
    // The focus passes to the parent before a's WM_DESTROY, with the kill and set messages naming
    // each other.
    DestroyWindow(a);
    EXPECT_EQ(parent, GetFocus());
    EXPECT_TRUE(recorder.Matches({
        {parent, WM_PARENTNOTIFY},
        {a, WM_KILLFOCUS, kSent | kWParam, W(parent)},
        {parent, WM_SETFOCUS, kSent | kWParam, W(a)},
        {a, WM_DESTROY},
        {a, WM_NCDESTROY},
    }));
}

TEST_F(InputTest, StaleWindowsLeaveCaptureAndFocusAlone)
{
    SetCapture(a);
    SetFocus(a);
    // A destroyed handle: SetCapture and SetFocus with it return null, leave a holding both, and
    // send no window any message.
    HWND dead = MessageRecorder::Create();
    DestroyWindow(dead);
    recorder.Clear();
    EXPECT_EQ(nullptr, SetCapture(dead));
    EXPECT_EQ(nullptr, SetFocus(dead));
    EXPECT_EQ(a, GetCapture());
    EXPECT_EQ(a, GetFocus());
    EXPECT_TRUE(recorder.Matches({}));
}

TEST_F(InputTest, StandardCursorsAreDistinctAndStable)
{
    // Every id loads to a non-null handle, the same handle on each load, and no two ids share one.
    const LPCWSTR ids[] = {IDC_ARROW,  IDC_IBEAM,  IDC_WAIT,    IDC_CROSS,  IDC_UPARROW, IDC_SIZE,
                           IDC_ICON,   IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZEWE, IDC_SIZENS, IDC_SIZEALL,
                           IDC_NO,     IDC_HAND,   IDC_APPSTARTING, IDC_HELP};
    std::set<HCURSOR> seen;
    for (LPCWSTR id : ids) {
        HCURSOR cursor = LoadCursorW(nullptr, id);
        ASSERT_NE(nullptr, cursor);
        EXPECT_EQ(cursor, LoadCursorW(nullptr, id));
        seen.insert(cursor);
    }
    EXPECT_EQ(std::size(ids), seen.size());

    SetLastError(0);
    // An id that is not among the standard cursors fails with ERROR_RESOURCE_NAME_NOT_FOUND.
    EXPECT_EQ(nullptr, LoadCursorW(nullptr, MAKEINTRESOURCEW(32517)));
    EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND), GetLastError());
}

TEST_F(InputTest, SetCursorGivesThePreviousOne)
{
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
    SetCursor(arrow);
    EXPECT_EQ(arrow, SetCursor(hand));
    EXPECT_EQ(hand, GetCursor());
    SetLastError(0);
    // A handle that was never loaded as a cursor gives null and ERROR_INVALID_CURSOR_HANDLE, and
    // the current cursor stays.
    EXPECT_EQ(nullptr, SetCursor(reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(0x4321))));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_CURSOR_HANDLE), GetLastError());
    EXPECT_EQ(hand, GetCursor());
    // Setting null still returns the cursor it replaces.
    EXPECT_EQ(hand, SetCursor(nullptr));
}

TEST_F(InputTest, DefaultSetCursorAsksTheParentThenShowsTheClassCursor)
{
    HCURSOR cross = LoadCursorW(nullptr, IDC_CROSS);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hCursor = cross;
    wc.lpszClassName = u"QelCursorClass";
    ASSERT_TRUE(RegisterClassW(&wc));
    // A class whose procedure is the default one and whose cursor is the cross. The parent's
    // recorder gives no answer, so the child's default procedure goes on to show the class cursor.
    HWND child = CreateWindowExW(0, u"QelCursorClass", u"", WS_CHILD, 0, 0, 5, 5, parent, nullptr, nullptr, nullptr);
    SetCursor(nullptr);
    recorder.Clear();
    // The hit-test code goes in the low word of lParam and the mouse message in the high word.
    constexpr WORD kClientArea = 1;
    EXPECT_TRUE(SendMessageW(child, WM_SETCURSOR, W(child), MAKELPARAM(kClientArea, WM_MOUSEMOVE)));
    EXPECT_EQ(cross, GetCursor());
    EXPECT_TRUE(recorder.Matches({{parent, WM_SETCURSOR, kSent | kWParam, W(child)}}));

    // A parent that answers TRUE keeps the cursor its own.
    SetCursor(nullptr);
    recorder.SetAnswer([](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_SETCURSOR) return TRUE;
        return std::nullopt;
    });
    // The parent's TRUE ends the handling before the class cursor is set, so the cursor stays
    // null.
    EXPECT_TRUE(SendMessageW(child, WM_SETCURSOR, W(child), MAKELPARAM(kClientArea, WM_MOUSEMOVE)));
    EXPECT_EQ(nullptr, GetCursor());
    DestroyWindow(child);
    // Unregistered only after the child is destroyed, because a class cannot be unregistered while
    // a window of it is alive.
    UnregisterClassW(u"QelCursorClass", nullptr);
}

}  // namespace

// The analysis input reads Shift through GetKeyState while it handles Tab.
TEST(InputKeyState, KeyStateIsWhatTheThreadSetAndStaysWithIt)
{
    BYTE keys[256] = {};
    // A thread that has set nothing reads every key as up and untoggled.
    EXPECT_EQ(0, GetKeyState(VK_SHIFT));
    keys[VK_SHIFT] = 0x80;
    keys[VK_CONTROL] = 0x01;
    ASSERT_TRUE(SetKeyboardState(keys));
    // The high bit of a key's byte shows as 0x8000 (down) and the low bit as 1 (toggled).
    EXPECT_TRUE(GetKeyState(VK_SHIFT) & 0x8000);
    EXPECT_EQ(1, GetKeyState(VK_CONTROL));  // toggled, not down
    // A null buffer fails.
    EXPECT_FALSE(SetKeyboardState(nullptr));
    BYTE back[256] = {};
    ASSERT_TRUE(GetKeyboardState(back));
    EXPECT_EQ(0x80, back[VK_SHIFT]);
    // Another thread has a state of its own.
    SHORT other = -1;
    // A new thread reads its own state, in which nothing is set.
    std::thread([&] { other = GetKeyState(VK_SHIFT); }).join();
    EXPECT_EQ(0, other);
}
