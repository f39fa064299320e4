#include "ProgressDlg.h"

#include <string>

#include "DialogText.h"
#include "win/commctrl.h"
#include "win/text.h"
#include "win/window.h"

namespace {


const DLGCONTROL kControls[] = {
    {IDC_PROGRESS_TEXT, WC_STATICW, 7, 7, 172, 16, u"Please wait", 0, kVisible | SS_LEFT, 0},
    {IDC_PROGRESS_BAR, PROGRESS_CLASSW, 7, 26, 172, 10, nullptr, 0, kVisible | WS_BORDER, 0},
    {IDC_PROGRESS_LIST, WC_LISTVIEWW, 7, 41, 172, 71, nullptr, 0,
     kVisible | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0},
    // Shown only when the owner asks for it.
    {IDC_PROGRESS_CANCEL, WC_BUTTONW, 68, 117, 50, 14, u"Cancel", 0, WS_TABSTOP | BS_PUSHBUTTON, 0},
};

const DLGTABLE kTemplate = {IDD_PROGRESS, 186, 137, WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, u"Progress", 0,
                            u"MS Shell Dlg", 8, kControls,
                            static_cast<UINT>(sizeof(kControls) / sizeof(kControls[0]))};

// Texts of the resource library shown when the window opens.
constexpr UINT kCaptionText = 628;
constexpr UINT kWaitText = 5180;
constexpr UINT kCancelText = 577;

}  // namespace

const DLGTABLE& ProgressDlgTemplate() { return kTemplate; }

CProgressDlg::~CProgressDlg()
{
    if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

void CProgressDlg::Init(HMODULE resModule, bool showCancel)
{
    m_resModule = resModule;
    m_showCancel = showCancel;
}

HWND CProgressDlg::Create()
{
    if (m_hWnd) return m_hWnd;
    // No owner: the word processor's windows stay usable for what the operation itself
    // asks of them, and the window does not go with whichever of them is active.
    const HWND hwnd =
        CreateDialogIndirectParamW(nullptr, &kTemplate, nullptr, &CProgressDlg::DialogProc, reinterpret_cast<LPARAM>(this));
    if (!hwnd) return nullptr;
    ShowWindow(hwnd, SW_SHOW);
    SetFocus(hwnd);
    return hwnd;
}

void CProgressDlg::SetRange(int n)
{
    if (!m_progress) return;
    SendMessageW(m_progress, PBM_SETRANGE32, 0, n);
    SendMessageW(m_progress, PBM_SETPOS, 0, 0);
}

void CProgressDlg::StepIt()
{
    if (m_progress) SendMessageW(m_progress, PBM_STEPIT, 0, 0);
    PumpMessages();
}

int CProgressDlg::AddLine(LPCSTR text, int line)
{
    if (!m_list) return -1;
    std::u16string wide = win::AnsiToWide(text ? text : "");
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.pszText = wide.data();
    int index = line;
    if (line == -1) {
        // The newest line goes on top.
        item.iItem = 0;
        index = static_cast<int>(SendMessageW(m_list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    } else {
        item.iSubItem = 0;
        SendMessageW(m_list, LVM_SETITEMTEXTW, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(&item));
    }
    // A line that could not be written is not selected: index -1 would select every line.
    if (index >= 0) {
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        if (SendMessageW(m_list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&state)))
            SendMessageW(m_list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
    }
    RedrawWindow(m_list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    PumpMessages();
    return index;
}

void CProgressDlg::PumpMessages()
{
    // Only the window's own messages and its controls': the rest of the word processor and
    // the add-in wait until the operation has ended.
    MSG msg;
    while (m_hWnd && PeekMessageW(&msg, m_hWnd, 0, 0, PM_NOREMOVE)) {
        // What the filter lets through without being the window's (the thread's quit
        // request) belongs to the loop outside the operation and stays queued.
        if (msg.hwnd != m_hWnd && !IsChild(m_hWnd, msg.hwnd)) break;
        if (!PeekMessageW(&msg, m_hWnd, 0, 0, PM_REMOVE)) break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void CProgressDlg::OnInitDialog()
{
    m_progress = GetDlgItem(m_hWnd, IDC_PROGRESS_BAR);
    m_text = GetDlgItem(m_hWnd, IDC_PROGRESS_TEXT);
    m_list = GetDlgItem(m_hWnd, IDC_PROGRESS_LIST);
    m_button = GetDlgItem(m_hWnd, IDC_PROGRESS_CANCEL);

    SendMessageW(m_progress, PBM_SETSTEP, 1, 0);

    SetResText(m_hWnd, m_resModule, kCaptionText);
    SetResText(m_text, m_resModule, kWaitText);
    SetResText(m_button, m_resModule, kCancelText);

    SendMessageW(m_list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    RECT client{};
    GetClientRect(m_list, &client);
    std::u16string title;
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = LVCFMT_LEFT;
    column.cx = client.right - client.left - 10;
    column.pszText = title.data();
    SendMessageW(m_list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));

    ShowWindow(m_button, m_showCancel ? SW_SHOW : SW_HIDE);

    SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

INT_PTR CALLBACK CProgressDlg::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CProgressDlg*>(lParam);
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        self->m_hWnd = hwnd;
        self->OnInitDialog();
        return TRUE;
    }
    auto* self = reinterpret_cast<CProgressDlg*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (!self || self->m_hWnd != hwnd) return FALSE;
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_PROGRESS_CANCEL:
            if (HIWORD(wParam) == BN_CLICKED) self->m_cancelled = true;
            return TRUE;
        case IDOK:
        case IDCANCEL:
            // Enter and Escape: the window never closes itself; its owner ends it.
            return TRUE;
        default:
            return FALSE;
        }
    case WM_DESTROY:
        // Destroyed by someone else than the owner (the word processor going): the object
        // must not reach the window any more.
        SetWindowLongPtrW(hwnd, DWLP_USER, 0);
        self->m_hWnd = nullptr;
        self->m_progress = self->m_text = self->m_list = self->m_button = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}
