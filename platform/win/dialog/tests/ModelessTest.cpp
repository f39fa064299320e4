// A modeless window inside its owner's long operation: the pump of its own messages is a
// point of the script (read it, press its button at the k-th pump) while the messages of
// other windows stay queued; the topmost band; and a bitmap static drawing its picture.
#include "DialogTestSupport.h"

#include "win/window.h"

using namespace dlgtest;

namespace {

// Dialog id 870 is the id each script pump step names, and it is the number the failure text
// quotes as "modeless dialog 870". The values 41 to 43 are the ids of the dialog's own controls.
enum : WORD { kWorkDialog = 870, kLine = 41, kStop = 42, kPicture = 43 };

// The controls are the line of text the script steps read, the Stop button a step presses, and a
// bitmap static with no text, which is used only by the picture test.
const DLGCONTROL kControls[] = {
    {kLine, WC_STATICW, 4, 4, 100, 10, u"", 0, WS_VISIBLE, 0},
    {kStop, WC_BUTTONW, 4, 20, 50, 14, u"Stop", 0, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {kPicture, WC_STATICW, 60, 20, 40, 30, nullptr, 0, WS_VISIBLE | SS_BITMAP, 0},
};
// WS_VISIBLE in the style lets CreateDialogIndirectParamW show the dialog without a ShowWindow
// call.
const DLGTABLE kTemplate = {kWorkDialog, 120, 60, WS_POPUP | WS_CAPTION | WS_VISIBLE, u"Working", 0, nullptr, 0,
                            kControls, static_cast<UINT>(std::size(kControls))};

// The test and the dialog procedure share one counter of Stop clicks, reached through the dialog's
// DWLP_USER slot.
struct Work {
    int stops = 0;
};

// At WM_INITDIALOG it stores the creation lParam, a Work pointer or 0, in DWLP_USER and reads it
// back for every later message. Messages it leaves alone return FALSE and get the default dialog
// handling.
INT_PTR CALLBACK work_proc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(hDlg, DWLP_USER, lParam);
        return TRUE;
    }
    // The pointer is null for messages that come before WM_INITDIALOG and in tests that create the
    // dialog with 0. The check for work on the next line covers both cases.
    auto* work = reinterpret_cast<Work*>(GetWindowLongPtrW(hDlg, DWLP_USER));
    if (message == WM_COMMAND && LOWORD(wParam) == kStop && HIWORD(wParam) == BN_CLICKED && work) {
        ++work->stops;
        return TRUE;
    }
    return FALSE;
}

// The pump of a long operation: only what is the window's or its children's.
void pump_own(HWND hDlg)
{
    // Both peeks pass hDlg as the filter, which takes messages for the dialog and its children.
    // Messages posted to other windows stay queued for the test to find later.
    MSG msg;
    while (PeekMessageW(&msg, hDlg, 0, 0, PM_NOREMOVE)) {
        // The second peek, which removes the message, can find nothing if the queue changed after
        // the first peek. The loop then ends instead of dispatching a stale msg.
        if (!PeekMessageW(&msg, hDlg, 0, 0, PM_REMOVE)) break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The other window uses plain default handling. It exists only to hold a posted message that the
// dialog's pump must not take.
LRESULT CALLBACK other_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND make_other_window()
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = other_proc;
    wc.lpszClassName = u"QelModelessTestOther";
    // A repeat registration in a later test fails and the failure is ignored. CreateWindowExW then
    // uses the class that is already registered.
    RegisterClassW(&wc);
    return CreateWindowExW(0, u"QelModelessTestOther", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

bool queued_for(HWND hwnd, UINT message)
{
    MSG msg;
    // The peek filters on one message id for hwnd, and the msg.hwnd test then keeps out a match
    // that belongs to a child window.
    return PeekMessageW(&msg, hwnd, message, message, PM_NOREMOVE) && msg.hwnd == hwnd;
}

// Each of the three calls to pump_own uses up one script step in order. The WM_USER+5 posted to
// the other window must survive every pump.
TEST(ModelessTest, EachPumpIsAStepAndOtherWindowsWait)
{
    Work work;
    const HWND dlg = CreateDialogIndirectParamW(nullptr, &kTemplate, nullptr, work_proc, reinterpret_cast<LPARAM>(&work));
    ASSERT_NE(dlg, nullptr);
    const HWND other = make_other_window();
    std::vector<std::u16string> seen;
    // A value of -1 means the third step never ran.
    int stopsAtThirdStep = -1;
    {
        // Step 1 reads the line, step 2 reads it and clicks Stop, and step 3 records the click
        // count that work_proc has reached by then.
        qeltest::StrictScript script;
        script.pump(kWorkDialog, [&](win::ui::Dialog& d) { seen.push_back(d.text(kLine)); })
            .pump(kWorkDialog, [&](win::ui::Dialog& d) {
                seen.push_back(d.text(kLine));
                d.click(kStop);
                // The click's own messages are taken by this pump, not the other window's.
                EXPECT_TRUE(queued_for(other, WM_USER + 5));
            })
            .pump(kWorkDialog, [&](win::ui::Dialog&) { stopsAtThirdStep = work.stops; });
        // It is posted before the first pump, so the checks inside step 2 and after the loop show
        // that pump_own never removes it.
        PostMessageW(other, WM_USER + 5, 0, 0);
        for (int step = 1; step <= 3; ++step) {
            // The text is set before each pump, so step k sees iteration k's text: step 1 sees
            // "one" and step 2 sees "two". Step 3 reads nothing, which gives seen == {"one",
            // "two"}.
            SetDlgItemTextW(dlg, kLine, step == 1 ? u"one" : step == 2 ? u"two" : u"three");
            // Something of the dialog's own is waiting too: the pump takes it first.
            PostMessageW(dlg, WM_NULL, 0, 0);
            pump_own(dlg);
        }
        // Three pumps use up all three steps.
        EXPECT_EQ(script.stepsLeft(), 0u);
    }
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"one", u"two"}));
    EXPECT_EQ(work.stops, 1);
    // The single click is counted before the third step runs, so that step records 1.
    EXPECT_EQ(stopsAtThirdStep, 1);
    EXPECT_TRUE(queued_for(other, WM_USER + 5));
    DestroyWindow(dlg);
    DestroyWindow(other);
    win::ui::PumpMessages();
}

