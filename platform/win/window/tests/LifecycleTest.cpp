// Creating and destroying windows: the messages and their order, classes, window longs,
// texts, geometry and visibility, and what a dead handle answers.
#include <gtest/gtest.h>

#include "MessageRecorder.h"
#include "win/file.h"
#include "win/window.h"

using namespace wndtest;

namespace {

LPARAM Handle(HWND hwnd) { return reinterpret_cast<LPARAM>(hwnd); }

class LifecycleTest : public ::testing::Test {
protected:
    MessageRecorder recorder;
};

TEST_F(LifecycleTest, CreationSendsNcCreateCreateSizeMoveAndTellsTheParent)
{
    HWND parent = MessageRecorder::Create(nullptr, 0, {10, 20, 110, 100});
    ASSERT_TRUE(parent);
    HWND child = MessageRecorder::Create(parent, 0, {5, 6, 35, 26}, u"", 42);
    ASSERT_TRUE(child);

    EXPECT_TRUE(recorder.Matches({
        {parent, WM_NCCREATE},
        {parent, WM_CREATE},
        {parent, WM_SIZE, kSent | kWParam | kLParam, SIZE_RESTORED, MAKELPARAM(100, 80)},
        {parent, WM_MOVE, kSent | kLParam, 0, MAKELPARAM(10, 20)},
        {child, WM_NCCREATE},
        {child, WM_CREATE},
        {child, WM_SIZE, kSent | kLParam, 0, MAKELPARAM(30, 20)},
        {child, WM_MOVE, kSent | kLParam, 0, MAKELPARAM(5, 6)},
        {parent, WM_PARENTNOTIFY, kSent | kWParam | kLParam, MAKEWPARAM(WM_CREATE, 42), Handle(child)},
    }));
    DestroyWindow(parent);
}

TEST_F(LifecycleTest, DestroySendsDestroyParentFirstAndNcDestroyChildrenFirst)
{
    HWND parent = MessageRecorder::Create();
    HWND child = MessageRecorder::Create(parent);
    HWND grandchild = MessageRecorder::Create(child);
    HWND second = MessageRecorder::Create(parent);
    recorder.Clear();

    ASSERT_TRUE(DestroyWindow(parent));

    EXPECT_TRUE(recorder.Matches({
        {parent, WM_DESTROY},
        {child, WM_DESTROY},
        {grandchild, WM_DESTROY},
        {second, WM_DESTROY},
        {grandchild, WM_NCDESTROY},
        {child, WM_NCDESTROY},
        {second, WM_NCDESTROY},
        {parent, WM_NCDESTROY},
    }));
    for (HWND hwnd : {parent, child, grandchild, second}) EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(LifecycleTest, DestroyingAChildTellsItsParentFirst)
{
    HWND parent = MessageRecorder::Create();
    HWND child = MessageRecorder::Create(parent, 0, {0, 0, 10, 10}, u"", 7);
    recorder.Clear();

    ASSERT_TRUE(DestroyWindow(child));

    EXPECT_TRUE(recorder.Matches({
        {parent, WM_PARENTNOTIFY, kSent | kWParam | kLParam, MAKEWPARAM(WM_DESTROY, 7), Handle(child)},
        {child, WM_DESTROY},
        {child, WM_NCDESTROY},
    }));
    EXPECT_TRUE(IsWindow(parent));
    EXPECT_FALSE(IsChild(parent, child));
    DestroyWindow(parent);
}

TEST_F(LifecycleTest, TheWindowAnswersUntilItsNcDestroy)
{
    HWND hwnd = MessageRecorder::Create();
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 1234);
    LONG_PTR seenInNcDestroy = 0;
    BOOL liveInDestroy = FALSE;
    recorder.SetAnswer([&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_DESTROY) liveInDestroy = IsWindow(h);
        if (m == WM_NCDESTROY) seenInNcDestroy = GetWindowLongPtrW(h, GWLP_USERDATA);
        return std::nullopt;
    });
    DestroyWindow(hwnd);
    EXPECT_TRUE(liveInDestroy);
    EXPECT_EQ(1234, seenInNcDestroy);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(LifecycleTest, DestroyInsideDestroyIsIgnored)
{
    HWND hwnd = MessageRecorder::Create();
    recorder.Clear();
    recorder.SetAnswer([&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_DESTROY) {
            EXPECT_TRUE(DestroyWindow(h));
        }
        return std::nullopt;
    });
    DestroyWindow(hwnd);
    EXPECT_TRUE(recorder.Matches({{hwnd, WM_DESTROY}, {hwnd, WM_NCDESTROY}}));
}

