/*
 * Implements an owner-drawn colour button and the drop-down popup it runs. SubclassWindow replaces
 * the button's window procedure with ButtonProc, which finds the object through a thread-local map
 * keyed by window handle. The owner reflects WM_DRAWITEM and WM_COMMAND back through
 * ReflectToColorPicker, and they reach OnMessage as OCM_ messages. A click runs Pick, which builds
 * a CColorPickerPopup on the stack. The popup's Run lays out the entries, creates the popup window
 * and its tooltips, and runs its own message loop under mouse capture. It then destroys them and
 * stores the choice in the button, which Pick reports to the owner.
 */
#include "ColorPickerButton.h"

#include <algorithm>
#include <map>

#include "win/commdlg.h"
#include "win/text.h"

namespace cp = colorpicker;

namespace {

// Window class of the popup; Run registers it and unregisters it afterwards only if that same Run
// registered it.
constexpr char16_t kPopupClass[] = u"ColorPicker";
constexpr UINT kMouseFirst = WM_MOUSEMOVE;
// Upper end of the mouse messages that Loop drops instead of dispatching.
constexpr UINT kMouseLast = 0x020D;
// Key messages in this range never reach the owner while the popup is open; Loop acts only on
// WM_KEYDOWN.
constexpr UINT kKeyFirst = 0x0100;
constexpr UINT kKeyLast = 0x0109;
constexpr int kColorBorder = 2;  // a colour cell's highlight border; its margin is 0
constexpr int kTextBorder = 3;   // a text cell's highlight border
constexpr int kTextMargin = 2;

// The buttons taken over on this thread.
thread_local std::map<HWND, CColorPickerBtn*> g_buttons;

// Takes rc by value because DrawTextW may change it; leaves the dc's background mode and text
// colour changed.
void CentredText(HDC dc, const std::u16string& text, RECT rc, COLORREF color)
{
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// An empty text measures zero, so a missing default or custom entry adds no width.
SIZE TextSize(HDC dc, const std::u16string& text)
{
    SIZE size{};
    if (!text.empty()) GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}

// The system's menu font, or the GUI font when the system names none.
HFONT MenuFont()
{
    NONCLIENTMETRICSW ncm{};
    // cbSize must be set before SystemParametersInfoW fills the structure.
    ncm.cbSize = sizeof ncm;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0))
        if (const HFONT font = CreateFontIndirectW(&ncm.lfMenuFont)) return font;
    // A null font makes Run and Paint leave the device context's own font selected.
    return nullptr;
}

}  // namespace

// Finds the control from the DRAWITEMSTRUCT for WM_DRAWITEM, or from lParam for WM_COMMAND. Only
// buttons in this thread's map are forwarded, at OCM_BASE + message with unchanged parameters.
// Anything else returns false and leaves result untouched.
bool ReflectToColorPicker(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    HWND control = nullptr;
    if (message == WM_DRAWITEM && lParam) control = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem;
    else if (message == WM_COMMAND && lParam) control = reinterpret_cast<HWND>(lParam);
    if (!control || !g_buttons.count(control)) return false;
    // The sent message reaches ButtonProc, which hands it to OnMessage.
    result = SendMessageW(control, OCM_BASE + message, wParam, lParam);
    return true;
}

// ---- the button --------------------------------------------------------------------------

CColorPickerBtn::CColorPickerBtn() : defaultColor_(GetSysColor(COLOR_APPWORKSPACE)) {}

// Restores the window procedure so the window never calls into a destroyed object.
CColorPickerBtn::~CColorPickerBtn() { UnsubclassWindow(); }

bool CColorPickerBtn::SubclassWindow(HWND button)
{
    // Rejects a null handle, a second window for this object, and a window another object already
    // holds.
    if (!button || hwnd_ || g_buttons.count(button)) return false;
    hwnd_ = button;
    // Registered before the procedure is swapped, so messages sent during the swap already find
    // the object.
    g_buttons[button] = this;
    const LONG style = GetWindowLongW(button, GWL_STYLE);
    // Replacing the type bits with BS_OWNERDRAW makes the parent receive WM_DRAWITEM for the
    // button.
    SetWindowLongW(button, GWL_STYLE, static_cast<LONG>((style & ~BS_TYPEMASK) | BS_OWNERDRAW));
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CColorPickerBtn::ButtonProc)));
    Redraw();
    return true;
}

