// Test support for dialogs: a dialog procedure that logs what its controls tell it
// (WM_COMMAND codes, WM_NOTIFY codes with their items) and lets a test answer messages,
// and the comparison of that log with an expected table.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/png.h"
#include "testing/uitest.h"
#include "win/commctrl.h"
#include "win/commdlg.h"
#include "win/dialog.h"

namespace dlgtest {

// One notice a dialog received: WM_COMMAND (id, code) or WM_NOTIFY (id, code, item).
struct Notice {
    UINT message = 0;
    int id = 0;
    UINT code = 0;
    int item = -1;  // the list view item of an NMLISTVIEW or NMITEMACTIVATE, the key of LVN_KEYDOWN
    UINT newState = 0;
    HWND dialog = nullptr;
    bool operator==(const Notice&) const = default;
};

Notice Command(int id, UINT code);
Notice Notify(int id, UINT code, int item = -1, UINT newState = 0);

std::string Describe(const Notice& n);

// What a test answers instead of the default; nullopt lets the log procedure answer FALSE.
using Handler = std::function<std::optional<INT_PTR>(HWND, UINT, WPARAM, LPARAM)>;

class NoticeLog {
public:
    NoticeLog();
    ~NoticeLog();
    NoticeLog(const NoticeLog&) = delete;
    NoticeLog& operator=(const NoticeLog&) = delete;

    void SetHandler(Handler handler) { handler_ = std::move(handler); }
    void Clear() { log_.clear(); }
    const std::vector<Notice>& Log() const { return log_; }
    // The notices (ignoring the dialog) equal the expected list.
    ::testing::AssertionResult Matches(const std::vector<Notice>& expected) const;
    // Only notices of these codes are logged (none given: all).
    void Only(std::vector<UINT> codes) { only_ = std::move(codes); }

    static INT_PTR CALLBACK Proc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

private:
    std::vector<Notice> log_;
    std::vector<UINT> only_;
    Handler handler_;
};

// Answers a message with a result through DWLP_MSGRESULT, as a dialog procedure does.
INT_PTR Answer(HWND hDlg, LONG_PTR result);

// What the window shows, written to a PNG in a temporary folder and read back (kept as
// $QEL_KEEP_PNG_DIR/name when that is set, to be looked at).
::testing::AssertionResult Snapshot(HWND hwnd, const std::string& name, qeltest::PngPixels& png);
// How many pixels of the rectangle (in the window's client coordinates) have that colour.
int CountColour(const qeltest::PngPixels& png, RECT rc, COLORREF colour);
// A control's rectangle in the client coordinates of another window.
RECT RectIn(HWND window, HWND control);

}  // namespace dlgtest