TEST_F(LifecycleTest, RefusedCreationGivesNullAndEndsTheWindow)
{
    struct Case {
        UINT refusing;
        LRESULT answer;
        std::vector<UINT> expected;
    };
    const Case cases[] = {
        {WM_NCCREATE, FALSE, {WM_NCCREATE, WM_NCDESTROY}},
        {WM_CREATE, -1, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(MessageName(c.refusing));
        recorder.Clear();
        HWND seen = nullptr;
        recorder.SetAnswer([&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
            seen = h;
            if (m == c.refusing) return c.answer;
            return std::nullopt;
        });
        EXPECT_EQ(nullptr, MessageRecorder::Create());
        std::vector<Message> expected;
        for (UINT m : c.expected) expected.push_back({seen, m});
        EXPECT_TRUE(recorder.Matches(expected));
        EXPECT_FALSE(IsWindow(seen));
    }
}

TEST_F(LifecycleTest, CreateStructCarriesTheParametersAndTheText)
{
    int param = 0;
    const CREATESTRUCTW* seen = nullptr;
    CREATESTRUCTW copy{};
    recorder.SetAnswer([&](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        if (m == WM_CREATE) {
            seen = reinterpret_cast<const CREATESTRUCTW*>(l);
            copy = *seen;
        }
        return std::nullopt;
    });
    HWND hwnd = MessageRecorder::Create(nullptr, 0, {3, 4, 53, 44}, u"Thermal view", 0, &param);
    ASSERT_TRUE(seen);
    EXPECT_EQ(&param, copy.lpCreateParams);
    EXPECT_EQ(3, copy.x);
    EXPECT_EQ(4, copy.y);
    EXPECT_EQ(50, copy.cx);
    EXPECT_EQ(40, copy.cy);
    WCHAR text[32];
    EXPECT_EQ(12, GetWindowTextW(hwnd, text, 32));
    EXPECT_EQ(std::u16string(u"Thermal view"), std::u16string(text));
    DestroyWindow(hwnd);
}

TEST_F(LifecycleTest, VisibleStyleShowsTheWindowAfterCreation)
{
    BOOL visibleInCreate = TRUE;
    recorder.SetAnswer([&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_CREATE) visibleInCreate = IsWindowVisible(h);
        return std::nullopt;
    });
    recorder.Ignore({WM_PAINT, WM_ERASEBKGND});
    HWND hwnd = MessageRecorder::Create(nullptr, WS_VISIBLE);
    EXPECT_FALSE(visibleInCreate);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_TRUE(recorder.Matches({
        {hwnd, WM_NCCREATE},
        {hwnd, WM_CREATE},
        {hwnd, WM_SIZE},
        {hwnd, WM_MOVE},
        {hwnd, WM_SHOWWINDOW, kSent | kWParam, TRUE},
        {hwnd, WM_WINDOWPOSCHANGING},
        {hwnd, WM_WINDOWPOSCHANGED},
    }));
    DestroyWindow(hwnd);
}

