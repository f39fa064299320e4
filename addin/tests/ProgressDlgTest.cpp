// The progress window of the add-in's long operations, driven by the script at each pump
// of its own messages: its lines newest first, the bar, Enter and Escape that do nothing,
// Cancel that only raises the flag, and the other windows' messages that wait.
#include "ProgressDlg.h"

#include <string>
#include <vector>

#include "AddinDialogTestSupport.h"
#include "testing/uitest.h"
#include "win/commctrl.h"
#include "win/uiscript.h"

namespace {

using addintest::ResLibrary;
using win::ui::Dialog;

std::vector<std::u16string> Lines(Dialog& d) { return d.items(IDC_PROGRESS_LIST); }

// Default handling only; the window's messages are only looked at in the queue, never acted on.
LRESULT CALLBACK plain_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A window of the word processor's, whose messages must wait for the operation's end.
HWND OtherWindow()
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = plain_proc;
    wc.lpszClassName = u"ProgressTestOther";
    // A second registration of the class in the same process fails, and the result is ignored so
    // later tests reuse the first one.
    RegisterClassW(&wc);
    return CreateWindowExW(0, u"ProgressTestOther", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

bool Queued(HWND hwnd, UINT message)
{
    MSG msg;
    // PM_NOREMOVE leaves the message in the queue, and the filter on one window and one message
    // makes the check exact.
    return PeekMessageW(&msg, hwnd, message, message, PM_NOREMOVE) && msg.hwnd == hwnd && msg.message == message;
}

TEST(ProgressDlg, OpensModelessTopmostWithoutOwnerAndItsTexts)
{
    ResLibrary res;
    ASSERT_NE(res.h, nullptr);
    // Each iteration's dialog is destroyed at the end of its scope, as the destructor test shows.
    for (const bool showCancel : {false, true}) {
        SCOPED_TRACE(showCancel ? "with Cancel" : "without Cancel");
        CProgressDlg dlg;
        EXPECT_EQ(dlg.hwnd(), nullptr);
        EXPECT_FALSE(dlg.Cancelled());
        dlg.Init(res.h, showCancel);
        const HWND hwnd = dlg.Create();
        ASSERT_NE(hwnd, nullptr);
        Dialog d(hwnd);
        EXPECT_EQ(d.templateId(), IDD_PROGRESS);
        EXPECT_EQ(d.owner(), nullptr);
        EXPECT_TRUE(IsWindowVisible(hwnd));
        EXPECT_TRUE(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
        EXPECT_TRUE(GetFocus() == hwnd || IsChild(hwnd, GetFocus()));
        EXPECT_EQ(d.caption(), u"Dovrant");
        EXPECT_EQ(d.text(IDC_PROGRESS_TEXT), u"Please wait while the document is being processed.");
        EXPECT_EQ(d.visible(IDC_PROGRESS_CANCEL), showCancel);
        EXPECT_EQ(d.text(IDC_PROGRESS_CANCEL), u"Cancel");
        // One column, as wide as the list less 10 pixels; full-row selection.
        const HWND list = d.item(IDC_PROGRESS_LIST);
        RECT client{};
        GetClientRect(list, &client);
        // For a list 300 pixels wide inside, the column is 290.
        EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), client.right - client.left - 10);
        EXPECT_TRUE(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_FULLROWSELECT);
        EXPECT_TRUE(Lines(d).empty());
    }
}

TEST(ProgressDlg, LinesNewestFirstAndTheBarAreReadAtEachPump)
{
    ResLibrary res;
    CProgressDlg dlg;
    dlg.Init(res.h, false);
    ASSERT_NE(dlg.Create(), nullptr);
    const HWND other = OtherWindow();
    // Posted before the operation starts, so it sits in the queue the whole time.
    PostMessageW(other, WM_USER + 3, 0, 0);

    struct Seen {
        std::vector<std::u16string> lines;
        // Start values that no real reading gives, so a missing reading shows up.
        int selected = -2;
        LRESULT position = -1;
    };
    std::vector<Seen> seen;
    const auto read = [&](Dialog& d) {
        seen.push_back({Lines(d), d.selection(IDC_PROGRESS_LIST),
                        SendMessageW(d.item(IDC_PROGRESS_BAR), PBM_GETPOS, 0, 0)});
        // The other window's message is still queued while the operation runs.
        EXPECT_TRUE(Queued(other, WM_USER + 3));
    };
    std::vector<int> results;
    {
        qeltest::StrictScript script;
        // Seven pumps for the seven calls after SetRange: each AddLine and StepIt pumps once,
        // while SetRange does not, since the first reading already holds "one".
        for (int pump = 0; pump < 7; ++pump) script.pump(IDD_PROGRESS, read);
        dlg.SetRange(3);
        results.push_back(dlg.AddLine("one"));
        dlg.StepIt();
        results.push_back(dlg.AddLine("two"));
        results.push_back(dlg.AddLine("three"));
        dlg.StepIt();
        // An index returned earlier names the line now at that place: the newest.
        results.push_back(dlg.AddLine("rewritten", results[0]));
        // Index 2 holds "one" by now; the narrow byte 0xB0 reads back as U+00B0.
        results.push_back(dlg.AddLine("last \xB0", 2));
    }
    // A new line always goes to the top and returns 0, while a rewrite returns the index it was
    // given.
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 0, 2}));
    using L = std::vector<std::u16string>;
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[0].lines, (L{u"one"}));
    EXPECT_EQ(seen[1].position, 1);  // StepIt: a step of 1, then the pump
    EXPECT_EQ(seen[2].lines, (L{u"two", u"one"}));
    EXPECT_EQ(seen[3].lines, (L{u"three", u"two", u"one"}));
    EXPECT_EQ(seen[4].position, 2);
    EXPECT_EQ(seen[5].lines, (L{u"rewritten", u"two", u"one"}));
    EXPECT_EQ(seen[6].lines, (L{u"rewritten", u"two", u"last \u00B0"}));
    // The line written is the one selected.
    EXPECT_EQ(seen[0].selected, 0);
    EXPECT_EQ(seen[3].selected, 0);
    EXPECT_EQ(seen[6].selected, 2);
    PBRANGE range{};
    SendMessageW(GetDlgItem(dlg.hwnd(), IDC_PROGRESS_BAR), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iLow, 0);
    EXPECT_EQ(range.iHigh, 3);

    // Only once the operation has ended does the word processor's loop take it.
    EXPECT_TRUE(Queued(other, WM_USER + 3));
    // Once the dialog no longer pumps, the test's own pump takes the other window's message.
    win::ui::PumpMessages();
    EXPECT_FALSE(Queued(other, WM_USER + 3));
    DestroyWindow(other);
}

