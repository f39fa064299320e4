// Property sheets: a dialog holding a row of tabs, the pages (child dialogs, each made
// when first shown) and the OK, Cancel and Apply buttons.
#include <algorithm>

#include "DialogLayer.h"
#include "win/text.h"

namespace win::dlg {

struct SheetPage {
    PROPSHEETPAGEW page{};
    DLGTABLE table{};  // the page's template, made a child
    HWND hwnd = nullptr;
    bool changed = false;
    std::u16string title;
    std::u16string headerTitle;  // Wizard97's header band
    std::u16string headerSubTitle;
    RECT tab{};
};

struct SheetData {
    PROPSHEETHEADERW header{};
    std::vector<SheetPage> pages;
    std::vector<DLGCONTROL> controls;
    DLGTABLE table{};
    int current = -1;
    bool applied = false;
    POINT pageOrigin{};
    bool wizard = false;
    bool wizard97Header = false;  // interior pages sit below a header band
    int headerHeight = 0;         // in pixels
    HBITMAP watermark = nullptr;  // Wizard97: left on the exterior pages
    HBITMAP headerBitmap = nullptr;  // Wizard97: right in the header band
    WNDPROC pageProc = nullptr;   // the exterior pages' own procedure, under the watermark's
};

namespace {

constexpr int kMarginUnits = 4;
constexpr int kTabUnits = 14;
constexpr int kButtonUnits = 22;
constexpr int kHeaderUnits = 36;  // Wizard97's header band

// The sheet's SheetData pointer is kept in DWLP_USER from WM_INITDIALOG on, so this returns null
// for any message that comes before it.
SheetData* data_of(HWND hSheet) { return reinterpret_cast<SheetData*>(GetWindowLongPtrW(hSheet, DWLP_USER)); }

LRESULT send_notify(HWND hSheet, HWND page, UINT code, LPARAM lParam = 0)
{
    // The sheet's window is the sender and idFrom is zero; the page's answer is whatever its
    // procedure returns from SendMessageW.
    PSHNOTIFY nm{};
    nm.hdr.hwndFrom = hSheet;
    nm.hdr.idFrom = 0;
    nm.hdr.code = code;
    nm.lParam = lParam;
    return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
}

// A text argument is either a real string, which is copied, or a string id that is loaded from the
// instance. Null gives an empty string.
std::u16string resource_text(HINSTANCE instance, LPCWSTR text)
{
    if (!text) return {};
    if (!IS_INTRESOURCE(text)) return text;
    LPCWSTR found = nullptr;
    // With a buffer length of zero, LoadStringW stores a read-only pointer to the resource text
    // and returns its length. The text need not end in a null, so the copy uses that length.
    const int n = LoadStringW(instance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(text)),
                              reinterpret_cast<LPWSTR>(&found), 0);
    return n > 0 && found ? std::u16string(found, static_cast<size_t>(n)) : std::u16string();
}

// Where a page sits: below the tabs, or in a wizard below the header band unless the page
// hides it.
POINT page_origin(const SheetData& data, const SheetPage& p)
{
    if (data.wizard97Header && !(p.page.dwFlags & PSP_HIDEHEADER)) return POINT{data.pageOrigin.x, data.headerHeight};
    if (data.wizard97Header) return POINT{0, 0};
    return data.pageOrigin;
}

// Draws a bitmap at (x, y) in its own size.
void draw_bitmap(HDC dc, HBITMAP bitmap, int x, int y)
{
    // Nothing is drawn for a null handle, or when GetObjectW does not fill a whole BITMAP.
    BITMAP bm{};
    if (!bitmap || GetObjectW(bitmap, sizeof bm, &bm) != static_cast<int>(sizeof bm)) return;
    const HDC source = CreateCompatibleDC(dc);
    const HGDIOBJ old = SelectObject(source, bitmap);
    BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, source, 0, 0, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
}

// An exterior page of a Wizard97 sheet shows the watermark at its left on the window
// colour, beneath its controls.
LRESULT exterior_page_proc(HWND hPage, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The sheet is the page's parent, so the watermark and the saved procedure are found through
    // the sheet's data.
    SheetData* data = data_of(GetParent(hPage));
    if (!data || !data->pageProc) return DefWindowProcW(hPage, msg, wParam, lParam);
    // wParam carries the HDC for WM_ERASEBKGND. Returning 1 reports the background as erased, so
    // the page procedure never paints over the watermark.
    if (msg == WM_ERASEBKGND && wParam && data->watermark) {
        const HDC dc = reinterpret_cast<HDC>(wParam);
        RECT rc{};
        GetClientRect(hPage, &rc);
        fill(dc, rc, GetSysColor(COLOR_WINDOW));
        draw_bitmap(dc, data->watermark, 0, 0);
        return 1;
    }
    return CallWindowProcW(data->pageProc, hPage, msg, wParam, lParam);
}

bool create_page(HWND hSheet, SheetData& data, int index)
{
    // Pages are made lazily, on the first set_active that reaches them. A page that already has a
    // window is left as it is.
    SheetPage& p = data.pages[static_cast<size_t>(index)];
    if (p.hwnd) return true;
    // A page callback that answers PSPCB_CREATE with zero vetoes the page. No window is made, and
    // set_active then leaves the current page unchanged.
    if ((p.page.dwFlags & PSP_USECALLBACK) && p.page.pfnCallback &&
        !p.page.pfnCallback(nullptr, PSPCB_CREATE, &p.page))
        return false;
    // lParam points at this page's PROPSHEETPAGEW inside the pages vector. The vector is filled
    // completely before the sheet exists, so the pointer stays valid for the sheet's life.
    p.hwnd = CreateDialogIndirectParamW(p.page.hInstance, &p.table, hSheet, p.page.pfnDlgProc,
                                        reinterpret_cast<LPARAM>(&p.page));
    if (!p.hwnd) return false;
    const POINT at = page_origin(data, p);
    SetWindowPos(p.hwnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Only exterior pages (PSP_HIDEHEADER) of a sheet with a watermark are subclassed. pageProc
    // keeps the first procedure replaced, and exterior_page_proc forwards to it for every exterior
    // page.
    if (data.watermark && (p.page.dwFlags & PSP_HIDEHEADER)) {
        const auto previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(p.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&exterior_page_proc)));
        if (!data.pageProc) data.pageProc = previous;
        InvalidateRect(p.hwnd, nullptr, TRUE);
    }
    return true;
}