TEST_F(LifecycleTest, ChildIsVisibleOnlyWithItsParent)
{
    HWND parent = MessageRecorder::Create();
    HWND child = MessageRecorder::Create(parent, WS_VISIBLE);
    EXPECT_FALSE(IsWindowVisible(child));
    EXPECT_FALSE(ShowWindow(parent, SW_SHOW));  // was hidden
    EXPECT_TRUE(IsWindowVisible(child));
    EXPECT_TRUE(ShowWindow(parent, SW_SHOW));  // was visible
    recorder.Clear();
    EXPECT_TRUE(ShowWindow(parent, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(child));
    EXPECT_TRUE(recorder.Matches({
        {parent, WM_SHOWWINDOW, kSent | kWParam, FALSE},
        {parent, WM_WINDOWPOSCHANGING},
        {parent, WM_WINDOWPOSCHANGED},
    }));
    DestroyWindow(parent);
}

TEST_F(LifecycleTest, MoveWindowSendsPositionChangeThenMoveAndSize)
{
    HWND hwnd = MessageRecorder::Create(nullptr, 0, {0, 0, 100, 80});
    recorder.Clear();
    ASSERT_TRUE(MoveWindow(hwnd, 7, 8, 60, 50, TRUE));
    EXPECT_TRUE(recorder.Matches({
        {hwnd, WM_WINDOWPOSCHANGING},
        {hwnd, WM_WINDOWPOSCHANGED},
        {hwnd, WM_MOVE, kSent | kLParam, 0, MAKELPARAM(7, 8)},
        {hwnd, WM_SIZE, kSent | kWParam | kLParam, SIZE_RESTORED, MAKELPARAM(60, 50)},
    }));
    RECT rc;
    ASSERT_TRUE(GetClientRect(hwnd, &rc));
    EXPECT_EQ((RECT{0, 0, 60, 50}).right, rc.right);
    EXPECT_EQ(50, rc.bottom);

    // Only what changed is reported.
    recorder.Clear();
    SetWindowPos(hwnd, nullptr, 0, 0, 61, 50, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_TRUE(recorder.Matches({
        {hwnd, WM_WINDOWPOSCHANGING},
        {hwnd, WM_WINDOWPOSCHANGED},
        {hwnd, WM_SIZE, kSent | kLParam, 0, MAKELPARAM(61, 50)},
    }));
    DestroyWindow(hwnd);
}

TEST_F(LifecycleTest, ChildCoordinatesAddUpToTheScreen)
{
    HWND parent = MessageRecorder::Create(nullptr, 0, {100, 200, 400, 500});
    HWND child = MessageRecorder::Create(parent, 0, {10, 20, 60, 70});
    RECT rc;
    ASSERT_TRUE(GetWindowRect(child, &rc));
    EXPECT_EQ(110, rc.left);
    EXPECT_EQ(220, rc.top);
    EXPECT_EQ(160, rc.right);
    EXPECT_EQ(270, rc.bottom);
    POINT pt{5, 6};
    ASSERT_TRUE(ClientToScreen(child, &pt));
    EXPECT_EQ(115, pt.x);
    EXPECT_EQ(226, pt.y);
    ASSERT_TRUE(ScreenToClient(parent, &pt));
    EXPECT_EQ(15, pt.x);
    EXPECT_EQ(26, pt.y);
    EXPECT_EQ(parent, GetParent(child));
    EXPECT_EQ(nullptr, GetParent(parent));
    EXPECT_TRUE(IsChild(parent, child));
    DestroyWindow(parent);
}

TEST_F(LifecycleTest, EnablingTellsTheWindowOnlyOfAChange)
{
    HWND hwnd = MessageRecorder::Create();
    recorder.Clear();
    EXPECT_FALSE(EnableWindow(hwnd, FALSE));  // it was enabled
    EXPECT_FALSE(IsWindowEnabled(hwnd));
    EXPECT_TRUE(EnableWindow(hwnd, FALSE));  // already disabled: nothing sent
    EXPECT_TRUE(EnableWindow(hwnd, TRUE));
    EXPECT_TRUE(IsWindowEnabled(hwnd));
    EXPECT_TRUE(recorder.Matches({
        {hwnd, WM_ENABLE, kSent | kWParam, FALSE},
        {hwnd, WM_ENABLE, kSent | kWParam, TRUE},
    }));
    DestroyWindow(hwnd);
}

TEST_F(LifecycleTest, WindowTextGoesThroughMessages)
{
    HWND hwnd = MessageRecorder::Create();
    recorder.Clear();
    ASSERT_TRUE(SetWindowTextW(hwnd, u"Spot 1"));
    EXPECT_EQ(6, GetWindowTextLengthW(hwnd));
    WCHAR small[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(3, GetWindowTextW(hwnd, small, 4));
    EXPECT_EQ(std::u16string(u"Spo"), std::u16string(small));
    EXPECT_TRUE(recorder.Matches({
        {hwnd, WM_SETTEXT},
        {hwnd, WM_GETTEXTLENGTH},
        {hwnd, WM_GETTEXT, kSent | kWParam, 4},
    }));
    DestroyWindow(hwnd);
}

TEST_F(LifecycleTest, IconsAreKeptPerKindAndSettingOneAnswersThePrevious)
{
    HWND hwnd = MessageRecorder::Create(nullptr, 0, {0, 0, 10, 10}, u"", 0);
    const auto big = reinterpret_cast<HICON>(0x1234);
    const auto small = reinterpret_cast<HICON>(0x5678);
    EXPECT_EQ(0, SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big)));
    EXPECT_EQ(0, SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small)));
    EXPECT_EQ(reinterpret_cast<LRESULT>(big), SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0));
    EXPECT_EQ(reinterpret_cast<LRESULT>(small), SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0));
    EXPECT_EQ(reinterpret_cast<LRESULT>(big), SendMessageW(hwnd, WM_SETICON, ICON_BIG, 0));
    EXPECT_EQ(0, SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0));
    EXPECT_EQ(0, SendMessageW(hwnd, WM_GETICON, 7, 0));  // no such kind
    DestroyWindow(hwnd);
}