void CColorPickerBtn::UnsubclassWindow()
{
    if (!hwnd_) return;
    // If the window is already gone, only the map entry and fields are cleared.
    if (IsWindow(hwnd_)) SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    g_buttons.erase(hwnd_);
    hwnd_ = nullptr;
    previous_ = nullptr;
}

void CColorPickerBtn::Redraw()
{
    // TRUE erases the background so the whole face is repainted.
    if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

void CColorPickerBtn::SetColor(COLORREF color)
{
    color_ = color;
    Redraw();
}

void CColorPickerBtn::SetDefaultColor(COLORREF color)
{
    defaultColor_ = color;
    Redraw();
}

void CColorPickerBtn::SetDefaultText(std::u16string text)
{
    defaultText_ = std::move(text);
    Redraw();
}

void CColorPickerBtn::SetCustomText(std::u16string text)
{
    customText_ = std::move(text);
    Redraw();
}

LRESULT CALLBACK CColorPickerBtn::ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto it = g_buttons.find(hwnd);
    // A window no longer in this thread's map gets default handling.
    if (it == g_buttons.end()) return DefWindowProcW(hwnd, message, wParam, lParam);
    return it->second->OnMessage(message, wParam, lParam);
}

LRESULT CColorPickerBtn::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Copies are taken first because UnsubclassWindow clears hwnd_ and previous_ during
    // WM_NCDESTROY before the previous procedure is called.
    const HWND hwnd = hwnd_;
    const WNDPROC previous = previous_;
    switch (message) {
    case OCM_DRAWITEM:
        if (lParam) DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case OCM_COMMAND:
        // Only BN_CLICKED runs Pick, and the popup's whole message loop runs inside this call.
        if (HIWORD(wParam) == BN_CLICKED) Pick();
        return 0;
    case WM_MOUSEMOVE:
        // TrackMouseEvent is requested once per entry of the mouse, so WM_MOUSELEAVE can clear
        // hot_.
        if (!hot_) {
            hot_ = true;
            TRACKMOUSEEVENT tme{};
            tme.cbSize = sizeof tme;
            tme.dwFlags = TME_LEAVE;
            tme.hwndTrack = hwnd;
            TrackMouseEvent(&tme);
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        // Mouse messages still go on to the previous procedure.
        break;
    case WM_MOUSELEAVE:
        hot_ = false;
        InvalidateRect(hwnd, nullptr, FALSE);
        break;
    case WM_NCDESTROY:
        UnsubclassWindow();
        return CallWindowProcW(previous, hwnd, message, wParam, lParam);
    default:
        break;
    }
    return CallWindowProcW(previous, hwnd, message, wParam, lParam);
}