void set_active(HWND hSheet, SheetData& data, int index)
{
    // When creation fails, current and the shown page stay as they were.
    if (!create_page(hSheet, data, index)) return;
    data.current = index;
    const HWND page = data.pages[static_cast<size_t>(index)].hwnd;
    // PSN_SETACTIVE reaches the page before it is shown, so it can set its controls or wizard
    // buttons first. The sheet is then invalidated so the tabs or header band repaint for the new
    // page.
    send_notify(hSheet, page, PSN_SETACTIVE);
    for (const SheetPage& p : data.pages)
        if (p.hwnd && p.hwnd != page) ShowWindow(p.hwnd, SW_HIDE);
    ShowWindow(page, SW_SHOW);
    InvalidateRect(hSheet, nullptr, TRUE);
}

// The current page lets go (PSN_KILLACTIVE); false when it keeps the focus.
bool kill_active(HWND hSheet, SheetData& data)
{
    // No page is current yet during the first set_active, so there is nothing to release.
    if (data.current < 0) return true;
    const HWND page = data.pages[static_cast<size_t>(data.current)].hwnd;
    // A page that answers PSN_KILLACTIVE with any non-zero value refuses to be left.
    return !page || send_notify(hSheet, page, PSN_KILLACTIVE) == 0;
}

bool select_page(HWND hSheet, SheetData& data, int index)
{
    // Out-of-range indexes fail. Reselecting the current page succeeds without sending any
    // notification.
    if (index < 0 || index >= static_cast<int>(data.pages.size())) return false;
    if (index == data.current) return true;
    if (!kill_active(hSheet, data)) return false;
    set_active(hSheet, data, index);
    return true;
}

void update_apply(HWND hSheet, SheetData& data)
{
    // Apply is enabled exactly when at least one page is marked changed.
    const bool any = std::any_of(data.pages.begin(), data.pages.end(), [](const SheetPage& p) { return p.changed; });
    if (HWND apply = GetDlgItem(hSheet, ID_APPLY_NOW)) EnableWindow(apply, any ? TRUE : FALSE);
}