TEST_F(LifecycleTest, WindowLongsAndExtraBytes)
{
    HWND hwnd = MessageRecorder::Create(nullptr, 0, {0, 0, 10, 10}, u"", 0);
    EXPECT_EQ(0, SetWindowLongPtrW(hwnd, GWLP_USERDATA, 77));
    EXPECT_EQ(77, GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    EXPECT_EQ(0, SetWindowLongPtrW(hwnd, 8, -5));  // the last pointer-sized slot of 16 bytes
    EXPECT_EQ(-5, GetWindowLongPtrW(hwnd, 8));
    // A 32-bit slot at the very end: the upper half of the pointer-sized value before it.
    EXPECT_EQ(-1, SetWindowLongW(hwnd, 12, 9));
    EXPECT_EQ(9, GetWindowLongW(hwnd, 12));
    EXPECT_EQ(-5, GetWindowLongW(hwnd, 8));

    struct Case {
        int index;
        bool wide;
    };
    const Case outside[] = {{9, true}, {13, false}, {16, false}, {-1, true}, {-100, false}, {0x7FFFFFFF, true}};
    for (const Case& c : outside) {
        SCOPED_TRACE(c.index);
        SetLastError(0);
        if (c.wide)
            EXPECT_EQ(0, SetWindowLongPtrW(hwnd, c.index, 1));
        else
            EXPECT_EQ(0, GetWindowLongW(hwnd, c.index));
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_INDEX), GetLastError());
    }
    EXPECT_EQ(0, GetWindowLongW(hwnd, GWL_STYLE) & static_cast<LONG>(WS_CHILD));
    DestroyWindow(hwnd);
}

LRESULT CALLBACK Subclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_USER + 5) return 555;
    return CallWindowProcW(previous, hwnd, message, wParam, lParam);
}

