/*
 * Bridges the property-sheet page dialog procedure to a CSheetPage object: Page() describes an
 * in-memory template and carries the object's pointer, which Proc stores in the window at
 * WM_INITDIALOG, then routes commands, notifications and other messages to the virtual handlers
 * and writes their answers as the dialog result. Sheet notifications go through OnSheetNotify,
 * which also centres the sheet once per SheetFrame. The rest are helpers for texts, controls and
 * error display, plus free functions for SDK error codes, paths and the palette file filter.
 */
#include "SheetPage.h"

#include <algorithm>

#include "ErrMsgBox.h"
#include "resmodule/ValueFormatter.h"

CSheetPage::CSheetPage(SheetFrame& frame, const DLGTABLE& table, UINT titleId)
    : frame_(frame), table_(table), titleId_(titleId)
{
}

PROPSHEETPAGEW CSheetPage::Page()
{
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof page;
    page.dwFlags = PSP_DLGINDIRECT | PSP_USETITLE;
    page.hInstance = frame_.resources;
    page.pResource = &table_;
    // With PSP_USETITLE the title is a string id, looked up in hInstance, the resource library.
    page.pszTitle = MAKEINTRESOURCEW(titleId_);
    page.pfnDlgProc = &CSheetPage::Proc;
    page.lParam = reinterpret_cast<LPARAM>(this);
    return page;
}

INT_PTR CALLBACK CSheetPage::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null for messages that come before WM_INITDIALOG; they are left to the default handling.
    auto* self = reinterpret_cast<CSheetPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (message == WM_INITDIALOG) {
        const auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
        self = reinterpret_cast<CSheetPage*>(page->lParam);
        SetWindowLongPtrW(hwnd, DWLP_USER, page->lParam);
        self->hwnd_ = hwnd;
        self->OnInitDialog();
        const HWND focus = GetFocus();
        // FALSE when OnInitDialog already put the focus on a child, so the dialog manager does not
        // move it to the first control.
        return focus && IsChild(hwnd, focus) ? FALSE : TRUE;
    }
    if (!self) return FALSE;
    switch (message) {
    case WM_COMMAND:
        return self->OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)) ? TRUE : FALSE;
    case WM_NOTIFY: {
        if (!lParam) return FALSE;
        const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
        LRESULT result = 0;
        // Only notifications from the sheet itself, the page's parent, with codes in the PSN range
        // go to OnSheetNotify; a control sending a code in that range still goes to OnNotify.
        if (header.hwndFrom == GetParent(hwnd) && header.code >= PSN_QUERYCANCEL && header.code <= PSN_SETACTIVE) {
            result = self->OnSheetNotify(header);
        } else if (!self->OnNotify(header, result)) {
            return FALSE;
        }
        // A dialog procedure answers through DWLP_MSGRESULT; its return value only says whether
        // the message was handled.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
        return TRUE;
    }
    case WM_NCDESTROY:
        // Helpers called after the window is gone then work on a null window.
        self->hwnd_ = nullptr;
        return FALSE;
    default: {
        LRESULT result = 0;
        if (!self->OnMessage(message, wParam, lParam, result)) return FALSE;
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
        return TRUE;
    }
    }
}

INT_PTR CSheetPage::OnSheetNotify(const NMHDR& header)
{
    switch (header.code) {
    case PSN_SETACTIVE:
        // centreOnce lives in the frame that all pages share, so only the first page to become
        // active centres the sheet.
        if (frame_.centreOnce) {
            CentreSheet();
            frame_.centreOnce = false;
        }
        OnSetActive();
        return 0;
    case PSN_KILLACTIVE:
        // The sheet reads TRUE here as "keep this page", the opposite of what OnKillActive
        // answers.
        return OnKillActive() ? FALSE : TRUE;
    case PSN_APPLY:
        return OnApply();
    case PSN_QUERYCANCEL:
        // TRUE stops the cancel.
        return OnQueryCancel() ? TRUE : FALSE;
    default:
        return 0;
    }
}

bool CSheetPage::OnCommand(WORD, WORD, HWND) { return false; }

bool CSheetPage::OnNotify(const NMHDR&, LRESULT&) { return false; }

bool CSheetPage::OnMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

void CSheetPage::CentreSheet() const
{
    const HWND sheet = Sheet();
    RECT self{}, area{};
    GetWindowRect(sheet, &self);
    const HWND owner = GetWindow(sheet, GW_OWNER);
    if (!owner || !GetWindowRect(owner, &area)) return;
    const int w = self.right - self.left, h = self.bottom - self.top;
    // Centres on the owner's rectangle: owner left 100, width 800, and a sheet 400 wide give left
    // 100 + (800 - 400) / 2 = 300. The sheet keeps its size.
    SetWindowPos(sheet, nullptr, area.left + (area.right - area.left - w) / 2, area.top + (area.bottom - area.top - h) / 2, 0,
                 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string CSheetPage::LoadText(UINT id) const
{
    // Texts longer than the buffer are cut; a missing string gives an empty text.
    char text[1024] = "";
    LoadStringA(frame_.resources, id, text, sizeof text);
    return text;
}

void CSheetPage::SetText(int control, UINT stringId) const
{
    const std::string text = LoadText(stringId);
    if (!text.empty()) SetDlgItemTextA(hwnd_, control, text.c_str());
}

std::string CSheetPage::ItemText(int control) const
{
    char text[1024] = "";
    GetDlgItemTextA(hwnd_, control, text, sizeof text);
    return text;
}

void CSheetPage::Changed() const { PropSheet_Changed(Sheet(), hwnd_); }

void CSheetPage::Unchanged() const { PropSheet_UnChanged(Sheet(), hwnd_); }

void CSheetPage::ShowError(long code) const { CErrMsgBox(frame_.resources, 628).ShowError(hwnd_, code); }

void CSheetPage::ShowPageAndFocus(int control) const
{
    const HWND sheet = Sheet();
    // -1 when the sheet does not know this page, and the current page is then left as it is.
    const LRESULT index = SendMessageW(sheet, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(hwnd_), 0);
    if (index >= 0) SendMessageW(sheet, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
    const HWND edit = Item(control);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

std::string CSheetPage::FormatNumber(double value, int decimals)
{
    CValueFormatterA formatter;
    formatter.Init(false, false, decimals, false);
    return formatter.Format(QelValueWithState{value, 2}, 24);
}

long SdkFailure(HRESULT hr, long error)
{
    // The SDK's own code wins: hr S_OK with error 5 gives 5, a failed hr with error 0 gives
    // kGeneralError, and success with no error gives 0.
    if (error != 0) return error;
    return FAILED(hr) ? kGeneralError : 0;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return name;
    const char last = folder.back();
    // "C:\pal" and "a.pal" give "C:\pal/a.pal"; an empty folder gives the name alone.
    return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

std::string PaletteFilter(HMODULE resources)
{
    char first[1024] = "", second[1024] = "";
    LoadStringA(resources, 2200, first, sizeof first);
    LoadStringA(resources, 2202, second, sizeof second);
    std::string filter = std::string(first) + second;
    // Leaves room for the added zero and the string's own terminator; a filter of 2047 characters
    // or more is refused.
    if (filter.size() + 1 >= 2048) return {};
    // "a|b|" becomes "a\0b\0", and with the pushed zero and the terminator it ends in the double
    // zero that the open dialog's filter needs.
    std::replace(filter.begin(), filter.end(), '|', '\0');
    filter.push_back('\0');
    return filter;
}