// OK and Apply: the current page validates, then every page made so far applies, in page
// order. A page answering PSNRET_INVALID_NOCHANGEPAGE becomes current and stops it.
bool apply(HWND hSheet, SheetData& data, bool closing)
{
    // A page that refuses PSN_KILLACTIVE stops the whole apply before any page gets PSN_APPLY.
    if (!kill_active(hSheet, data)) return false;
    for (size_t i = 0; i < data.pages.size(); ++i) {
        SheetPage& p = data.pages[i];
        // Pages never shown have no window and get no PSN_APPLY.
        if (!p.hwnd) continue;
        // lParam is TRUE for OK, when the sheet will close, and FALSE for Apply.
        const LRESULT answer = send_notify(hSheet, p.hwnd, PSN_APPLY, closing ? TRUE : FALSE);
        // A page's PSN_APPLY handler may destroy the sheet. After that no member of data is
        // touched again.
        if (!IsWindow(hSheet)) return false;
        if (answer == PSNRET_INVALID_NOCHANGEPAGE) {
            if (static_cast<int>(i) != data.current) set_active(hSheet, data, static_cast<int>(i));
            return false;
        }
        // PSNRET_INVALID stops the apply as well, but the current page stays.
        if (answer == PSNRET_INVALID) return false;
    }
    // Only a full pass clears every changed mark and disables Apply. applied is what later makes
    // Cancel end the dialog with 1.
    for (SheetPage& p : data.pages) p.changed = false;
    data.applied = true;
    update_apply(hSheet, data);
    return true;
}

void cancel(HWND hSheet, SheetData& data)
{
    if (data.current >= 0) {
        const HWND page = data.pages[static_cast<size_t>(data.current)].hwnd;
        // A non-zero answer to PSN_QUERYCANCEL keeps the sheet open. Only the current page is
        // asked.
        if (page && send_notify(hSheet, page, PSN_QUERYCANCEL)) return;
    }
    for (SheetPage& p : data.pages)
        if (p.hwnd) send_notify(hSheet, p.hwnd, PSN_RESET);
    // Every page that was made gets PSN_RESET. The result is 1 if an Apply succeeded earlier, even
    // though the sheet was cancelled.
    EndDialog(hSheet, data.applied ? 1 : 0);
}

int page_of_template(const SheetData& data, LRESULT templateId)
{
    for (size_t i = 0; i < data.pages.size(); ++i) {
        const SheetPage& p = data.pages[i];
        // A page matches either by the id in its DLGTABLE or by the integer resource id it was
        // loaded from. The first match in page order wins, and -1 means no page matches.
        if (p.table.id == templateId) return static_cast<int>(i);
        if (!(p.page.dwFlags & PSP_DLGINDIRECT) && IS_INTRESOURCE(p.page.pszTemplate) &&
            reinterpret_cast<ULONG_PTR>(p.page.pszTemplate) == static_cast<ULONG_PTR>(templateId))
            return static_cast<int>(i);
    }
    return -1;
}

// Back or Next: the page may keep itself (-1), let the step happen (0) or name the page
// to go to by its template id.
void wizard_step(HWND hSheet, SheetData& data, bool forward)
{
    if (data.current < 0) return;
    const HWND page = data.pages[static_cast<size_t>(data.current)].hwnd;
    const LRESULT answer = send_notify(hSheet, page, forward ? PSN_WIZNEXT : PSN_WIZBACK);
    // The answer -1 keeps the current page. The sheet may also have been destroyed by the page's
    // handler.
    if (!IsWindow(hSheet) || answer == -1) return;
    // With current 2, an answer of 0 for Next targets page 3. The same answer for Back on page 0
    // targets -1, which the next check rejects, so nothing happens.
    const int target = answer == 0 ? data.current + (forward ? 1 : -1) : page_of_template(data, answer);
    if (target < 0 || target >= static_cast<int>(data.pages.size()) || target == data.current) return;
    if (!kill_active(hSheet, data)) return;
    set_active(hSheet, data, target);
    // Focus follows the button just used onto the new page, but only if that button is still
    // enabled and visible after PSN_SETACTIVE.
    const HWND next = GetDlgItem(hSheet, forward ? IDD_WIZNEXT : IDD_WIZBACK);
    if (next && IsWindowEnabled(next) && IsWindowVisible(next)) SetFocus(next);
}

void wizard_finish(HWND hSheet, SheetData& data)
{
    if (data.current < 0) return;
    const HWND page = data.pages[static_cast<size_t>(data.current)].hwnd;
    // Any non-zero answer to PSN_WIZFINISH keeps the wizard open. Finishing sends no PSN_APPLY.
    if (send_notify(hSheet, page, PSN_WIZFINISH) || !IsWindow(hSheet)) return;
    EndDialog(hSheet, 1);
}