void CColorPickerBtn::Notify(UINT code)
{
    // Without a window or a parent, nothing is sent.
    const HWND parent = hwnd_ ? GetParent(hwnd_) : nullptr;
    if (!parent) return;
    NMCOLORBUTTON nm{};
    nm.hdr.hwndFrom = hwnd_;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd_));
    nm.hdr.code = code;
    // The colour is always marked valid, even when it is CLR_DEFAULT_COLOR.
    nm.fColorValid = TRUE;
    nm.clr = color_;
    SendMessageW(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

bool CColorPickerBtn::Pick()
{
    // A click while the popup is open returns false instead of opening a second popup.
    if (!hwnd_ || popupActive_) return false;
    const HWND hwnd = hwnd_;
    // Set before Redraw so DrawItem shows the button pushed and focused while the popup is open.
    popupActive_ = true;
    Redraw();
    Notify(CPN_DROPDOWN);
    const COLORREF before = color_;
    bool chosen = false;
    {
        // The scope destroys the popup's window, tooltips and font before any notification goes
        // out.
        CColorPickerPopup popup(*this);
        chosen = popup.Run();
    }
    // The owner may have destroyed the button while the popup ran.
    if (!IsWindow(hwnd) || hwnd_ != hwnd) return false;
    // On a choice, SELCHANGE is sent only if the colour differs from the one before the popup,
    // then CLOSEUP and SELENDOK.
    if (chosen) {
        if (color_ != before) Notify(CPN_SELCHANGE);
        Notify(CPN_CLOSEUP);
        Notify(CPN_SELENDOK);
    } else {
        // Only with track-selection can the colour have moved during the popup, so a cancel
        // restores it and tells the owner.
        if (trackSelection_ && color_ != before) {
            SetColor(before);
            Notify(CPN_SELCHANGE);
        }
        Notify(CPN_CLOSEUP);
        Notify(CPN_SELENDCANCEL);
    }
    popupActive_ = false;
    Redraw();
    return chosen;
}

void CColorPickerBtn::DrawItem(const DRAWITEMSTRUCT& dis)
{
    const HDC dc = dis.hDC;
    if (!dc) return;
    const bool disabled = (dis.itemState & ODS_DISABLED) != 0;
    // The face also stays pushed while the popup is open.
    const bool pushed = (dis.itemState & ODS_SELECTED) != 0 || popupActive_;
    RECT a = dis.rcItem;
    // DFCS_ADJUSTRECT shrinks a to the face inside the drawn frame.
    UINT state = DFCS_BUTTONPUSH | DFCS_ADJUSTRECT;
    if (pushed) state |= DFCS_PUSHED;
    if (disabled) state |= DFCS_INACTIVE;
    DrawFrameControl(dc, &a, DFC_BUTTON, state);
    // Shifts the content one pixel down and right, as a pressed button does.
    if (pushed) OffsetRect(&a, 1, 1);
    if ((dis.itemState & ODS_FOCUS) != 0 || popupActive_) {
        const RECT focus{a.left, a.top, a.right - 1, a.bottom};
        DrawFocusRect(dc, &focus);
    }
    const int cx = GetSystemMetrics(SM_CXEDGE);
    const int cy = GetSystemMetrics(SM_CYEDGE);
    InflateRect(&a, -cx, -cy);

    // The drop-down arrow at the right, an etched line to its left.
    const int d = a.right - cx / 2;
    const int m = (a.top + a.bottom) / 2;
    const COLORREF arrow = disabled ? GetSysColor(COLOR_GRAYTEXT) : RGB(0, 0, 0);
    const HBRUSH brush = CreateSolidBrush(arrow);
    const HPEN pen = CreatePen(PS_SOLID, 1, arrow);
    const HGDIOBJ oldBrush = SelectObject(dc, brush);
    const HGDIOBJ oldPen = SelectObject(dc, pen);
    // For d = 100 and m = 50 this gives (96,49), (100,49) and (98,51): a downward arrow 4 pixels
    // wide and 2 high.
    const POINT triangle[3] = {{d - 4, m - 1}, {d, m - 1}, {d - 2, m + 1}};
    Polygon(dc, triangle, 3);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
    // Moves the swatch's right end left of the arrow; the etched line takes its last two pixels,
    // then 2*cx+1 more are kept clear.
    a.right = d - cx / 2 - 4;
    RECT line{a.right - 2, a.top, a.right, a.bottom};
    DrawEdge(dc, &line, EDGE_ETCHED, BF_RIGHT);
    a.right -= 2 * cx + 1;

    // A disabled button shows only its frame and arrow; a face with no room draws nothing.
    if (disabled || a.right <= a.left || a.bottom <= a.top) return;
    // The default colour with a default text shows that text in a white framed box; without a
    // text, the default colour is filled in.
    if (color_ == CLR_DEFAULT_COLOR && !defaultText_.empty()) {
        cp::Fill(dc, a, RGB(255, 255, 255));
        cp::Frame(dc, a, RGB(0, 0, 0));
        // The text uses the button's own font, as returned by WM_GETFONT.
        const HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(hwnd_, WM_GETFONT, 0, 0)));
        CentredText(dc, defaultText_, a, RGB(0, 0, 0));
        SelectObject(dc, oldFont);
    } else {
        cp::Fill(dc, a, color_ == CLR_DEFAULT_COLOR ? defaultColor_ : color_);
        cp::Frame(dc, a, RGB(0, 0, 0));
    }
}

// ---- the popup ---------------------------------------------------------------------------

CColorPickerPopup::CColorPickerPopup(CColorPickerBtn& button) : button_(button) {}