// Pumping with no script installed does nothing. A script whose only step names a different id
// records one failure and keeps its step.
TEST(ModelessTest, PumpWithoutItsStepFailsAndWithoutAScriptRunsAlone)
{
    Work work;
    const HWND dlg = CreateDialogIndirectParamW(nullptr, &kTemplate, nullptr, work_proc, reinterpret_cast<LPARAM>(&work));
    ASSERT_NE(dlg, nullptr);
    pump_own(dlg);  // no script: nobody to ask
    std::vector<std::string> failures;
    {
        win::ui::Script script;
        // The step names id 999, which does not match 870, and has an empty handler.
        script.pump(999, {});
        pump_own(dlg);
        // The failures are copied while the script is still alive, before its scope ends.
        failures = script.failures();
        EXPECT_EQ(script.stepsLeft(), 1u);
        // A modal loop's filtered peek is not the pump of a modeless window.
        MSG msg;
        EXPECT_FALSE(PeekMessageW(&msg, GetDlgItem(dlg, kStop), 0, 0, PM_NOREMOVE));
        // The peek filtered to the button did not count as a pump, so the failure count is still
        // 1.
        EXPECT_EQ(script.failures().size(), 1u);
    }
    ASSERT_FALSE(failures.empty());
    EXPECT_NE(failures[0].find("modeless dialog 870"), std::string::npos) << failures[0];
    DestroyWindow(dlg);
}

TEST(ModelessTest, TopmostBandOfTopLevelWindowsOnly)
{
    const HWND dlg = CreateDialogIndirectParamW(nullptr, &kTemplate, nullptr, work_proc, 0);
    ASSERT_NE(dlg, nullptr);
    RECT before{}, after{};
    GetWindowRect(dlg, &before);
    const auto exStyle = [](HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)); };
    EXPECT_FALSE(exStyle(dlg) & WS_EX_TOPMOST);
    // SWP_NOMOVE | SWP_NOSIZE changes only the z-order band, so the rectangle compared below stays
    // the same.
    EXPECT_TRUE(SetWindowPos(dlg, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_TRUE(exStyle(dlg) & WS_EX_TOPMOST);
    GetWindowRect(dlg, &after);
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(before.right, after.right);
    EXPECT_EQ(before.bottom, after.bottom);
    // SWP_NOZORDER keeps the band; HWND_NOTOPMOST leaves it.
    SetWindowPos(dlg, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_TRUE(exStyle(dlg) & WS_EX_TOPMOST);
    // Without SWP_NOZORDER, HWND_NOTOPMOST takes the dialog out of the topmost band.
    SetWindowPos(dlg, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_FALSE(exStyle(dlg) & WS_EX_TOPMOST);
    const HWND child = GetDlgItem(dlg, kStop);
    // A child window does not join the topmost band, so its WS_EX_TOPMOST stays clear.
    SetWindowPos(child, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_FALSE(exStyle(child) & WS_EX_TOPMOST);
    DestroyWindow(dlg);
}

TEST(ModelessTest, BitmapStaticDrawsItsPictureUnstretched)
{
    const HWND dlg = CreateDialogIndirectParamW(nullptr, &kTemplate, nullptr, work_proc, 0);
    ASSERT_NE(dlg, nullptr);
    // 10 x 6, red.
    std::vector<DWORD> red(60, 0x00FF0000u);
    // Each pixel is one DWORD, 10 × 6 = 60 of them, at 32 bits per pixel.
    const HBITMAP bitmap = CreateBitmap(10, 6, 1, 32, red.data());
    const HWND picture = GetDlgItem(dlg, kPicture);
    // STM_SETIMAGE returns the previous image, which is 0 because the static was created without
    // one.
    EXPECT_EQ(SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)), 0);
    EXPECT_EQ(reinterpret_cast<HBITMAP>(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0)), bitmap);
    UpdateWindow(dlg);
    qeltest::PngPixels png;
    ASSERT_TRUE(Snapshot(dlg, "modeless_bitmap_static.png", png));
    const RECT rc = RectIn(dlg, picture);
    // The whole control rectangle holds exactly 60 red pixels, the same count as the 10 × 6 box at
    // its top-left corner. So the picture is drawn at its own size and position and is not
    // stretched over the 40 × 30 unit control.
    EXPECT_EQ(CountColour(png, rc, RGB(255, 0, 0)), 60);
    EXPECT_EQ(CountColour(png, RECT{rc.left, rc.top, rc.left + 10, rc.top + 6}, RGB(255, 0, 0)), 60);
    DestroyWindow(dlg);
    // The bitmap is deleted only after the dialog that showed it has been destroyed.
    DeleteObject(bitmap);
}

}  // namespace