TEST_F(LifecycleTest, ReplacingTheWindowProcedure)
{
    HWND hwnd = MessageRecorder::Create();
    const LONG_PTR previous = SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Subclass));
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(&MessageRecorder::Proc), previous);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, previous);
    recorder.Clear();
    EXPECT_EQ(555, SendMessageW(hwnd, WM_USER + 5, 0, 0));
    SendMessageW(hwnd, WM_USER + 6, 0, 0);
    EXPECT_TRUE(recorder.Matches({{hwnd, WM_USER + 6}}));
    // A null procedure would be called later; it is refused now.
    SetLastError(0);
    EXPECT_EQ(0, SetWindowLongPtrW(hwnd, GWLP_WNDPROC, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, previous);
    DestroyWindow(hwnd);
}

TEST_F(LifecycleTest, ClassesAreFoundByNameWhateverTheCaseAndOnlyOnce)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"QelLifecycleClass";
    const ATOM atom = RegisterClassW(&wc);
    ASSERT_NE(0, atom);
    SetLastError(0);
    EXPECT_EQ(0, RegisterClassW(&wc));
    EXPECT_EQ(static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS), GetLastError());

    HWND byName = CreateWindowExW(0, u"qellifecycleCLASS", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    HWND byAtom = CreateWindowExW(0, MAKEINTATOM(atom), u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(byName);
    EXPECT_TRUE(byAtom);
    WNDCLASSW info{};
    EXPECT_TRUE(GetClassInfoW(nullptr, u"QELLIFECYCLECLASS", &info));
    EXPECT_EQ(std::u16string(u"QelLifecycleClass"), std::u16string(info.lpszClassName));

    SetLastError(0);
    EXPECT_FALSE(UnregisterClassW(u"QelLifecycleClass", nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS), GetLastError());
    DestroyWindow(byName);
    DestroyWindow(byAtom);
    EXPECT_TRUE(UnregisterClassW(u"QelLifecycleClass", nullptr));
    SetLastError(0);
    EXPECT_EQ(nullptr,
              CreateWindowExW(0, u"QelLifecycleClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS), GetLastError());
}

TEST_F(LifecycleTest, BadCreationArgumentsAreRefused)
{
    WNDCLASSW noProc{};
    noProc.lpszClassName = u"QelNoProc";
    SetLastError(0);
    EXPECT_EQ(0, RegisterClassW(&noProc));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());

    SetLastError(0);
    EXPECT_EQ(nullptr, CreateWindowExW(0, MessageRecorder::ClassName(), u"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr,
                                       nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_TLW_WITH_WSCHILD), GetLastError());

    HWND dead = MessageRecorder::Create();
    DestroyWindow(dead);
    SetLastError(0);
    EXPECT_EQ(nullptr, MessageRecorder::Create(dead));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), GetLastError());

    // Sizes below zero are taken as zero.
    HWND flat = MessageRecorder::Create(nullptr, 0, {0, 0, -10, -10});
    RECT rc{1, 1, 1, 1};
    ASSERT_TRUE(GetClientRect(flat, &rc));
    EXPECT_EQ(0, rc.right);
    EXPECT_EQ(0, rc.bottom);
    DestroyWindow(flat);
}