// PSM_SETWIZBUTTONS: Back and Next enabled as asked; Finish shown when asked (always in a
// wizard that has one on every page), enabled unless asked disabled. Next gives way to
// Finish in a wizard without a Finish of its own.
void set_wizard_buttons(HWND hSheet, const SheetData& data, UINT flags)
{
    // Example without PSH_WIZARDHASFINISH and flags PSWIZB_BACK|PSWIZB_FINISH: Back is enabled,
    // Next is disabled and hidden, Finish is shown and enabled, and Finish becomes the default
    // button.
    if (HWND back = GetDlgItem(hSheet, IDD_WIZBACK)) EnableWindow(back, (flags & PSWIZB_BACK) ? TRUE : FALSE);
    const bool hasFinish = (data.header.dwFlags & PSH_WIZARDHASFINISH) != 0;
    const bool finishAsked = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
    const HWND next = GetDlgItem(hSheet, IDD_WIZNEXT);
    const HWND finish = GetDlgItem(hSheet, IDD_WIZFINISH);
    if (next) {
        EnableWindow(next, (flags & PSWIZB_NEXT) ? TRUE : FALSE);
        ShowWindow(next, hasFinish || !finishAsked ? SW_SHOW : SW_HIDE);
    }
    if (finish) {
        ShowWindow(finish, hasFinish || finishAsked ? SW_SHOW : SW_HIDE);
        // PSWIZB_DISABLEDFINISH both shows Finish and disables it.
        EnableWindow(finish, (flags & PSWIZB_DISABLEDFINISH) ? FALSE : (hasFinish || finishAsked) ? TRUE : FALSE);
    }
    // Finish is the default only when it is visible and Next is not both visible and enabled.
    // Otherwise Next stays the default.
    const WORD def = finish && IsWindowVisible(finish) && !(next && IsWindowVisible(next) && IsWindowEnabled(next))
                         ? static_cast<WORD>(IDD_WIZFINISH)
                         : static_cast<WORD>(IDD_WIZNEXT);
    SendMessageW(hSheet, DM_SETDEFID, def, 0);
    InvalidateRect(hSheet, nullptr, TRUE);
}

void press(HWND hSheet, SheetData& data, WPARAM button)
{
    // In a wizard, Back and Next go through their buttons' enabled state, so PSM_PRESSBUTTON
    // cannot step past a disabled button. Finish and Cancel have no such check, and OK and Apply
    // are ignored.
    if (data.wizard) {
        switch (button) {
        case PSBTN_BACK: {
            const HWND b = GetDlgItem(hSheet, IDD_WIZBACK);
            if (b && IsWindowEnabled(b)) wizard_step(hSheet, data, false);
            return;
        }
        case PSBTN_NEXT: {
            const HWND b = GetDlgItem(hSheet, IDD_WIZNEXT);
            if (b && IsWindowEnabled(b)) wizard_step(hSheet, data, true);
            return;
        }
        case PSBTN_FINISH:
            wizard_finish(hSheet, data);
            return;
        case PSBTN_CANCEL:
            cancel(hSheet, data);
            return;
        default:
            return;
        }
    }
    switch (button) {
    case PSBTN_OK:
    case PSBTN_FINISH:
        // Finish in a tabbed sheet acts as OK. The dialog ends with 1 only when every page
        // accepted PSN_APPLY.
        if (apply(hSheet, data, true)) EndDialog(hSheet, 1);
        break;
    case PSBTN_APPLYNOW:
        apply(hSheet, data, false);
        break;
    case PSBTN_CANCEL:
        cancel(hSheet, data);
        break;
    default:
        break;
    }
}

