/*
 * Records what controls tell a dialog and compares the record with expected notices.
 * NoticeLog::Proc, used as the dialog procedure, writes each WM_COMMAND and WM_NOTIFY into the log
 * that the single global pointer names; each NoticeLog constructor sets that pointer and its
 * destructor clears it, so a dialog reports to the log made most recently. Tests build
 * expectations with Command and Notify, and Matches prints mismatches through Describe. The other
 * helpers write a window to a PNG and read it back, count pixels of one colour, map a control's
 * rectangle into another window, and answer a message through DWLP_MSGRESULT.
 */
#include "DialogTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "testing/support.h"

namespace dlgtest {

namespace {
// The log that Proc writes to; while it is null, Proc records nothing and calls no handler.
NoticeLog* g_log = nullptr;
}

Notice Command(int id, UINT code) { return Notice{WM_COMMAND, id, code}; }

Notice Notify(int id, UINT code, int item, UINT newState) { return Notice{WM_NOTIFY, id, code, item, newState}; }

std::string Describe(const Notice& n)
{
    char text[120];
    if (n.message == WM_COMMAND)
        std::snprintf(text, sizeof text, "WM_COMMAND id=%d code=%u", n.id, n.code);
    else
        std::snprintf(text, sizeof text, "WM_NOTIFY id=%d code=%d item=%d state=%#x", n.id, static_cast<int>(n.code),
                      n.item, n.newState);
    return text;
}

NoticeLog::NoticeLog() { g_log = this; }

NoticeLog::~NoticeLog() { g_log = nullptr; }

::testing::AssertionResult NoticeLog::Matches(const std::vector<Notice>& expected) const
{
    // Recorded notices carry their dialog, while expected ones are built without one, so the
    // comparison clears it first.
    auto strip = [](Notice n) {
        n.dialog = nullptr;
        return n;
    };
    // The lengths must be equal first, and the loop stops at the first entry that differs.
    bool same = log_.size() == expected.size();
    for (size_t i = 0; same && i < log_.size(); ++i) same = strip(log_[i]) == expected[i];
    if (same) return ::testing::AssertionSuccess();
    // On a mismatch, both lists are printed in full, so the test output shows where they part.
    auto failure = ::testing::AssertionFailure();
    failure << "\nexpected:\n";
    for (const Notice& n : expected) failure << "  " << Describe(n) << "\n";
    failure << "actual:\n";
    for (const Notice& n : log_) failure << "  " << Describe(n) << "\n";
    return failure;
}

INT_PTR CALLBACK NoticeLog::Proc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    NoticeLog* log = g_log;
    if (log && (message == WM_COMMAND || message == WM_NOTIFY)) {
        Notice n;
        n.message = message;
        n.dialog = hDlg;
        if (message == WM_COMMAND) {
            n.id = LOWORD(wParam);
            n.code = HIWORD(wParam);
        } else {
            const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
            n.id = static_cast<int>(hdr->idFrom);
            n.code = hdr->code;
            // lParam is read as an NMLISTVIEW only for these codes. The new state is taken only
            // for item changes, so Notify(kView, NM_CLICK, 2) keeps its default state of 0.
            if (hdr->code == LVN_ITEMCHANGED || hdr->code == LVN_ITEMCHANGING || hdr->code == NM_CLICK ||
                hdr->code == NM_DBLCLK || hdr->code == NM_RCLICK || hdr->code == NM_RDBLCLK) {
                const auto* lv = reinterpret_cast<const NMLISTVIEW*>(lParam);
                n.item = lv->iItem;
                if (hdr->code == LVN_ITEMCHANGED || hdr->code == LVN_ITEMCHANGING) n.newState = lv->uNewState;
            } else if (hdr->code == LVN_KEYDOWN) {
                // The virtual key is stored in item, as Notify(kView, LVN_KEYDOWN, VK_DOWN)
                // expects.
                n.item = reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey;
            }
        }
        // The filter tests only the code, not the message or the id.
        if (log->only_.empty() || std::find(log->only_.begin(), log->only_.end(), n.code) != log->only_.end())
            log->log_.push_back(n);
    }
    // The handler sees every message, including the ones just logged, and any answer it gives
    // replaces the default.
    if (log && log->handler_) {
        if (std::optional<INT_PTR> answer = log->handler_(hDlg, message, wParam, lParam)) return *answer;
    }
    // TRUE for WM_INITDIALOG lets the system give the default focus; every other message is left
    // unhandled.
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

::testing::AssertionResult Snapshot(HWND hwnd, const std::string& name, qeltest::PngPixels& png)
{
    qeltest::TempDir dir;
    const HRESULT hr = win::WriteWindowPng(hwnd, dir.wide(name).c_str());
    if (hr != S_OK) return ::testing::AssertionFailure() << "WriteWindowPng gave " << qeltest::HResultText(hr);
    // The copy overwrites a file of the same name, so repeated runs keep only the latest image.
    if (const char* keep = std::getenv("QEL_KEEP_PNG_DIR"))
        std::filesystem::copy_file(dir / name, std::filesystem::path(keep) / name,
                                   std::filesystem::copy_options::overwrite_existing);
    if (!qeltest::ReadPng((dir / name).string(), png)) return ::testing::AssertionFailure() << "unreadable PNG";
    return ::testing::AssertionSuccess();
}

// Both loops are clamped to the image, so the parts of rc outside the PNG count nothing, and an
// empty or inverted rectangle gives 0.
int CountColour(const qeltest::PngPixels& png, RECT rc, COLORREF colour)
{
    int n = 0;
    for (int y = std::max<int>(rc.top, 0); y < std::min<int>(rc.bottom, png.height); ++y)
        for (int x = std::max<int>(rc.left, 0); x < std::min<int>(rc.right, png.width); ++x) n += png.At(x, y) == colour;
    return n;
}

RECT RectIn(HWND window, HWND control)
{
    RECT rc;
    GetWindowRect(control, &rc);
    // Both corners are converted separately, since ScreenToClient maps one point at a time.
    POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
    ScreenToClient(window, &tl);
    ScreenToClient(window, &br);
    return RECT{tl.x, tl.y, br.x, br.y};
}

INT_PTR Answer(HWND hDlg, LONG_PTR result)
{
    // A dialog procedure that returns TRUE has its message result taken from DWLP_MSGRESULT, which
    // is how a notification such as WM_NOTIFY gets an answer.
    SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, result);
    return TRUE;
}

}  // namespace dlgtest