// Every call given a destroyed window, or a value that never was one, fails with
// ERROR_INVALID_WINDOW_HANDLE and its failure value.
TEST_F(LifecycleTest, StaleHandlesFailCleanly)
{
    HWND destroyed = MessageRecorder::Create();
    DestroyWindow(destroyed);
    const HWND madeUp = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x12345678));
    MSG msg{};
    RECT rc{};
    POINT pt{};
    PAINTSTRUCT ps{};
    WCHAR text[8];
    struct Call {
        const char* name;
        std::function<bool(HWND)> fails;
    };
    const Call calls[] = {
        {"DestroyWindow", [](HWND h) { return !DestroyWindow(h); }},
        {"SendMessageW", [](HWND h) { return SendMessageW(h, WM_USER, 0, 0) == 0; }},
        {"PostMessageW", [](HWND h) { return !PostMessageW(h, WM_USER, 0, 0); }},
        {"GetWindowLongPtrW", [](HWND h) { return GetWindowLongPtrW(h, GWLP_USERDATA) == 0; }},
        {"SetWindowLongPtrW", [](HWND h) { return SetWindowLongPtrW(h, GWLP_USERDATA, 1) == 0; }},
        {"SetWindowTextW", [](HWND h) { return !SetWindowTextW(h, u"x"); }},
        {"GetWindowTextW", [&](HWND h) { return GetWindowTextW(h, text, 8) == 0; }},
        {"GetClientRect", [&](HWND h) { return !GetClientRect(h, &rc); }},
        {"GetWindowRect", [&](HWND h) { return !GetWindowRect(h, &rc); }},
        {"ClientToScreen", [&](HWND h) { return !ClientToScreen(h, &pt); }},
        {"MoveWindow", [](HWND h) { return !MoveWindow(h, 0, 0, 1, 1, TRUE); }},
        {"ShowWindow", [](HWND h) { return !ShowWindow(h, SW_SHOW); }},
        {"GetParent", [](HWND h) { return GetParent(h) == nullptr; }},
        {"SetTimer", [](HWND h) { return SetTimer(h, 1, 10, nullptr) == 0; }},
        {"KillTimer", [](HWND h) { return !KillTimer(h, 1); }},
        {"InvalidateRect", [](HWND h) { return !InvalidateRect(h, nullptr, TRUE); }},
        {"UpdateWindow", [](HWND h) { return !UpdateWindow(h); }},
        {"BeginPaint", [&](HWND h) { return BeginPaint(h, &ps) == nullptr; }},
        {"GetDC", [](HWND h) { return GetDC(h) == nullptr; }},
        {"SetCapture", [](HWND h) { return SetCapture(h) == nullptr && GetCapture() == nullptr; }},
        {"SetFocus", [](HWND h) { return SetFocus(h) == nullptr && GetFocus() == nullptr; }},
        {"DispatchMessageW", [&](HWND h) {
             msg = MSG{h, WM_USER, 0, 0, 0, {}};
             return DispatchMessageW(&msg) == 0;
         }},
        {"PeekMessageW", [&](HWND h) { return !PeekMessageW(&msg, h, 0, 0, PM_REMOVE); }},
        {"GetMessageW", [&](HWND h) { return GetMessageW(&msg, h, 0, 0) == -1; }},
    };
    recorder.Clear();
    for (HWND stale : {destroyed, madeUp}) {
        for (const Call& call : calls) {
            SCOPED_TRACE(call.name);
            SetLastError(0);
            EXPECT_TRUE(call.fails(stale));
            EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
        }
        EXPECT_FALSE(IsWindow(stale));
        EXPECT_FALSE(IsWindowVisible(stale));
    }
    EXPECT_TRUE(recorder.Matches({}));
}

}  // namespace

namespace {

TEST(FindWindow, FindsTheFirstLiveTopLevelWindowOfTheClassAndText)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"FindMeClass";
    RegisterClassW(&wc);
    EXPECT_EQ(nullptr, FindWindowW(u"FindMeClass", nullptr));
    HWND first = CreateWindowExW(0, u"FindMeClass", u"one", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HWND child = CreateWindowExW(0, u"FindMeClass", u"two", WS_CHILD, 0, 0, 5, 5, first, nullptr, nullptr, nullptr);
    HWND second = CreateWindowExW(0, u"FindMeClass", u"two", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(first && child && second);
    EXPECT_EQ(first, FindWindowW(u"findmeclass", nullptr));
    // Children are not searched; the text must match exactly.
    EXPECT_EQ(second, FindWindowW(u"FindMeClass", u"two"));
    EXPECT_EQ(nullptr, FindWindowW(u"FindMeClass", u"TWO"));
    EXPECT_EQ(nullptr, FindWindowW(u"OtherClass", nullptr));
    EXPECT_EQ(nullptr, FindWindowW(nullptr, nullptr));
    DestroyWindow(first);
    EXPECT_EQ(second, FindWindowW(u"FindMeClass", nullptr));
    DestroyWindow(second);
    EXPECT_EQ(nullptr, FindWindowW(u"FindMeClass", nullptr));
}

}  // namespace