void layout_tabs(HWND hSheet, SheetData& data)
{
    // Tabs are measured with the sheet's control font on a screen DC.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, control_font(hSheet));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    int x = data.pageOrigin.x;
    for (SheetPage& p : data.pages) {
        SIZE size{};
        GetTextExtentPoint32W(dc, p.title.c_str(), static_cast<int>(p.title.size()), &size);
        // Each tab is as tall as the text plus 8 pixels and sits on pageOrigin.y. Its width is the
        // title's width plus 12 pixels. With pageOrigin.x 6 and titles 40 and 60 pixels wide, the
        // tabs span x 6–58 and 58–130.
        p.tab = RECT{x, data.pageOrigin.y - tm.tmHeight - 8, x + size.cx + 12, data.pageOrigin.y};
        x = p.tab.right;
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
}

void paint_sheet(HWND hSheet, SheetData& data)
{
    PaintDc paint(hSheet);
    fill(paint.dc(), paint.client(), GetSysColor(COLOR_BTNFACE));
    if (data.wizard) {
        // Only interior pages get the band. An exterior page is drawn from (0, 0) and covers the
        // client area with its own watermark background.
        if (data.wizard97Header && data.current >= 0) {
            const SheetPage& p = data.pages[static_cast<size_t>(data.current)];
            if (!(p.page.dwFlags & PSP_HIDEHEADER)) {
                const RECT band{0, 0, paint.client().right, data.headerHeight};
                fill(paint.dc(), band, GetSysColor(COLOR_WINDOW));
                fill(paint.dc(), RECT{0, band.bottom - 1, band.right, band.bottom}, GetSysColor(COLOR_BTNSHADOW));
                const int line = font_height(hSheet);
                draw_text(paint.dc(), p.headerTitle, RECT{12, 6, band.right - 12, 6 + line},
                          DT_SINGLELINE | DT_NOPREFIX, GetSysColor(COLOR_WINDOWTEXT));
                draw_text(paint.dc(), p.headerSubTitle, RECT{24, 8 + line, band.right - 12, 8 + 2 * line},
                          DT_SINGLELINE | DT_NOPREFIX, GetSysColor(COLOR_WINDOWTEXT));
                BITMAP bm{};
                if (data.headerBitmap && GetObjectW(data.headerBitmap, sizeof bm, &bm) == static_cast<int>(sizeof bm))
                    draw_bitmap(paint.dc(), data.headerBitmap, band.right - bm.bmWidth - 8,
                                (band.bottom - bm.bmHeight) / 2);
            }
        }
        return;
    }
    for (size_t i = 0; i < data.pages.size(); ++i) {
        const SheetPage& p = data.pages[i];
        const bool current = static_cast<int>(i) == data.current;
        // The current tab is filled with the window colour so it stands out from the others.
        fill(paint.dc(), p.tab, current ? GetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_BTNFACE));
        frame(paint.dc(), p.tab, GetSysColor(COLOR_BTNSHADOW));
        draw_text(paint.dc(), p.title, p.tab, DT_SINGLELINE | DT_CENTER | DT_VCENTER, GetSysColor(COLOR_BTNTEXT));
    }
}

