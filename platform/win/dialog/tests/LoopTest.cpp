// A program's own loops under the script: a modeless dialog driven through its
// GetMessage/IsDialogMessage loop (typing, Tab, Enter, the exit code), timers on the
// test's clock, and a popup's capture loop answered with keys and clicks, as a colour
// picker's cells are.
#include "DialogTestSupport.h"

#include "win/sync.h"
#include "win/text.h"

using namespace dlgtest;

namespace {

// Control ids for the main dialog; the expected log names the edits by these numbers, so 51 is
// kFirst and 52 is kSecond.
enum : WORD { kMainDialog = 860, kFirst = 51, kSecond = 52 };

const DLGCONTROL kControls[] = {
    {kFirst, WC_EDITW, 8, 8, 80, 12, nullptr, 0, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0},
    {kSecond, WC_EDITW, 8, 24, 80, 12, nullptr, 0, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0},
    {IDOK, WC_BUTTONW, 100, 8, 50, 14, u"Start", 0, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
};
// WS_VISIBLE in the template makes the modeless dialog show itself on creation, with no ShowWindow
// call in the test.
const DLGTABLE kTemplate = {kMainDialog, 160, 44, WS_POPUP | WS_CAPTION | WS_VISIBLE, u"Main", 0, nullptr, 0, kControls,
                            static_cast<UINT>(std::size(kControls))};

// Points at the running test's log; main_proc writes to it without a null check, so it must be set
// before the dialog can get WM_COMMAND and cleared only after the dialog is gone.
std::vector<std::string>* g_log = nullptr;

std::u16string text_of(HWND hwnd)
{
    char16_t buffer[256]{};
    // Reads at most 255 characters plus the terminator; the buffer starts zeroed, so a failed read
    // gives an empty string.
    GetWindowTextW(hwnd, buffer, 256);
    return buffer;
}

// Returns TRUE for every WM_COMMAND. A kill-focus notice is logged from whichever edit sends it.
// The OK click destroys the dialog itself rather than calling EndDialog, then posts the quit code
// 7 that run_loop returns.
INT_PTR CALLBACK main_proc(HWND hDlg, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wParam) == EN_KILLFOCUS) g_log->push_back("KILLFOCUS " + std::to_string(LOWORD(wParam)));
        if (LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED) {
            g_log->push_back("OK");
            // Destroying the dialog before posting the quit is what makes the still-focused second
            // edit send its last kill-focus notice after "OK" in the expected log.
            DestroyWindow(hDlg);
            PostQuitMessage(7);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

// The program's loop, as a program with a modeless main dialog runs it.
int run_loop(HWND main)
{
    MSG msg;
    // GetMessageW returns 0 on WM_QUIT, which ends the loop with the quit code in msg.wParam; a
    // negative return ends it too.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // IsWindow guards the call after main_proc has destroyed the dialog, because the loop
        // keeps running until the posted WM_QUIT arrives; messages IsDialogMessageW takes, such as
        // Tab and Enter, skip translation and dispatch here.
        if (IsWindow(main) && IsDialogMessageW(main, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

TEST(LoopTest, ModelessDialogIsDrivenThroughItsOwnLoop)
{
    std::vector<std::string> log;
    g_log = &log;
    const HWND main = CreateDialogIndirectParamW(nullptr, &kTemplate, nullptr, main_proc, 0);
    ASSERT_NE(main, nullptr);
    std::u16string first, second;
    qeltest::StrictScript script;
    // Each idle step runs when the loop waits for a message, so the keys it posts are handled
    // before the next step checks them: "12" into the first edit, Tab to the second, "3" there,
    // then Enter on the default button, which ends the loop with 7.
    script.idle([&] { win::ui::PostChars(u"12"); })
        .idle([&] {
            EXPECT_EQ(text_of(GetDlgItem(main, kFirst)), u"12");
            win::ui::PostKey(VK_TAB);  // the loop's IsDialogMessage moves the focus
        })
        .idle([&] {
            EXPECT_EQ(GetFocus(), GetDlgItem(main, kSecond));
            win::ui::PostChars(u"3");
        })
        .idle([&] {
            // The texts are read here, before Enter destroys the dialog; once run_loop returns the
            // edits no longer exist.
            first = text_of(GetDlgItem(main, kFirst));
            second = text_of(GetDlgItem(main, kSecond));
            win::ui::PostKey(VK_RETURN);  // the default button
        });
    EXPECT_EQ(run_loop(main), 7);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_EQ(first, u"12");
    EXPECT_EQ(second, u"3");
    // The focused edit hears it lose the focus as the dialog goes.
    EXPECT_EQ(log, (std::vector<std::string>{"KILLFOCUS 51", "OK", "KILLFOCUS 52"}));
    g_log = nullptr;
}

TEST(LoopTest, LoopLeftIdleWithoutAStepFailsAndEnds)
{
    // Created before g_log is set, which holds because WM_INITDIALOG does not touch the log.
    const HWND main = CreateDialogIndirectParamW(nullptr, &kTemplate, nullptr, main_proc, 0);
    std::vector<std::string> log;
    g_log = &log;
    int exitCode = -1;
    std::vector<std::string> failures;
    {
        // A plain Script with no steps: when the loop waits with nothing to do, the script records
        // a failure and ends the loop, which returns 0 here since main_proc never posts its quit.
        win::ui::Script script;
        exitCode = run_loop(main);
        // The failures are copied while the script still exists, inside its block.
        failures = script.failures();
    }
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("message loop waiting"), std::string::npos) << failures[0];
    // The dialog is destroyed while g_log still points at the log, since destroying it can send
    // notices to main_proc.
    DestroyWindow(main);
    g_log = nullptr;
}

// Timers

struct TimerLog {
    // Tick counts come from the fake clock, so they are exact values such as 5100 rather than real
    // time.
    std::vector<std::pair<UINT_PTR, DWORD>> fired;  // timer id, tick count when it came
    // When set, the first WM_TIMER posts quit code 3, which ends a GetMessageW loop after one
    // timer.
    bool quitAfterFirst = false;
};
TimerLog* g_timers = nullptr;

LRESULT CALLBACK timer_window(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // With g_timers null, timer messages fall through to DefWindowProcW, so a window outliving its
    // test records nothing.
    if (message == WM_TIMER && g_timers) {
        g_timers->fired.emplace_back(wParam, GetTickCount());
        if (g_timers->quitAfterFirst) PostQuitMessage(3);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND make_timer_window()
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = timer_window;
    wc.lpszClassName = u"QelTimerTestWindow";
    // Registering the same class name again fails; the result is ignored because the class from
    // the first registration still serves CreateWindowExW.
    RegisterClassW(&wc);
    return CreateWindowExW(0, u"QelTimerTestWindow", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

TEST(LoopTest, TimersFallDueOnTheTestsClockInOrder)
{
    TimerLog timers;
    g_timers = &timers;
    // The fake clock starts at 5000 and moves only by advance; GetTickCount reads it, as the next
    // check shows.
    win::ui::FakeClock clock(5000);
    const HWND hwnd = make_timer_window();
    EXPECT_EQ(GetTickCount(), 5000u);
    // With the clock at 5000, timer 12000 falls due at 5100 and timer 7 at 5150.
    SetTimer(hwnd, 12000, 100, nullptr);
    SetTimer(hwnd, 7, 150, nullptr);
    clock.advance(99);
    // PumpMessages delivers whatever has fallen due; at 5099 nothing has.
    win::ui::PumpMessages();
    EXPECT_TRUE(timers.fired.empty());
    clock.advance(1);
    win::ui::PumpMessages();
    ASSERT_EQ(timers.fired.size(), 1u);
    EXPECT_EQ(timers.fired[0], (std::pair<UINT_PTR, DWORD>{12000, 5100}));
    // A new period for the same timer starts from now.
    SetTimer(hwnd, 12000, 250, nullptr);
    clock.advance(100);  // 5200: only timer 7 (due at 5150)
    win::ui::PumpMessages();
    clock.advance(150);  // 5350: 12000 is due, and 7 again (5300)
    win::ui::PumpMessages();
    // Far behind: each timer comes once, not once per period missed.
    clock.advance(1000);
    // At 6350 both timers are many periods late, yet each appears only once in the expected list.
    win::ui::PumpMessages();
    // Once both are killed, a further 1000 ticks bring nothing, so the expected list ends at 6350.
    KillTimer(hwnd, 7);
    KillTimer(hwnd, 12000);
    clock.advance(1000);
    win::ui::PumpMessages();
    // At 5350 and at 6350 timer 7 comes before 12000 because 7 fell due earlier each time, which
    // is the order the test name asks for.
    const std::vector<std::pair<UINT_PTR, DWORD>> expected = {
        {12000, 5100}, {7, 5200}, {7, 5350}, {12000, 5350}, {7, 6350}, {12000, 6350},
    };
    EXPECT_EQ(timers.fired, expected);
    DestroyWindow(hwnd);
    g_timers = nullptr;
}

TEST(LoopTest, LoopWaitingForATimerIsAnIdlePointWhereTheTestMovesTheClock)
{
    TimerLog timers;
    // The first WM_TIMER posts quit, so the bare loop below ends after exactly one timer.
    timers.quitAfterFirst = true;
    g_timers = &timers;
    win::ui::FakeClock clock(1000);
    const HWND hwnd = make_timer_window();
    SetTimer(hwnd, 12000, 40, nullptr);
    qeltest::StrictScript script;
    // The loop blocks in GetMessageW with only a timer pending; the script takes that wait as an
    // idle point and runs this step, moving the clock to 1040 so the 40-tick timer falls due.
    script.idle([&] { clock.advance(40); });
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    // msg holds the WM_QUIT, whose wParam is the code 3 posted by timer_window.
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(timers.fired, (std::vector<std::pair<UINT_PTR, DWORD>>{{12000, 1040}}));
    DestroyWindow(hwnd);
    g_timers = nullptr;
}

// A popup with its own capture loop: eight colour cells, four to a row, chosen with a
// click or with the arrows and Enter; Escape or losing the capture cancels.

constexpr int kCell = 20;
// Cell colours in index order: cell i is drawn at column i % 4 and row i / 4.
const COLORREF kCells[8] = {RGB(0, 0, 0),     RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(0, 0, 128),
                            RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(0, 0, 255),   RGB(255, 255, 0)};

// hot is the highlighted cell, 0 to 7; chosen stays -1 unless a click or Enter picks a cell, so
// Escape or a lost capture returns -1.
struct PickerState {
    int hot = 0;
    int chosen = -1;
};

LRESULT CALLBACK picker_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until pick_colour stores its PickerState, so a WM_PAINT before then goes to
    // DefWindowProcW.
    auto* state = reinterpret_cast<PickerState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_PAINT && state) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        for (int i = 0; i < 8; ++i) {
            // Cell 5, for example, is column 1 and row 1, spanning x 20 to 40 and y 20 to 40.
            RECT rc{(i % 4) * kCell, (i / 4) * kCell, (i % 4 + 1) * kCell, (i / 4 + 1) * kCell};
            // Each cell is first filled whole with the frame colour, the highlight one for the hot
            // cell, and then its rectangle 3 pixels in from each side with its own colour, which
            // leaves a 3-pixel frame.
            HBRUSH frameBrush = CreateSolidBrush(i == state->hot ? RGB(0, 120, 215) : RGB(240, 240, 240));
            FillRect(dc, &rc, frameBrush);
            DeleteObject(frameBrush);
            InflateRect(&rc, -3, -3);
            HBRUSH brush = CreateSolidBrush(kCells[i]);
            FillRect(dc, &rc, brush);
            DeleteObject(brush);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The popup's loop: it runs while the popup holds the capture, and hands a WM_QUIT on to
// the loop outside it.
int pick_colour(std::vector<std::string>* snapshotNames = nullptr)
{
    // The class is registered once per process; later calls reuse the result of the first
    // registration.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = picker_proc;
        wc.lpszClassName = u"ColorPicker";
        return RegisterClassW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    PickerState state;
    // Sized to exactly four cells by two, so the paint loop covers the whole client area and no
    // erase is needed.
    const HWND popup = CreateWindowExW(0, u"ColorPicker", u"", WS_POPUP | WS_VISIBLE, 100, 100, 4 * kCell, 2 * kCell,
                                       nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(popup, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
    // The loop lives only while the popup holds the capture; releasing it on a click, Enter or
    // Escape, or losing it to anything else, ends the loop.
    SetCapture(popup);
    while (GetCapture() == popup) {
        MSG msg;
        // On WM_QUIT the quit is posted again with the same code so that an outer loop still sees
        // it.
        if (!GetMessageW(&msg, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        switch (msg.message) {
        case WM_MOUSEMOVE:
            // Row and column are clamped so a point outside the popup still maps to an edge cell;
            // for the click at (45, 25) the row is 25 / 20 = 1 and the column 45 / 20 = 2, giving
            // cell 1 * 4 + 2 = 6.
            state.hot = std::clamp(GET_Y_LPARAM(msg.lParam) / kCell, 0, 1) * 4 + std::clamp(GET_X_LPARAM(msg.lParam) / kCell, 0, 3);
            InvalidateRect(popup, nullptr, FALSE);
            break;
        case WM_LBUTTONUP:
            // A button-up picks the cell set by the latest mouse move, so the click test relies on
            // that move arriving before the release.
            state.chosen = state.hot;
            ReleaseCapture();
            break;
        case WM_KEYDOWN:
            // Left and right step through the index and so wrap across rows; down from 5 gives
            // min(9, 7) = 7 and up from 2 gives 0, so moves past an edge stop at the nearest end.
            if (msg.wParam == VK_RIGHT) state.hot = std::min(state.hot + 1, 7);
            if (msg.wParam == VK_LEFT) state.hot = std::max(state.hot - 1, 0);
            if (msg.wParam == VK_DOWN) state.hot = std::min(state.hot + 4, 7);
            if (msg.wParam == VK_UP) state.hot = std::max(state.hot - 4, 0);
            if (msg.wParam == VK_RETURN) state.chosen = state.hot;
            if (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE) ReleaseCapture();
            InvalidateRect(popup, nullptr, FALSE);
            if (snapshotNames && msg.wParam == VK_DOWN) {
                // UpdateWindow paints the invalidated popup at once, so the snapshot shows the new
                // hot cell.
                UpdateWindow(popup);
                qeltest::PngPixels png;
                EXPECT_TRUE(Snapshot(popup, "colour-picker.png", png));
                // The hot cell (the sixth) is framed in the highlight colour.
                EXPECT_EQ(png.At(kCell + 1, kCell + 1), RGB(0, 120, 215));
                // (30, 30) lies inside cell 5's inner rectangle, which spans 23 to 37 on both
                // axes.
                EXPECT_EQ(png.At(kCell + 10, kCell + 10), kCells[5]);
                // (1, 1) lies in the frame of cell 0, which is no longer hot.
                EXPECT_EQ(png.At(1, 1), RGB(240, 240, 240));
                snapshotNames->push_back("colour-picker.png");
            }
            break;
        default:
            // Only messages not handled above are dispatched, so mouse and key messages never
            // reach picker_proc, while WM_PAINT does.
            DispatchMessageW(&msg);
            break;
        }
    }
    DestroyWindow(popup);
    // state lives on this stack frame; the popup is destroyed before the function returns, so its
    // user-data pointer is not used after that.
    return state.chosen;
}

TEST(LoopTest, PopupCaptureLoopTakesKeysAndClicks)
{
    std::vector<std::string> shots;
    {
        qeltest::StrictScript script;
        // Right then down moves hot from 0 to 1 to 5 and takes the one snapshot on the down; the
        // second step's Enter picks 5.
        script.popup([](win::ui::Popup& p) {
            p.key(VK_RIGHT);
            p.key(VK_DOWN);
        });
        script.popup([](win::ui::Popup& p) { p.key(VK_RETURN); });
        EXPECT_EQ(pick_colour(&shots), 5);
        EXPECT_EQ(shots.size(), 1u);
    }
    {
        qeltest::StrictScript script;
        script.popup([](win::ui::Popup& p) { p.click(POINT{2 * kCell + 5, kCell + 5}); });
        EXPECT_EQ(pick_colour(), 6);
    }
    {
        qeltest::StrictScript script;
        script.popup([](win::ui::Popup& p) { p.key(VK_ESCAPE); });
        EXPECT_EQ(pick_colour(), -1);
    }
}

TEST(LoopTest, PopupCaptureLoopWithoutAStepFailsAndLosesTheCapture)
{
    std::vector<std::string> failures;
    int chosen = 0;
    {
        win::ui::Script script;
        chosen = pick_colour();
        failures = script.failures();
    }
    // With no step, the script takes the capture away and records a failure, so the loop ends with
    // nothing chosen and no window left holding the capture.
    EXPECT_EQ(chosen, -1);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("capture loop"), std::string::npos) << failures[0];
    EXPECT_EQ(GetCapture(), nullptr);
}

}  // namespace