TEST(ProgressDlg, EnterEscapeAndCloseLeaveItOpenAndCancelOnlyRaisesTheFlag)
{
    ResLibrary res;
    CProgressDlg dlg;
    dlg.Init(res.h, true);
    const HWND hwnd = dlg.Create();
    ASSERT_NE(hwnd, nullptr);
    // The owner's loop: ten steps, stopping when the user has pressed Cancel.
    int done = 0;
    {
        qeltest::StrictScript script;
        // Enter, Escape and Close on the first three steps leave the dialog open and the flag
        // down; the fourth step clicks Cancel.
        script.pump(IDD_PROGRESS, [](Dialog& d) { d.enter(); })
            .pump(IDD_PROGRESS, [](Dialog& d) { d.escape(); })
            .pump(IDD_PROGRESS, [](Dialog& d) { d.close(); })
            .pump(IDD_PROGRESS, [&](Dialog& d) {
                EXPECT_TRUE(d.isOpen());
                EXPECT_FALSE(dlg.Cancelled());
                d.click(IDC_PROGRESS_CANCEL);
                EXPECT_TRUE(d.isOpen());
            });
        dlg.SetRange(10);
        // The flag is tested before each step, so the step whose pump pressed Cancel is the last:
        // four in all.
        while (done < 10 && !dlg.Cancelled()) {
            dlg.StepIt();
            ++done;
        }
    }
    EXPECT_EQ(done, 4);
    EXPECT_TRUE(dlg.Cancelled());
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_TRUE(IsWindowVisible(hwnd));
}