INT_PTR CALLBACK sheet_proc(HWND hSheet, UINT message, WPARAM wParam, LPARAM lParam)
{
    SheetData* data = data_of(hSheet);
    switch (message) {
    case WM_INITDIALOG: {
        // lParam is the SheetData owned by PropertySheetW, and it outlives the modal loop.
        data = reinterpret_cast<SheetData*>(lParam);
        SetWindowLongPtrW(hSheet, DWLP_USER, lParam);
        // The rect packs three dialog-unit values so that a single MapDialogRect converts them
        // all. left and top become the page origin, and bottom becomes the header band's height in
        // pixels.
        RECT origin{kMarginUnits, kMarginUnits + (data->wizard ? 0 : kTabUnits), 0, kHeaderUnits};
        MapDialogRect(hSheet, &origin);
        data->pageOrigin = POINT{origin.left, origin.top};
        data->headerHeight = origin.bottom;
        if (!data->wizard) layout_tabs(hSheet, *data);
        // nStartPage is clamped to the last page and then to 0.
        const int start = std::min<int>(static_cast<int>(data->header.nStartPage), static_cast<int>(data->pages.size()) - 1);
        set_active(hSheet, *data, std::max(start, 0));
        if (data->current >= 0) {
            const HWND page = data->pages[static_cast<size_t>(data->current)].hwnd;
            if (HWND first = GetNextDlgTabItem(page, nullptr, FALSE)) SetFocus(first);
        }
        // FALSE keeps the dialog manager from moving the focus that was just set on the page's
        // first tab stop.
        return FALSE;
    }
    case WM_COMMAND:
        if (!data) return FALSE;
        // Only button clicks are handled. Every other notification falls through as unhandled.
        if (HIWORD(wParam) != BN_CLICKED) return FALSE;
        switch (LOWORD(wParam)) {
        case IDOK:
            press(hSheet, *data, PSBTN_OK);
            return TRUE;
        case IDCANCEL:
            press(hSheet, *data, PSBTN_CANCEL);
            return TRUE;
        case ID_APPLY_NOW:
            press(hSheet, *data, PSBTN_APPLYNOW);
            return TRUE;
        case IDD_WIZBACK:
            press(hSheet, *data, PSBTN_BACK);
            return TRUE;
        case IDD_WIZNEXT:
            press(hSheet, *data, PSBTN_NEXT);
            return TRUE;
        case IDD_WIZFINISH:
            press(hSheet, *data, PSBTN_FINISH);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_LBUTTONDOWN: {
        // Wizards have no tabs. Tabs do not overlap, so at most one tab contains the point.
        if (!data || data->wizard) return FALSE;
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        for (size_t i = 0; i < data->pages.size(); ++i)
            if (PtInRect(&data->pages[i].tab, at)) select_page(hSheet, *data, static_cast<int>(i));
        return TRUE;
    }
    case PSM_CHANGED:
    case PSM_UNCHANGED:
        if (!data) return FALSE;
        for (SheetPage& p : data->pages)
            if (p.hwnd && p.hwnd == reinterpret_cast<HWND>(wParam)) p.changed = message == PSM_CHANGED;
        update_apply(hSheet, *data);
        return TRUE;
    case PSM_PRESSBUTTON:
        if (data) press(hSheet, *data, wParam);
        return TRUE;
    case PSM_SETWIZBUTTONS:
        if (data && data->wizard) set_wizard_buttons(hSheet, *data, static_cast<UINT>(lParam));
        return TRUE;
    case PSM_SETCURSEL:
        if (!data) return FALSE;
        // The selection result goes back through DWLP_MSGRESULT, which is how a dialog procedure
        // returns values from messages.
        SetWindowLongPtrW(hSheet, DWLP_MSGRESULT, select_page(hSheet, *data, static_cast<int>(wParam)) ? TRUE : FALSE);
        return TRUE;
    case PSM_GETCURRENTPAGEHWND:
        SetWindowLongPtrW(hSheet, DWLP_MSGRESULT,
                          data && data->current >= 0
                              ? reinterpret_cast<LONG_PTR>(data->pages[static_cast<size_t>(data->current)].hwnd)
                              : 0);
        return TRUE;
    case PSM_HWNDTOINDEX: {
        // A window that is not a made page gives -1.
        LONG_PTR index = -1;
        for (size_t i = 0; data && i < data->pages.size(); ++i)
            if (data->pages[i].hwnd == reinterpret_cast<HWND>(wParam)) index = static_cast<LONG_PTR>(i);
        SetWindowLongPtrW(hSheet, DWLP_MSGRESULT, index);
        return TRUE;
    }
    case PSM_SETTITLEW:
        SetWindowTextW(hSheet, reinterpret_cast<LPCWSTR>(lParam));
        return TRUE;
    case WM_PAINT:
        if (!data) return FALSE;
        paint_sheet(hSheet, *data);
        return TRUE;
    default:
        return FALSE;
    }
}

std::u16string page_title(const PROPSHEETPAGEW& page, const DLGTABLE& table)
{
    // The title comes from pszTitle when PSP_USETITLE is set, then from the template's caption
    // string, then from its caption string id. With none of these, it is empty.
    if ((page.dwFlags & PSP_USETITLE) && page.pszTitle) {
        if (!IS_INTRESOURCE(page.pszTitle)) return page.pszTitle;
        LPCWSTR text = nullptr;
        const int n = LoadStringW(page.hInstance,
                                  static_cast<UINT>(reinterpret_cast<ULONG_PTR>(page.pszTitle)),
                                  reinterpret_cast<LPWSTR>(&text), 0);
        return n > 0 ? std::u16string(text, static_cast<size_t>(n)) : std::u16string();
    }
    if (table.caption) return table.caption;
    if (table.captionId) {
        LPCWSTR text = nullptr;
        const int n = LoadStringW(page.hInstance, table.captionId, reinterpret_cast<LPWSTR>(&text), 0);
        return n > 0 ? std::u16string(text, static_cast<size_t>(n)) : std::u16string();
    }
    return {};
}

}  // namespace

SheetData* sheet_data(HWND hSheet)
{
    DialogData* dialog = dialog_data(hSheet);
    // Checking the dialog procedure keeps a DWLP_USER value that belongs to some other dialog from
    // being read as SheetData.
    if (!dialog || !dialog->table || GetWindowLongPtrW(hSheet, DWLP_DLGPROC) != reinterpret_cast<LONG_PTR>(&sheet_proc))
        return nullptr;
    return data_of(hSheet);
}

