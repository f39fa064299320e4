// The progress window of the add-in's long operations: a fixed line of text, a bar, the
// progress lines (newest at the top) and, when asked for, a Cancel button that raises a
// flag the operation polls.
//
// The operation runs on the word processor's user-interface thread and does not return
// to its message loop until it ends, so the window pumps its own messages whenever it is
// updated. It pumps only those of its own window and its controls: nothing else of the
// word processor or the add-in runs in the middle of the operation.
#pragma once

#include "win/dialog.h"
#include "win/types.h"

// Template 205 and its controls.
#define IDD_PROGRESS 205
#define IDC_PROGRESS_TEXT 241
#define IDC_PROGRESS_BAR 242
#define IDC_PROGRESS_LIST 263
#define IDC_PROGRESS_CANCEL 280

class CProgressDlg {
public:
    CProgressDlg() = default;
    ~CProgressDlg();
    CProgressDlg(const CProgressDlg&) = delete;
    CProgressDlg& operator=(const CProgressDlg&) = delete;

    // What the window takes when it opens: TavResources for its texts, and whether the
    // Cancel button shows.
    void Init(HMODULE resModule, bool showCancel);
    // Opens the window modeless from template 205, without an owner, shows it and gives
    // it the focus; null when it cannot be made. One window per object.
    HWND Create();
    HWND hwnd() const { return m_hWnd; }
    HMODULE ResModule() const { return m_resModule; }

    // The bar runs from 0 to n, at 0 now.
    void SetRange(int n);
    // Moves the bar on by one step, then pumps the window's messages.
    void StepIt();
    // Line -1 puts a new line at the top; another value rewrites the text of that line.
    // The line is selected and scrolled into view, and the window's messages are pumped.
    // The result is the index of the line written.
    int AddLine(LPCSTR text, int line = -1);

    // Set by the Cancel button and never reset: the owner decides when to stop.
    bool Cancelled() const { return m_cancelled; }

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    void PumpMessages();

    bool m_cancelled = false;
    HMODULE m_resModule = nullptr;
    HWND m_progress = nullptr;
    HWND m_text = nullptr;
    HWND m_list = nullptr;
    HWND m_button = nullptr;
    bool m_showCancel = false;
    HWND m_hWnd = nullptr;
};

// Template 205 as the add-in holds it.
const DLGTABLE& ProgressDlgTemplate();