CColorPickerPopup::~CColorPickerPopup()
{
    // Frees only what Run left behind; Run normally clears these fields itself.
    if (tips_) DestroyWindow(tips_);
    if (hwnd_) DestroyWindow(hwnd_);
    if (font_) DeleteObject(font_);
}

bool CColorPickerPopup::Run()
{
    // System colours are read on each Run, so the popup follows the current settings.
    menu_ = GetSysColor(COLOR_MENU);
    border_ = GetSysColor(COLOR_HIGHLIGHT);
    // Menus of the supported systems highlight with their own colour.
    hotFill_ = GetSysColor(COLOR_MENUHILIGHT);
    hotText_ = GetSysColor(COLOR_HIGHLIGHTTEXT);
    text_ = GetSysColor(COLOR_MENUTEXT);
    // Fill for the entry of the current colour while it is not hot.
    chosenFill_ = cp::ShadeColor(menu_, border_);
    const SIZE margin{GetSystemMetrics(SM_CXEDGE), GetSystemMetrics(SM_CYEDGE)};
    font_ = MenuFont();

    // Measured with the menu font that Paint draws with; the widest width and the tallest height
    // of the two texts are kept.
    SIZE widest{};
    if (const HDC dc = GetDC(nullptr)) {
        const HGDIOBJ old = font_ ? SelectObject(dc, font_) : nullptr;
        const SIZE a = TextSize(dc, button_.defaultText_);
        const SIZE b = TextSize(dc, button_.customText_);
        widest = {std::max(a.cx, b.cx), std::max(a.cy, b.cy)};
        if (old) SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
    }
    layout_ = cp::ComputeLayout(Count(), HasDefault(), HasCustom(), widest, margin);

    WNDCLASSW wc{};
    wc.style = CS_VREDRAW | CS_HREDRAW;
    wc.lpfnWndProc = &CColorPickerPopup::PopupProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour index plus one is the class-background convention for a system brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_MENU + 1));
    wc.lpszClassName = kPopupClass;
    const bool registered = RegisterClassW(&wc) != 0;

    // Below the button, inside the work area (which stands for the nearest monitor's).
    RECT button{};
    GetWindowRect(button_.hwnd_, &button);
    RECT area{};
    // Fallback area used when the work-area query fails.
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) area = {0, 0, 1920, 1080};
    const POINT at = cp::PlacePopup(button, layout_.size, area, 0);
    // this travels as the create parameter, which PopupProc stores at WM_NCCREATE.
    hwnd_ = CreateWindowExW(0, kPopupClass, u"", WS_POPUP, at.x, at.y, layout_.size.cx, layout_.size.cy,
                            GetParent(button_.hwnd_), nullptr, nullptr, this);
    if (hwnd_) {
        tips_ = CreateWindowExW(0, TOOLTIPS_CLASSW, u"", WS_POPUP, 0, 0, 0, 0, hwnd_, nullptr, nullptr, nullptr);
        if (tips_) {
            const auto table = DefaultColorTable();
            for (int i = 0; i < Count(); ++i) {
                std::u16string name = win::AnsiToWide(table[static_cast<std::size_t>(i)].name);
                TOOLINFOW ti{};
                ti.cbSize = sizeof ti;
                ti.hwnd = hwnd_;
                // Tool ids start at 1, so cell i gets id i+1.
                ti.uId = static_cast<UINT_PTR>(i + 1);
                ti.rect = layout_.Cell(i);
                ti.lpszText = name.data();
                SendMessageW(tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
            }
        }
        chosen_ = cp::EntryOfColor(button_.color_, DefaultColorTable(), HasDefault(), HasCustom());
        // The keys start from the entry of the current colour; nothing is picked by that.
        hot_ = chosen_;
        // Sets highlighted_ without calling Highlight, so opening the popup changes and notifies
        // nothing.
        SetHighlighted(hot_);
        // SW_SHOWNA shows the popup without activating it, so the owner keeps activation.
        ShowWindow(hwnd_, SW_SHOWNA);
        UpdateWindow(hwnd_);
        Loop();
        if (tips_) DestroyWindow(tips_);
        tips_ = nullptr;
        DestroyWindow(hwnd_);
        hwnd_ = nullptr;
    }
    if (registered) UnregisterClassW(kPopupClass, nullptr);
    if (font_) DeleteObject(font_);
    font_ = nullptr;
    // No choice covers Escape, a right click, a release outside every entry, and lost capture.
    if (!choice_) return false;

    // Opens the colour dialog seeded with the current colour, or with the default colour when the
    // current one is CLR_DEFAULT_COLOR.
    if (hot_ == cp::kCustom) {
        // The custom colours are kept for the life of the process.
        static COLORREF custom[16] = {};
        const COLORREF current = button_.color_;
        CHOOSECOLORW cc{};
        cc.lStructSize = sizeof cc;
        cc.hwndOwner = GetActiveWindow();
        cc.rgbResult = current == CLR_DEFAULT_COLOR ? button_.defaultColor_ : current;
        cc.lpCustColors = custom;
        cc.Flags = CC_FULLOPEN | CC_ANYCOLOR | CC_RGBINIT;
        // Cancelling the dialog leaves the button unchanged and counts as no choice.
        if (!ChooseColorW(&cc)) return false;
        button_.SetColor(cc.rgbResult);
        return true;
    }
    // Enter with nothing highlighted keeps the colour but still returns true; the default entry
    // stores CLR_DEFAULT_COLOR.
    if (hot_ != cp::kNone && highlightedValid_) button_.SetColor(highlighted_);
    return true;
}

