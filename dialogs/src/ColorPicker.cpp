/*
 * Turns an existing push button into an owner-drawn colour swatch that opens a palette popup when
 * clicked. SubclassWindow records the button in a per-thread map so the shared ButtonProc can
 * route its messages to the owning object. A release or Space on a pushed button calls Pick, which
 * sends CPN_DROPDOWN, runs the popup, then reports CPN_SELCHANGE, CPN_CLOSEUP and CPN_SELENDOK or
 * CPN_SELENDCANCEL to the parent. RunPopup measures the texts, lays out the cells, registers a
 * temporary window class and runs its own message loop under mouse capture, where mouse and keys
 * move selected_. The custom entry falls through to the common colour dialog, and both painters
 * read the shared color_, table_, selected_ and layout_ state.
 */
#include "ColorPicker.h"

#include <algorithm>
#include <map>

#include "win/commdlg.h"
#include "win/text.h"

namespace cp = colorpicker;

namespace {

constexpr char16_t kPopupClass[] = u"ColorPicker";
// PopupLoop treats every message in this range as a mouse message: it is relayed to the tooltips,
// hit-tested against the layout and never dispatched.
constexpr UINT kMouseFirst = WM_MOUSEMOVE;
constexpr UINT kMouseLast = 0x020D;
// There is no screen here; the popup is kept inside one of this size.
constexpr RECT kScreen{0, 0, 1920, 1080};

// The buttons taken over on this thread.
thread_local std::map<HWND, CColorPickerBtn*> g_buttons;

// The ANSI text is widened, then drawn on one line, centred in rc, with no background fill.
void CentredText(HDC dc, const std::string& text, RECT rc, COLORREF color)
{
    const std::u16string wide = win::AnsiToWide(text);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// Empty text measures as zero by zero, which is what ComputeLayout gets when the default or custom
// text is not set.
SIZE TextSize(HDC dc, const std::string& text)
{
    SIZE size{};
    const std::u16string wide = win::AnsiToWide(text);
    if (!wide.empty()) GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    return size;
}

}  // namespace

// ---- the button --------------------------------------------------------------------------

CColorPickerBtn::CColorPickerBtn()
    : defaultColor_(GetSysColor(COLOR_APPWORKSPACE)), table_(DefaultColorTable().begin(), DefaultColorTable().end())
{
}

// Destruction puts the button's previous window procedure back, so the button keeps working after
// this object is gone.
CColorPickerBtn::~CColorPickerBtn() { UnsubclassWindow(); }

// Fails when the button is null, when this object already holds a button, or when another object
// on this thread holds this one. The button type is replaced by owner draw, and WM_PAINT is then
// handled by Paint.
bool CColorPickerBtn::SubclassWindow(HWND button)
{
    if (!button || hwnd_ || g_buttons.count(button)) return false;
    hwnd_ = button;
    g_buttons[button] = this;
    const LONG style = GetWindowLongW(button, GWL_STYLE);
    SetWindowLongW(button, GWL_STYLE, static_cast<LONG>((style & ~BS_TYPEMASK) | BS_OWNERDRAW));
    // previous_ keeps the old procedure; every message not handled here, and every BM_GETSTATE
    // query, goes through it.
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CColorPickerBtn::ButtonProc)));
    InvalidateRect(button, nullptr, TRUE);
    return true;
}

void CColorPickerBtn::UnsubclassWindow()
{
    if (!hwnd_) return;
    // The procedure is put back only on a live window, but the map entry is always removed, so
    // ButtonProc stops finding this object.
    if (IsWindow(hwnd_)) SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    g_buttons.erase(hwnd_);
    hwnd_ = nullptr;
    previous_ = nullptr;
}

void CColorPickerBtn::SetColor(COLORREF color)
{
    color_ = color;
    if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

void CColorPickerBtn::SetColorTable(std::vector<ColorTableEntry> table)
{
    // An empty table is ignored, so the popup keeps the table it had, at first the default one.
    if (!table.empty()) table_ = std::move(table);
}

LRESULT CALLBACK CColorPickerBtn::ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto it = g_buttons.find(hwnd);
    // A window not in the map, such as one already unsubclassed, gets DefWindowProcW.
    if (it == g_buttons.end()) return DefWindowProcW(hwnd, message, wParam, lParam);
    return it->second->OnButtonMessage(message, wParam, lParam);
}