void sheet_select(HWND hSheet, int index)
{
    if (SheetData* data = sheet_data(hSheet)) {
        if (index < 0 || index >= static_cast<int>(data->pages.size())) return;
        const RECT& tab = data->pages[static_cast<size_t>(index)].tab;
        // Selecting is done as a click at the tab's centre, so it runs through the same path as
        // the mouse. In a wizard the click is ignored and nothing changes.
        const LPARAM at = MAKELPARAM((tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2);
        SendMessageW(hSheet, WM_LBUTTONDOWN, 1, at);
        SendMessageW(hSheet, WM_LBUTTONUP, 0, at);
    }
}

int sheet_current(HWND hSheet)
{
    SheetData* data = sheet_data(hSheet);
    return data ? data->current : -1;
}

int sheet_page_count(HWND hSheet)
{
    SheetData* data = sheet_data(hSheet);
    return data ? static_cast<int>(data->pages.size()) : 0;
}

HWND sheet_page(HWND hSheet, int index)
{
    SheetData* data = sheet_data(hSheet);
    if (!data || index < 0 || index >= static_cast<int>(data->pages.size())) return nullptr;
    return data->pages[static_cast<size_t>(index)].hwnd;
}

bool sheet_page_changed(HWND hSheet, int index)
{
    SheetData* data = sheet_data(hSheet);
    return data && index >= 0 && index < static_cast<int>(data->pages.size()) &&
           data->pages[static_cast<size_t>(index)].changed;
}

std::u16string sheet_header_text(HWND hSheet, bool subtitle)
{
    SheetData* data = sheet_data(hSheet);
    if (!data || data->current < 0) return {};
    const SheetPage& p = data->pages[static_cast<size_t>(data->current)];
    // Empty unless the current page is an interior page of a Wizard97 sheet with a header.
    if (!data->wizard97Header || (p.page.dwFlags & PSP_HIDEHEADER)) return {};
    return subtitle ? p.headerSubTitle : p.headerTitle;
}

std::u16string sheet_page_title(HWND hSheet, int index)
{
    SheetData* data = sheet_data(hSheet);
    if (!data || index < 0 || index >= static_cast<int>(data->pages.size())) return {};
    return data->pages[static_cast<size_t>(index)].title;
}

}  // namespace win::dlg

using namespace win::dlg;