void CColorPickerPopup::Loop()
{
    SetCapture(hwnd_);
    // The loop also ends when another window takes the capture.
    while (!done_ && GetCapture() == hwnd_) {
        MSG msg{};
        // GetMessageW returns 0 for WM_QUIT and -1 on failure; either ends the loop.
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // The quit message is for the loop further out.
            if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // The tooltips see the mouse only through this relay, because the loop consumes those
        // messages itself.
        if (tips_) SendMessageW(tips_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
        if (msg.message >= kKeyFirst && msg.message <= kKeyLast) {
            if (msg.message == WM_KEYDOWN) OnKey(msg.wParam);
            continue;
        }
        if (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP || msg.message == WM_RBUTTONDOWN) {
            // The coordinates are in the client area of msg.hwnd, so they are converted through
            // screen coordinates into the popup's client area.
            POINT pt{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            if (msg.hwnd && msg.hwnd != hwnd_) {
                ClientToScreen(msg.hwnd, &pt);
                ScreenToClient(hwnd_, &pt);
            }
            const int hit = layout_.HitTest(pt, Count());
            if (msg.message == WM_MOUSEMOVE) {
                if (hit != hot_) Highlight(hit);
            } else if (msg.message == WM_LBUTTONUP) {
                if (hit != hot_) Highlight(hit);
                // Releasing the button over an entry chooses it; releasing it anywhere else
                // cancels.
                End(hit != cp::kNone);
            } else {
                // A right click cancels wherever it lands.
                End(false);
            }
            continue;
        }
        // The remaining mouse messages in the range are dropped, so no other window gets mouse
        // input while the popup is open.
        if (msg.message >= kMouseFirst && msg.message <= kMouseLast) continue;
        DispatchMessageW(&msg);
    }
    // The capture is released only if the popup still holds it.
    if (GetCapture() == hwnd_) ReleaseCapture();
}

void CColorPickerPopup::End(bool choice)
{
    choice_ = choice;
    done_ = true;
    // Releasing the capture also makes the loop condition fail.
    ReleaseCapture();
}

void CColorPickerPopup::OnKey(WPARAM key)
{
    const int columns = layout_.columns;
    int step = 0;
    switch (key) {
    case VK_RETURN:
    case VK_SPACE:
        // With nothing highlighted the current colour stays: still a choice.
        End(true);
        return;
    case VK_ESCAPE:
        End(false);
        return;
    case VK_LEFT: step = -1; break;
    case VK_RIGHT: step = 1; break;
    // Up and down move by one row; for example, with 8 columns, down from entry 3 asks Navigate
    // for 11.
    case VK_UP: step = -columns; break;
    case VK_DOWN: step = columns; break;
    default: return;
    }
    Highlight(cp::Navigate(hot_, step, Count(), HasDefault(), HasCustom(), cp::Skip::ToNextEntry));
}

void CColorPickerPopup::Highlight(int entry)
{
    const int previous = hot_;
    hot_ = entry;
    if (hwnd_) {
        // Repaints only the old and the new entry, without erasing.
        for (const int e : {previous, entry}) {
            if (e == cp::kNone) continue;
            const RECT rc = EntryRect(e);
            InvalidateRect(hwnd_, &rc, FALSE);
        }
    }
    SetHighlighted(entry);
    // With track-selection, each pickable entry applies at once and is reported; the custom entry
    // changes nothing.
    if (button_.trackSelection_ && highlightedValid_) {
        button_.SetColor(highlighted_);
        button_.Notify(CPN_SELCHANGE);
    }
}

void CColorPickerPopup::SetHighlighted(int entry)
{
    const auto table = DefaultColorTable();
    // Non-negative entries index the colour table; kNone falls to the last branch together with
    // kCustom.
    if (entry >= 0) {
        highlighted_ = table[static_cast<std::size_t>(entry)].color;
        highlightedValid_ = true;
    } else if (entry == cp::kDefault) {
        highlighted_ = CLR_DEFAULT_COLOR;
        highlightedValid_ = true;
    } else {
        // The custom entry shows the default colour but picks nothing by itself.
        highlighted_ = button_.defaultColor_;
        highlightedValid_ = false;
    }
}

RECT CColorPickerPopup::EntryRect(int entry) const
{
    if (entry == cp::kDefault) return layout_.defaultEntry;
    if (entry == cp::kCustom) return layout_.customEntry;
    return layout_.Cell(entry);
}

LRESULT CALLBACK CColorPickerPopup::PopupProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // WM_NCCREATE is the first message that carries the create parameter; earlier messages
        // find no pointer and get default handling.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<CColorPickerPopup*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Only painting is handled here; Loop handles the popup's input itself.
    if (self && message == WM_PAINT) {
        self->Paint();
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void CColorPickerPopup::Paint()
{
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd_, &ps);
    if (!dc) return;
    RECT client;
    GetClientRect(hwnd_, &client);
    cp::Fill(dc, client, menu_);
    DrawEdge(dc, &client, EDGE_RAISED, BF_RECT);
    const HGDIOBJ oldFont = font_ ? SelectObject(dc, font_) : nullptr;
    if (HasDefault()) DrawCell(dc, cp::kDefault, layout_.defaultEntry);
    for (int i = 0; i < Count(); ++i) DrawCell(dc, i, layout_.Cell(i));
    if (HasCustom()) DrawCell(dc, cp::kCustom, layout_.customEntry);
    if (oldFont) SelectObject(dc, oldFont);
    EndPaint(hwnd_, &ps);
}

void CColorPickerPopup::DrawCell(HDC dc, int entry, RECT rc) const
{
    // Negative entries are the default and custom text entries.
    const bool isText = entry < 0;
    const int border = isText ? kTextBorder : kColorBorder;
    const int margin = isText ? kTextMargin : 0;
    const bool hot = entry == hot_;
    // A hot entry uses the hot fill even when it is also the chosen one.
    if (hot || entry == chosen_) {
        // The frame and the fill take the outer ring of the highlight border, so that the
        // swatch drawn inside does not cover them.
        cp::Fill(dc, rc, border_);
        InflateRect(&rc, -1, -1);
        cp::Fill(dc, rc, hot ? hotFill_ : chosenFill_);
        // Both branches leave the same inner rectangle: a text cell loses 1+(3-1+2)=5 pixels per
        // side, as 3+2 does; a colour cell loses 1+1=2, as kColorBorder does.
        InflateRect(&rc, -(border - 1 + margin), -(border - 1 + margin));
    } else {
        cp::Fill(dc, rc, menu_);
        InflateRect(&rc, -(border + margin), -(border + margin));
    }
    if (entry == cp::kDefault || entry == cp::kCustom) {
        const std::u16string& text = entry == cp::kDefault ? button_.defaultText_ : button_.customText_;
        CentredText(dc, text, rc, hot ? hotText_ : text_);
        return;
    }
    // A one-pixel shadow frame around the swatch.
    cp::Fill(dc, rc, GetSysColor(COLOR_BTNSHADOW));
    InflateRect(&rc, -1, -1);
    cp::Fill(dc, rc, DefaultColorTable()[static_cast<std::size_t>(entry)].color);
}