LRESULT CColorPickerBtn::OnButtonMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Local copies are needed because WM_NCDESTROY clears hwnd_ and previous_ before the last call
    // to the old procedure.
    const HWND hwnd = hwnd_;
    const WNDPROC previous = previous_;
    switch (message) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEMOVE:
        // Only the first move after the pointer leaves causes a repaint.
        if (!hot_) {
            hot_ = true;
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        break;
    case WM_MOUSELEAVE:
        hot_ = false;
        InvalidateRect(hwnd, nullptr, FALSE);
        break;
    case WM_LBUTTONUP: {
        // The click opens the popup here; the parent is told through the picker's own
        // notifications, not BN_CLICKED.
        const bool pressed = (CallWindowProcW(previous, hwnd, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
        CallWindowProcW(previous, hwnd, BM_SETSTATE, FALSE, 0);
        if (GetCapture() == hwnd) ReleaseCapture();
        RECT rc;
        GetClientRect(hwnd, &rc);
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (pressed && PtInRect(&rc, at)) Pick();
        return 0;
    }
    case WM_KEYUP:
        // Only Space on a pushed button opens the popup; every other key release falls through to
        // the old procedure.
        if (wParam == VK_SPACE && (CallWindowProcW(previous, hwnd, BM_GETSTATE, 0, 0) & BST_PUSHED)) {
            CallWindowProcW(previous, hwnd, BM_SETSTATE, FALSE, 0);
            Pick();
            return 0;
        }
        break;
    case WM_NCDESTROY:
        // Unsubclassing first removes the map entry before the window is gone; the saved copies
        // keep the forwarded call valid.
        UnsubclassWindow();
        return CallWindowProcW(previous, hwnd, message, wParam, lParam);
    default:
        break;
    }
    return CallWindowProcW(previous, hwnd, message, wParam, lParam);
}

void CColorPickerBtn::Notify(UINT code, COLORREF color)
{
    // Nothing is sent without a parent. The notification is sent, not posted, so the parent
    // handles each one before the next is built; fColorValid is always TRUE.
    const HWND parent = GetParent(hwnd_);
    if (!parent) return;
    NMCOLORPICKER nm{};
    nm.hdr.hwndFrom = hwnd_;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd_));
    nm.hdr.code = code;
    nm.clr = color;
    nm.fColorValid = TRUE;
    SendMessageW(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

bool CColorPickerBtn::Pick()
{
    if (!hwnd_) return false;
    const HWND hwnd = hwnd_;
    const COLORREF before = color_;
    // pushed_ keeps the button drawn pressed for as long as the popup is open.
    pushed_ = true;
    InvalidateRect(hwnd, nullptr, TRUE);
    Notify(CPN_DROPDOWN, color_);
    COLORREF picked = color_;
    const bool ok = RunPopup(picked);
    // The popup loop dispatches messages, so the button may be destroyed meanwhile; then no
    // closing notifications are sent and false is returned.
    if (!IsWindow(hwnd)) return false;
    pushed_ = false;
    if (ok) {
        if (picked != color_) {
            SetColor(picked);
            Notify(CPN_SELCHANGE, color_);
        }
        Notify(CPN_CLOSEUP, color_);
        Notify(CPN_SELENDOK, color_);
    } else {
        // With trackSelection_ hovering may already have changed color_ through Select, so a
        // cancel restores the colour from before the popup and reports that change.
        if (trackSelection_ && color_ != before) {
            SetColor(before);
            Notify(CPN_SELCHANGE, color_);
        }
        Notify(CPN_CLOSEUP, color_);
        Notify(CPN_SELENDCANCEL, color_);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    return ok;
}

bool CColorPickerBtn::RunPopup(COLORREF& picked)
{
    const bool hasDefault = !defaultText_.empty();
    const bool hasCustom = !customText_.empty();
    // The stock GUI font is used both for measuring here and by PaintPopup, and font_ is cleared
    // once the popup is gone.
    font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    SIZE widest{};
    if (const HDC dc = GetDC(nullptr)) {
        const HGDIOBJ old = SelectObject(dc, font_);
        const SIZE a = TextSize(dc, defaultText_);
        const SIZE b = TextSize(dc, customText_);
        // "Ag" gives the line height; the width is the wider of the two texts, e.g. 80 when the
        // default text is 60 pixels wide and the custom text 80.
        const SIZE line = TextSize(dc, "Ag");
        widest = {std::max(a.cx, b.cx), line.cy};
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
    }
    layout_ = cp::ComputeLayout(EntryCount(), hasDefault, hasCustom, widest);

    WNDCLASSW wc{};
    wc.style = CS_VREDRAW | CS_HREDRAW;
    wc.lpfnWndProc = &CColorPickerBtn::PopupProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kPopupClass;
    // When registration fails, for instance because the class already exists, registered stays
    // false and the class is not unregistered below.
    const bool registered = RegisterClassW(&wc) != 0;

    RECT button{};
    GetWindowRect(hwnd_, &button);
    // The position comes from the button's screen rectangle and the popup size, kept within
    // kScreen.
    const POINT at = cp::PlacePopup(button, layout_.size, kScreen);
    // this goes in as the creation parameter; PopupProc stores it in GWLP_USERDATA on WM_NCCREATE.
    const HWND popup = CreateWindowExW(0, kPopupClass, u"", WS_POPUP, at.x, at.y, layout_.size.cx, layout_.size.cy,
                                       GetParent(hwnd_), nullptr, nullptr, this);
    bool ok = false;
    if (popup) {
        // One tooltip a colour cell, with the colour's name.
        const HWND tips = CreateWindowExW(0, TOOLTIPS_CLASSW, u"", WS_POPUP, 0, 0, 0, 0, popup, nullptr, nullptr, nullptr);
        if (tips) {
            for (int i = 0; i < EntryCount(); ++i) {
                std::u16string name = win::AnsiToWide(table_[static_cast<std::size_t>(i)].name);
                TOOLINFOW ti{};
                ti.cbSize = sizeof ti;
                ti.hwnd = popup;
                // Tool ids are the entry index plus one, and each tool rectangle is that cell in
                // popup client coordinates.
                ti.uId = static_cast<UINT_PTR>(i + 1);
                ti.rect = layout_.Cell(i);
                ti.lpszText = name.data();
                SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
            }
        }
        // currentEntry_ is the entry matching the colour at opening, drawn shaded; the selection
        // starts on it.
        currentEntry_ = cp::EntryOfColor(color_, table_, hasDefault, hasCustom);
        selected_ = currentEntry_;
        // SW_SHOWNA shows the popup without activating it, so activation stays with the owning
        // window.
        ShowWindow(popup, SW_SHOWNA);
        PopupLoop(popup, tips, layout_, ok);
        if (tips) DestroyWindow(tips);
        DestroyWindow(popup);
    }
    if (registered) UnregisterClassW(kPopupClass, nullptr);
    font_ = nullptr;
    if (!ok) return false;

    // The custom entry opens the colour dialog, whose cancel counts as a cancel of the popup. The
    // default entry gives CLR_DEFAULT_COLOR, a table entry its colour, and any other value keeps
    // the current colour.
    if (selected_ == cp::kCustom) return ChooseCustom(picked);
    if (selected_ == cp::kDefault) picked = CLR_DEFAULT_COLOR;
    else if (selected_ >= 0) picked = table_[static_cast<std::size_t>(selected_)].color;
    else picked = color_;
    return true;
}

void CColorPickerBtn::PopupLoop(HWND popup, HWND tips, const cp::Layout& layout, bool& ok)
{
    // The loop lasts only while the popup holds the capture; if another window takes it, the loop
    // ends with ok still false.
    SetCapture(popup);
    UpdateWindow(popup);
    ok = false;
    while (GetCapture() == popup) {
        MSG msg{};
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // A GetMessageW error, -1, also ends the popup as a cancel.
        if (got <= 0) {
            // The quit message is for the loop further out.
            if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.message >= kMouseFirst && msg.message <= kMouseLast) {
            if (tips) SendMessageW(tips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
            POINT pt{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            // A mouse message addressed to another window has its point converted into popup
            // client coordinates before the hit test.
            if (msg.hwnd && msg.hwnd != popup) {
                ClientToScreen(msg.hwnd, &pt);
                ScreenToClient(popup, &pt);
            }
            // HitTest gives a table index, cp::kDefault, cp::kCustom or cp::kNone.
            const int hit = layout.HitTest(pt, EntryCount());
            if (msg.message == WM_MOUSEMOVE) {
                if (hit != selected_) Select(popup, hit);
            } else if (msg.message == WM_LBUTTONUP) {
                Select(popup, hit);
                ok = hit != cp::kNone;
                break;
            } else if (msg.message == WM_RBUTTONDOWN) {
                break;
            }
            continue;
        }
        if (msg.message == WM_KEYDOWN) {
            const bool hasDefault = !defaultText_.empty();
            const bool hasCustom = !customText_.empty();
            switch (msg.wParam) {
            case VK_RETURN:
            case VK_SPACE:
                // Enter and Space accept the current selection unless nothing is selected; Escape
                // cancels.
                ok = selected_ != cp::kNone;
                break;
            case VK_ESCAPE:
                break;
            case VK_LEFT:
                // Left and Right step by one entry, Up and Down by a row: with 8 columns, Down
                // from entry 3 asks Navigate for a step of +8. Navigate handles the edges and the
                // default and custom entries.
                Select(popup, cp::Navigate(selected_, -1, EntryCount(), hasDefault, hasCustom));
                continue;
            case VK_UP:
                Select(popup, cp::Navigate(selected_, -layout.columns, EntryCount(), hasDefault, hasCustom));
                continue;
            case VK_RIGHT:
                Select(popup, cp::Navigate(selected_, 1, EntryCount(), hasDefault, hasCustom));
                continue;
            case VK_DOWN:
                Select(popup, cp::Navigate(selected_, layout.columns, EntryCount(), hasDefault, hasCustom));
                continue;
            default:
                continue;
            }
            break;  // Enter, Space and Escape end the popup
        }
        // Key releases are dropped, and any other key press is ignored above; all remaining
        // messages are dispatched normally, including the popup's paints.
        if (msg.message == WM_KEYUP) continue;
        DispatchMessageW(&msg);
    }
    if (GetCapture() == popup) ReleaseCapture();
}

void CColorPickerBtn::Select(HWND popup, int entry)
{
    // selected_ and the redraw always follow the entry, but shownColor_ and the preview change
    // only for a table entry or the default entry.
    selected_ = entry;
    InvalidateRect(popup, nullptr, FALSE);
    COLORREF shown = shownColor_;
    if (entry >= 0) shown = table_[static_cast<std::size_t>(entry)].color;
    else if (entry == cp::kDefault) shown = CLR_DEFAULT_COLOR;
    else return;  // the custom entry and no entry show nothing new
    shownColor_ = shown;
    // With trackSelection_ the button previews each hovered colour, and the parent gets
    // CPN_SELCHANGE for every change.
    if (trackSelection_ && shown != color_) {
        SetColor(shown);
        Notify(CPN_SELCHANGE, color_);
    }
}

bool CColorPickerBtn::ChooseCustom(COLORREF& picked)
{
    // The custom colours are kept for the life of the process.
    static COLORREF custom[16] = {};
    // The default colour opens the dialog as defaultColor_. CC_RGBINIT is set only for a nonzero
    // colour, so black starts without it.
    const COLORREF initial = color_ == CLR_DEFAULT_COLOR ? defaultColor_ : color_;
    CHOOSECOLORW cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = GetActiveWindow();
    cc.rgbResult = initial;
    cc.lpCustColors = custom;
    cc.Flags = CC_FULLOPEN | CC_ANYCOLOR | (initial != 0 ? CC_RGBINIT : 0);
    if (!ChooseColorW(&cc)) return false;
    picked = cc.rgbResult;
    return true;
}

void CColorPickerBtn::Paint()
{
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd_, &ps);
    if (!dc) return;
    RECT rc;
    GetClientRect(hwnd_, &rc);
    // The button draws pressed while the popup is open or while the old procedure reports it
    // pushed.
    const bool pushed = pushed_ || (CallWindowProcW(previous_, hwnd_, BM_GETSTATE, 0, 0) & BST_PUSHED);
    const bool focused = GetFocus() == hwnd_;
    const bool disabled = !IsWindowEnabled(hwnd_);

    // The push-button frame; the content area A is what it leaves.
    cp::Fill(dc, rc, GetSysColor(COLOR_BTNFACE));
    cp::Frame(dc, rc, pushed ? GetSysColor(COLOR_BTNSHADOW) : RGB(160, 160, 160));
    RECT a{rc.left + 2, rc.top + 2, rc.right - 2, rc.bottom - 2};
    if (pushed) OffsetRect(&a, 1, 1);
    if (focused) cp::Frame(dc, {a.left, a.top, a.right - 1, a.bottom}, GetSysColor(COLOR_BTNTEXT));
    // The content area is shrunk by kEdge on every side before the arrow and swatch are placed.
    InflateRect(&a, -cp::kEdge, -cp::kEdge);

    // The drop-down arrow, then an etched edge between it and the swatch.
    const int d = a.right - cp::kEdge / 2;
    const int m = (a.top + a.bottom) / 2;
    const COLORREF arrow = disabled ? GetSysColor(COLOR_GRAYTEXT) : RGB(0, 0, 0);
    const HBRUSH brush = CreateSolidBrush(arrow);
    const HPEN pen = CreatePen(PS_SOLID, 1, arrow);
    const HGDIOBJ oldBrush = SelectObject(dc, brush);
    const HGDIOBJ oldPen = SelectObject(dc, pen);
    const POINT triangle[3] = {{d - 4, m - 1}, {d, m - 1}, {d - 2, m + 1}};
    Polygon(dc, triangle, 3);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
    // The etched edge is a shadow column then a white column, and the swatch ends 2 * kEdge + 1
    // pixels left of it.
    a.right = d - cp::kEdge / 2 - 4;
    cp::Fill(dc, {a.right, a.top, a.right + 1, a.bottom}, GetSysColor(COLOR_BTNSHADOW));
    cp::Fill(dc, {a.right + 1, a.top, a.right + 2, a.bottom}, RGB(255, 255, 255));
    a.right -= 2 * cp::kEdge + 1;

    // A disabled button, or an area squeezed to nothing, shows no swatch.
    if (!disabled && a.right > a.left && a.bottom > a.top) {
        // The default colour with default text shows that text in a white box; without text it is
        // filled with defaultColor_.
        if (color_ == CLR_DEFAULT_COLOR && !defaultText_.empty()) {
            cp::Fill(dc, a, RGB(255, 255, 255));
            cp::Frame(dc, a, RGB(0, 0, 0));
            const HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
            CentredText(dc, defaultText_, a, RGB(0, 0, 0));
            SelectObject(dc, oldFont);
        } else {
            cp::Fill(dc, a, color_ == CLR_DEFAULT_COLOR ? defaultColor_ : color_);
            cp::Frame(dc, a, RGB(0, 0, 0));
        }
    }
    EndPaint(hwnd_, &ps);
}

LRESULT CALLBACK CColorPickerBtn::PopupProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_NCCREATE carries the creation parameter; messages before it find no object in
    // GWLP_USERDATA and go to DefWindowProcW.
    if (message == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<CColorPickerBtn*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && message == WM_PAINT) {
        self->PaintPopup(hwnd);
        return 0;
    }
    // The background is not erased because PaintPopup fills the whole client area itself.
    if (message == WM_ERASEBKGND) return 1;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void CColorPickerBtn::PaintPopup(HWND popup)
{
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(popup, &ps);
    if (!dc) return;
    const COLORREF menu = GetSysColor(COLOR_MENU);
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF highlightText = GetSysColor(COLOR_HIGHLIGHTTEXT);
    const COLORREF menuText = GetSysColor(COLOR_MENUTEXT);
    // The shade, mixed from the menu and highlight colours, marks the entry that was current when
    // the popup opened.
    const COLORREF shade = cp::ShadeColor(menu, highlight);
    RECT client;
    GetClientRect(popup, &client);
    cp::Fill(dc, client, menu);
    const HGDIOBJ oldFont = SelectObject(dc, font_ ? static_cast<HGDIOBJ>(font_) : GetStockObject(DEFAULT_GUI_FONT));

    auto drawCell = [&](int entry, RECT rc) {
        COLORREF text = menuText;
        // A selected cell is drawn highlighted even when it is also the current one.
        if (entry == selected_) {
            cp::Frame(dc, rc, highlight);
            RECT inner = rc;
            InflateRect(&inner, -1, -1);
            cp::Fill(dc, inner, highlight);
            text = highlightText;
        } else if (entry == currentEntry_) {
            cp::Fill(dc, rc, shade);
        }
        if (entry == cp::kDefault) {
            CentredText(dc, defaultText_, rc, text);
        } else if (entry == cp::kCustom) {
            CentredText(dc, customText_, rc, text);
        } else {
            // A table cell shows its colour inset by 3 pixels inside a 1-pixel shadow frame inset
            // by 2.
            RECT swatch = rc;
            InflateRect(&swatch, -2, -2);
            cp::Frame(dc, swatch, GetSysColor(COLOR_BTNSHADOW));
            InflateRect(&swatch, -1, -1);
            cp::Fill(dc, swatch, table_[static_cast<std::size_t>(entry)].color);
        }
    };
    // The default and custom entries are drawn only when their texts are set, matching what
    // ComputeLayout was given.
    if (!defaultText_.empty()) drawCell(cp::kDefault, layout_.defaultEntry);
    for (int i = 0; i < EntryCount(); ++i) drawCell(i, layout_.Cell(i));
    if (!customText_.empty()) drawCell(cp::kCustom, layout_.customEntry);
    SelectObject(dc, oldFont);
    EndPaint(popup, &ps);
}