TEST(ProgressDlg, HiddenCancelCannotBePressed)
{
    ResLibrary res;
    CProgressDlg dlg;
    dlg.Init(res.h, false);
    ASSERT_NE(dlg.Create(), nullptr);
    std::vector<std::string> failures;
    {
        // Unlike StrictScript, this script collects failures; clicking a hidden button counts as
        // one.
        win::ui::Script script;
        script.pump(IDD_PROGRESS, [](Dialog& d) { d.click(IDC_PROGRESS_CANCEL); });
        dlg.StepIt();
        failures = script.failures();
    }
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_FALSE(dlg.Cancelled());
}

TEST(ProgressDlg, TheOwnerEndsItAndAWindowGoneElsewhereIsNotReached)
{
    ResLibrary res;
    HWND hwnd = nullptr;
    {
        CProgressDlg dlg;
        dlg.Init(res.h, false);
        hwnd = dlg.Create();
        ASSERT_TRUE(IsWindow(hwnd));
    }
    // Destroying the object destroys its window.
    EXPECT_FALSE(IsWindow(hwnd));

    CProgressDlg dlg;
    dlg.Init(res.h, false);
    hwnd = dlg.Create();
    // Destroyed from outside, the window is forgotten by the dialog: AddLine returns -1 and StepIt
    // does nothing, without error.
    DestroyWindow(hwnd);
    EXPECT_EQ(dlg.hwnd(), nullptr);
    EXPECT_EQ(dlg.AddLine("after"), -1);
    dlg.StepIt();
}

TEST(ProgressDlg, ThePumpLeavesTheThreadsQuitRequestQueued)
{
    ResLibrary res;
    CProgressDlg dlg;
    dlg.Init(res.h, false);
    ASSERT_NE(dlg.Create(), nullptr);
    PostQuitMessage(9);
    dlg.AddLine("line");
    dlg.StepIt();
    MSG msg;
    // GetMessageW returns FALSE on WM_QUIT, with the exit code in wParam, so the quit request
    // survived both pumps.
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.wParam, 9u);
}

TEST(ProgressDlg, DrawsItsLinesAndCancel)
{
    ResLibrary res;
    CProgressDlg dlg;
    dlg.Init(res.h, true);
    ASSERT_NE(dlg.Create(), nullptr);
    // Two steps out of four leave the bar half full.
    dlg.SetRange(4);
    dlg.AddLine("Opening IR_0001.jpg");
    dlg.StepIt();
    dlg.AddLine("Connecting the viewers");
    dlg.StepIt();
    dlg.AddLine("Updating the result tables");
    qeltest::PngPixels png;
    ASSERT_TRUE(addintest::DrawToPng(dlg.hwnd(), "progress_205.png", png));
    // More than 1000 pixels set apart from the button-face colour shows the dialog drew more than
    // its background.
    EXPECT_GT(addintest::DrawnPixels(png, GetSysColor(COLOR_BTNFACE)), 1000);
    // The bar is half full: the filled colour on its left half only.
    constexpr COLORREF kFilled = RGB(6, 176, 37);
    RECT bar{};
    GetWindowRect(GetDlgItem(dlg.hwnd(), IDC_PROGRESS_BAR), &bar);
    POINT tl{bar.left, bar.top}, br{bar.right, bar.bottom};
    ScreenToClient(dlg.hwnd(), &tl);
    ScreenToClient(dlg.hwnd(), &br);
    // Samples a quarter and three quarters of the way across the bar's middle row: for a bar from
    // 10 to 210, x = 60 must be filled and x = 160 must not.
    const int middle = (tl.x + br.x) / 2, y = (tl.y + br.y) / 2;
    EXPECT_EQ(png.At(tl.x + (middle - tl.x) / 2, y), kFilled);
    EXPECT_NE(png.At(middle + (br.x - middle) / 2, y), kFilled);
}

}  // namespace