INT_PTR PropertySheetW(const PROPSHEETHEADERW* lppsh)
{
    // -1 means the sheet could not be built: no header, no pages, a page template that cannot be
    // found, or a failed window creation.
    if (!lppsh || !lppsh->ppsp || lppsh->nPages == 0) return -1;
    SheetData data;
    data.header = *lppsh;
    data.wizard = (lppsh->dwFlags & (PSH_WIZARD | PSH_WIZARD97)) != 0;
    data.wizard97Header = (lppsh->dwFlags & PSH_WIZARD97) && (lppsh->dwFlags & PSH_HEADER);
    if ((lppsh->dwFlags & PSH_WIZARD97) && (lppsh->dwFlags & PSH_WATERMARK) && lppsh->pszbmWatermark)
        data.watermark = LoadBitmapW(lppsh->hInstance, lppsh->pszbmWatermark);
    if (data.wizard97Header && lppsh->pszbmHeader) data.headerBitmap = LoadBitmapW(lppsh->hInstance, lppsh->pszbmHeader);
    // The bitmaps go with the sheet, whichever way it ends.
    struct Bitmaps {
        SheetData& d;
        ~Bitmaps()
        {
            if (d.watermark) DeleteObject(d.watermark);
            if (d.headerBitmap) DeleteObject(d.headerBitmap);
        }
    } bitmaps{data};
    short cx = 0, cy = 0;
    for (UINT i = 0; i < lppsh->nPages; ++i) {
        SheetPage p;
        p.page = lppsh->ppsp[i];
        // PSP_DLGINDIRECT pages supply their template directly. The others look it up by instance
        // and template name or id.
        const DLGTABLE* table = (p.page.dwFlags & PSP_DLGINDIRECT) ? p.page.pResource
                                                                 : FindDialogTable(p.page.hInstance, p.page.pszTemplate);
        if (!table) return -1;
        p.table = *table;
        // A page lives inside the sheet, hidden until it is shown.
        p.table.style = (table->style & ~(WS_POPUP | WS_VISIBLE | WS_CAPTION)) | WS_CHILD | DS_CONTROL;
        p.title = page_title(p.page, *table);
        if (p.page.dwFlags & PSP_USEHEADERTITLE) p.headerTitle = resource_text(p.page.hInstance, p.page.pszHeaderTitle);
        if (p.page.dwFlags & PSP_USEHEADERSUBTITLE)
            p.headerSubTitle = resource_text(p.page.hInstance, p.page.pszHeaderSubTitle);
        // The sheet is sized for the largest page, in dialog units, so every page fits in the same
        // area.
        cx = std::max(cx, table->cx);
        cy = std::max(cy, table->cy);
        data.pages.push_back(std::move(p));
    }
    // Example: the largest page is 250×150 in a tabbed sheet. Width is 258, top is 18, height is
    // 190, and the button row sits at y 172.
    const short width = static_cast<short>(cx + 2 * kMarginUnits);
    const short top = static_cast<short>(data.wizard ? (data.wizard97Header ? kHeaderUnits : kMarginUnits)
                                                     : kMarginUnits + kTabUnits);
    const short height = static_cast<short>(cy + top + kButtonUnits);
    const short buttonsY = static_cast<short>(height - 18);
    const bool applyButton = !(lppsh->dwFlags & PSH_NOAPPLYNOW);
    if (data.wizard) {
        // Back, Next and Finish share the place of OK; Finish shows when a page asks for it.
        const bool hasFinish = (lppsh->dwFlags & PSH_WIZARDHASFINISH) != 0;
        // Without a Finish of its own, Finish takes Next's place when a page asks for it.
        short bx = static_cast<short>(width - kMarginUnits - (hasFinish ? 4 : 3) * 54);
        data.controls.push_back({IDD_WIZBACK, WC_BUTTONW, bx, buttonsY, 50, 14, u"< &Back", 0,
                                 WS_VISIBLE | WS_TABSTOP | WS_DISABLED, 0});
        bx = static_cast<short>(bx + 54);
        data.controls.push_back({IDD_WIZNEXT, WC_BUTTONW, bx, buttonsY, 50, 14, u"&Next >", 0,
                                 WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0});
        // Without PSH_WIZARDHASFINISH, Finish shares Next's position and starts hidden.
        // set_wizard_buttons swaps them.
        if (hasFinish) bx = static_cast<short>(bx + 54);
        data.controls.push_back({IDD_WIZFINISH, WC_BUTTONW, bx, buttonsY, 50, 14, u"Finish", 0,
                                 (hasFinish ? WS_VISIBLE : 0u) | WS_TABSTOP, 0});
        bx = static_cast<short>(bx + 54);
        data.controls.push_back({IDCANCEL, WC_BUTTONW, bx, buttonsY, 50, 14, u"Cancel", 0, WS_VISIBLE | WS_TABSTOP, 0});
    }
    // With width 258 and Apply, the tabbed buttons OK, Cancel and Apply sit at x 92, 146 and 200.
    short x = static_cast<short>(width - kMarginUnits - (applyButton ? 3 : 2) * 54);
    if (!data.wizard) data.controls.push_back({IDOK, WC_BUTTONW, x, buttonsY, 50, 14, u"OK", 0, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0});
    x = static_cast<short>(x + 54);
    if (!data.wizard)
        data.controls.push_back({IDCANCEL, WC_BUTTONW, x, buttonsY, 50, 14, u"Cancel", 0, WS_VISIBLE | WS_TABSTOP, 0});
    if (applyButton && !data.wizard) {
        x = static_cast<short>(x + 54);
        data.controls.push_back(
            {ID_APPLY_NOW, WC_BUTTONW, x, buttonsY, 50, 14, u"&Apply", 0, WS_VISIBLE | WS_TABSTOP | WS_DISABLED, 0});
    }
    // The template points into data.controls, so no control may be added after this point.
    data.table = DLGTABLE{0, width, height, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                          lppsh->pszCaption ? lppsh->pszCaption : u"", 0, nullptr, 0, data.controls.data(),
                          static_cast<UINT>(data.controls.size())};
    const HWND hSheet = CreateDialogIndirectParamW(lppsh->hInstance, &data.table, lppsh->hwndParent, sheet_proc,
                                                   reinterpret_cast<LPARAM>(&data));
    if (!hSheet) return -1;
    // The sheet's callback is told once the sheet and its first page exist, before the modal loop
    // starts.
    if ((lppsh->dwFlags & PSH_USECALLBACK) && lppsh->pfnCallback) lppsh->pfnCallback(hSheet, PSCB_INITIALIZED, 0);
    // The lambda is handed to run_modal_dialog. Without a current script the sheet is cancelled,
    // and it is still ended with 0 if the pages kept it open. Without a sheet step it ends with 0.
    // Otherwise the step drives the sheet through win::ui::Sheet.
    const INT_PTR result = run_modal_dialog(hSheet, lppsh->hwndParent, [&] {
        Script* script = current_script();
        if (!script) {
            cancel(hSheet, data);
            if (IsWindow(hSheet) && !dialog_data(hSheet)->ended) EndDialog(hSheet, 0);
            return;
        }
        std::optional<Script::Step> step = script->take(Script::Kind::Sheet, 0, "property sheet");
        if (!step) {
            EndDialog(hSheet, 0);
            return;
        }
        win::ui::Sheet driver(hSheet);
        step->sheet(driver);
    });
    // PSPCB_RELEASE goes only to pages whose window was made, which are the same pages that got
    // PSPCB_CREATE and passed it.
    for (SheetPage& p : data.pages)
        if ((p.page.dwFlags & PSP_USECALLBACK) && p.page.pfnCallback && p.hwnd)
            p.page.pfnCallback(nullptr, PSPCB_RELEASE, &p.page);
    return result;
}
