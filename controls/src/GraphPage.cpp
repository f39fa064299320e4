/*
 * Builds one property-sheet page from an in-memory dialog template and routes that page's dialog
 * messages to the virtual handlers of its CGraphPage. Page() passes this object in lParam.
 * WM_INITDIALOG stores it in the window's user slot, and later messages look it up there, so any
 * message that comes before it returns FALSE. OnMessage sees most messages first. Notifications
 * sent by the sheet skip OnMessage and go only to the switch, where PSN_SETACTIVE centres the
 * sheet once per shared state and PSN_APPLY asks OnApply.
 */
#include "GraphPage.h"

#include <algorithm>

#include "win/module.h"
#include "win/window.h"

namespace {

constexpr int kTitleUnits = 260;

}  // namespace

CGraphPage::CGraphPage(GraphSheetState& sheet, HMODULE resources, const DLGTABLE& table, UINT titleId)
    : resources_(resources), sheet_(sheet), table_(table)
{
    // LoadStringW copies at most 259 characters and a terminator; a missing string returns 0 and
    // the title stays empty.
    WCHAR text[kTitleUnits] = {};
    if (LoadStringW(resources, titleId, text, kTitleUnits) > 0) title_ = text;
}

PROPSHEETPAGEW CGraphPage::Page()
{
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof page;
    page.dwFlags = PSP_DLGINDIRECT | PSP_USETITLE | PSP_HIDEHEADER | PSP_USECALLBACK;
    page.hInstance = resources_;
    page.pResource = &table_;
    page.pszTitle = title_.c_str();
    page.pfnDlgProc = &CGraphPage::Proc;
    page.pfnCallback = &CGraphPage::PageCallback;
    page.lParam = reinterpret_cast<LPARAM>(this);
    return page;
}

UINT CGraphPage::PageCallback(HWND, UINT, PROPSHEETPAGEW*)
{
    return 1;  // every page may be made
}

void CGraphPage::SetModified() const
{
    if (!initialised_ || !hwnd_) return;
    PropSheet_Changed(GetParent(hwnd_), hwnd_);
}

void CGraphPage::CentreSheet() const
{
    // Over the owner while the user can see it, else over the work area; never out of the
    // work area, so that a sheet over a control near the screen's edge stays reachable.
    const HWND sheet = GetParent(hwnd_);
    // Example: work area 0 to 1920, a sheet 400 wide, an owner from 1800 to 1900: x = 1800 + (100
    // − 400) / 2 = 1650, then clamped to 1920 − 400 = 1520.
    RECT self{};
    if (!sheet || !GetWindowRect(sheet, &self)) return;
    RECT work{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) return;
    const HWND owner = GetWindow(sheet, GW_OWNER);
    RECT area = work;
    // An absent or hidden owner, or one whose rectangle cannot be read, leaves the work area as
    // the area to centre on.
    if (owner && IsWindowVisible(owner) && !GetWindowRect(owner, &area)) area = work;
    const LONG w = self.right - self.left;
    const LONG h = self.bottom - self.top;
    LONG x = area.left + (area.right - area.left - w) / 2;
    LONG y = area.top + (area.bottom - area.top - h) / 2;
    x = std::max(work.left, std::min(x, work.right - w));
    y = std::max(work.top, std::min(y, work.bottom - h));
    SetWindowPos(sheet, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK CGraphPage::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<CGraphPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (message == WM_INITDIALOG) {
        const auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
        if (!page) return TRUE;
        self = reinterpret_cast<CGraphPage*>(page->lParam);
        SetWindowLongPtrW(hwnd, DWLP_USER, page->lParam);
        self->hwnd_ = hwnd;
        // Cleared while OnInitDialog runs, so SetModified ignores the controls being filled; set
        // once it returns.
        self->initialised_ = false;
        self->OnInitDialog();
        self->initialised_ = true;
        return TRUE;
    }
    if (!self) return FALSE;
    if (message != WM_NCDESTROY) {
        // Notifications from the sheet itself are kept from OnMessage, so PSN_SETACTIVE and
        // PSN_APPLY always reach the switch below.
        const bool fromSheet = message == WM_NOTIFY && lParam &&
                               reinterpret_cast<const NMHDR*>(lParam)->hwndFrom == GetParent(hwnd);
        LRESULT answer = 0;
        if (!fromSheet && self->OnMessage(message, wParam, lParam, answer)) {
            SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, answer);
            return TRUE;
        }
    }
    switch (message) {
    case WM_COMMAND:
        return self->OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)) ? TRUE : FALSE;
    case WM_NOTIFY: {
        if (!lParam) return FALSE;
        const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
        if (header.hwndFrom != GetParent(hwnd)) return FALSE;
        LRESULT result = 0;
        if (header.code == PSN_SETACTIVE) {
            if (!self->sheet_.centred) {
                self->sheet_.centred = true;
                self->CentreSheet();
            }
            self->OnSetActive();
        } else if (header.code == PSN_APPLY) {
            result = self->OnApply();
        } else {
            return FALSE;
        }
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
        return TRUE;
    }
    case WM_NCDESTROY:
        // After this SetModified does nothing for the page; FALSE lets the default handling go on.
        self->hwnd_ = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}
