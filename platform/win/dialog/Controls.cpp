// The simple controls: static, button (push, default, check, radio, group box, owner
// drawn) and edit; and what every control class shares (registration, fonts, drawing).
#include <algorithm>
#include <mutex>

#include "DialogLayer.h"
#include "win/icon.h"
#include "win/text.h"

namespace win::dlg {

// Implements the window procedures for the static, button and edit controls, plus the helpers they
// share for registration, fonts and painting. Each procedure keeps its state in a heap struct
// whose address sits in the window's first extra slot: it is created on WM_NCCREATE and deleted on
// WM_NCDESTROY, and each handler treats a null pointer as "no state". Each state struct begins
// with ControlBase, so font_message can answer WM_SETFONT and WM_GETFONT the same way for all
// three. Painting goes through PaintDc, which begins the paint and selects the control's font,
// while fill, frame and draw_text do the drawing. ensure_system_classes registers the dialog class
// and all control classes once per process; the extra slot each control needs comes from
// register_control_class.
LRESULT CALLBACK dialog_class_proc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK combo_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK listbox_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK listview_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK treeview_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void register_more_classes();

namespace {

// What every control keeps first: the font it was given.
struct ControlBase {
    HFONT font = nullptr;
};

// Allocates a value-initialised T and stores its address in extra slot 0. Messages that arrive
// before this runs, or after free_data, find no data, which is why every handler checks for null.
template <class T>
T* make_data(HWND hwnd)
{
    auto* data = new T();
    SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(data));
    return data;
}

// Zeroes the slot after deleting, so any later message reads null instead of freed memory. Fonts
// and images the struct refers to are not destroyed here.
template <class T>
void free_data(HWND hwnd)
{
    delete control_data<T>(hwnd);
    SetWindowLongPtrW(hwnd, 0, 0);
}

// Font messages every control answers the same way.
template <class T>
bool font_message(HWND hwnd, UINT message, WPARAM wParam, LRESULT& result)
{
    T* data = control_data<T>(hwnd);
    if (!data) return false;
    if (message == WM_SETFONT) {
        data->font = reinterpret_cast<HFONT>(wParam);
        result = 0;
        return true;
    }
    if (message == WM_GETFONT) {
        result = reinterpret_cast<LRESULT>(data->font);
        return true;
    }
    return false;
}

DWORD style_of(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

// Static

struct StaticData : ControlBase {
    // Handle stored by STM_SETIMAGE or STM_SETICON. The style, not the handle, decides whether it
    // is drawn as an icon or a bitmap.
    HANDLE image = nullptr;
};

// An icon centred in the rectangle (shifted by the offset), greyed when disabled; false
// when the handle is no live icon, so the caller shows what it would without one.
bool draw_centred_icon(HDC dc, const RECT& rc, HANDLE image, bool disabled, int offset = 0)
{
    const HICON icon = static_cast<HICON>(image);
    const SIZE size = win::IconSize(icon);
    // A zero width is taken as "no icon", so the caller can fall back to other drawing.
    if (size.cx == 0) return false;
    // Example: a 32-pixel-wide rectangle and a 16-pixel icon give x = left + 8, or left + 9 when a
    // pushed button passes an offset of 1.
    const int x = rc.left + (rc.right - rc.left - size.cx) / 2 + offset;
    const int y = rc.top + (rc.bottom - rc.top - size.cy) / 2 + offset;
    return disabled ? win::DrawIconDisabled(dc, x, y, icon) != FALSE
                    : DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL) != FALSE;
}

// A bitmap at the top-left corner of the rectangle, or centred in it, clipped to it;
// nothing for a handle that is no bitmap.
void draw_bitmap(HDC dc, const RECT& rc, HBITMAP bitmap, bool centred)
{
    BITMAP info{};
    // GetObjectW returns the number of bytes it wrote, so any other size means the handle is not a
    // bitmap.
    if (!bitmap || GetObjectW(bitmap, sizeof(info), &info) != sizeof(info)) return;
    const int width = rc.right - rc.left, height = rc.bottom - rc.top;
    int x = rc.left, y = rc.top, srcX = 0, srcY = 0;
    if (centred) {
        // A bitmap larger than the rectangle gets a negative shift. Example: a width of 20 and a
        // bitmap of 30 give x = left - 5, so srcX becomes 5 and the middle 20 columns show.
        x += (width - static_cast<int>(info.bmWidth)) / 2;
        y += (height - static_cast<int>(info.bmHeight)) / 2;
        if (x < rc.left) {
            srcX = rc.left - x;
            x = rc.left;
        }
        if (y < rc.top) {
            srcY = rc.top - y;
            y = rc.top;
        }
    }
    // This clips the right and bottom edges in both modes. A rectangle narrower than zero, or a
    // bitmap fully outside it, yields cx or cy <= 0 and nothing is drawn.
    const int cx = std::min(static_cast<int>(info.bmWidth) - srcX, rc.right - x);
    const int cy = std::min(static_cast<int>(info.bmHeight) - srcY, rc.bottom - y);
    if (cx <= 0 || cy <= 0) return;
    const HDC memory = CreateCompatibleDC(dc);
    // The old object is put back before DeleteDC, so the bitmap is no longer selected into the
    // memory DC and can be selected elsewhere.
    const HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, x, y, cx, cy, memory, srcX, srcY, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
}

LRESULT CALLBACK static_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    switch (message) {
    case WM_NCCREATE:
        make_data<StaticData>(hwnd);
        break;
    case WM_NCDESTROY:
        free_data<StaticData>(hwnd);
        break;
    case WM_SETFONT:
    case WM_GETFONT:
        if (font_message<StaticData>(hwnd, message, wParam, result)) return result;
        break;
    case WM_SETTEXT: {
        // The default procedure stores the text. The repaint is needed because WM_PAINT reads the
        // text back through window_text.
        const LRESULT done = DefWindowProcW(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return done;
    }
    case STM_SETIMAGE:
    case STM_SETICON: {
        StaticData* data = control_data<StaticData>(hwnd);
        if (!data) return 0;
        HANDLE old = data->image;
        // STM_SETICON carries the icon in wParam and STM_SETIMAGE carries it in lParam. The image
        // type passed with STM_SETIMAGE is not kept.
        data->image = reinterpret_cast<HANDLE>(message == STM_SETICON ? static_cast<LPARAM>(wParam) : lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        // Returns the previous handle; the control never destroys either handle.
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
    case STM_GETICON: {
        StaticData* data = control_data<StaticData>(hwnd);
        return data ? reinterpret_cast<LRESULT>(data->image) : 0;
    }
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_ERASEBKGND:
        // Reporting the background as erased is harmless because WM_PAINT fills the whole client
        // area itself.
        return 1;
    case WM_PAINT: {
        PaintDc paint(hwnd);
        const DWORD style = style_of(hwnd);
        RECT rc = paint.client();
        fill(paint.dc(), rc, GetSysColor(COLOR_BTNFACE));
        const DWORD type = style & SS_TYPEMASK;
        if (type == SS_ETCHEDFRAME) {
            frame(paint.dc(), rc, GetSysColor(COLOR_BTNSHADOW));
            return 0;
        }
        if (type == SS_BLACKRECT) {
            fill(paint.dc(), rc, RGB(0, 0, 0));
            return 0;
        }
        if (type == SS_ICON) {
            if (StaticData* data = control_data<StaticData>(hwnd))
                draw_centred_icon(paint.dc(), rc, data->image, (style & WS_DISABLED) != 0);
            return 0;
        }
        if (type == SS_BITMAP) {
            if (StaticData* data = control_data<StaticData>(hwnd))
                draw_bitmap(paint.dc(), rc, static_cast<HBITMAP>(data->image), (style & SS_CENTERIMAGE) != 0);
            return 0;
        }
        // Every type not matched above, such as SS_LEFT or SS_SIMPLE, is drawn as wrapped,
        // tab-expanded text.
        UINT format = DT_WORDBREAK | DT_EXPANDTABS;
        if (type == SS_CENTER) format |= DT_CENTER;
        if (type == SS_RIGHT) format |= DT_RIGHT;
        // SS_CENTERIMAGE on a text static turns wrapping off and centres one line vertically.
        if (style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
        const COLORREF colour = (style & WS_DISABLED) ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(COLOR_WINDOWTEXT);
        draw_text(paint.dc(), window_text(hwnd), rc, format, colour);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Button

struct ButtonData : ControlBase {
    // One of BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE, the values 0 to 2.
    UINT check = BST_UNCHECKED;
    // True from a mouse-down or space press until release or loss of focus; it drives the sunken
    // look and ODS_SELECTED.
    bool pushed = false;
    bool focused = false;
    HANDLE image = nullptr;
    // The type BM_SETIMAGE was given. BM_GETIMAGE returns the handle only when asked for this same
    // type.
    WPARAM imageType = IMAGE_BITMAP;
};

DWORD button_type(HWND hwnd) { return style_of(hwnd) & BS_TYPEMASK; }

bool is_check_kind(DWORD type)
{
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}

bool is_radio_kind(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }

void draw_button(HWND hwnd, ButtonData& data)
{
    PaintDc paint(hwnd);
    const DWORD style = style_of(hwnd);
    const DWORD type = style & BS_TYPEMASK;
    const bool disabled = (style & WS_DISABLED) != 0;
    RECT rc = paint.client();
    // An owner-drawn button paints nothing itself. The parent draws into the PaintDc's DC through
    // WM_DRAWITEM, and the paint ends when paint is destroyed.
    if (type == BS_OWNERDRAW) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = (data.pushed ? ODS_SELECTED : 0) | (data.focused ? ODS_FOCUS : 0) | (disabled ? ODS_DISABLED : 0);
        dis.hwndItem = hwnd;
        dis.hDC = paint.dc();
        dis.rcItem = rc;
        if (HWND parent = GetParent(hwnd))
            SendMessageW(parent, WM_DRAWITEM, static_cast<WPARAM>(dis.CtlID), reinterpret_cast<LPARAM>(&dis));
        return;
    }
    const COLORREF text = disabled ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(COLOR_BTNTEXT);
    fill(paint.dc(), rc, GetSysColor(COLOR_BTNFACE));
    const std::u16string label = window_text(hwnd);
    if (type == BS_GROUPBOX) {
        const int h = font_height(hwnd);
        // The frame starts half a font height down, so its top edge runs through the caption.
        // Example: a height of 16 puts it at rc.top + 8.
        RECT box{rc.left, rc.top + h / 2, rc.right, rc.bottom};
        frame(paint.dc(), box, GetSysColor(COLOR_BTNSHADOW));
        RECT caption{rc.left + 8, rc.top, rc.right - 8, rc.top + h};
        SIZE extent{};
        GetTextExtentPoint32W(paint.dc(), label.c_str(), static_cast<int>(label.size()), &extent);
        // This strip is repainted in the face colour to hide the frame behind the caption, with 2
        // pixels of padding and no wider than the caption area.
        RECT behind{caption.left - 2, caption.top, std::min(caption.left + extent.cx + 2, caption.right), caption.bottom};
        if (!label.empty()) fill(paint.dc(), behind, GetSysColor(COLOR_BTNFACE));
        draw_text(paint.dc(), label, caption, DT_SINGLELINE, text);
        return;
    }
    if (is_check_kind(type) || is_radio_kind(type)) {
        const int box = 13;
        // The client rectangle starts at 0, so this centres the 13-pixel mark. Example: a height
        // of 21 gives top = 4.
        const int top = (rc.bottom - rc.top - box) / 2;
        RECT mark{rc.left, top, rc.left + box, top + box};
        if (is_radio_kind(type)) {
            // A radio button's round mark, with a dot when it is chosen.
            const auto ellipse = [&](const RECT& r, COLORREF inside, COLORREF edge) {
                HBRUSH brush = CreateSolidBrush(inside);
                HPEN pen = CreatePen(PS_SOLID, 1, edge);
                HGDIOBJ oldBrush = SelectObject(paint.dc(), brush), oldPen = SelectObject(paint.dc(), pen);
                Ellipse(paint.dc(), r.left, r.top, r.right, r.bottom);
                SelectObject(paint.dc(), oldBrush);
                SelectObject(paint.dc(), oldPen);
                DeleteObject(brush);
                DeleteObject(pen);
            };
            ellipse(mark, GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT));
            // The dot is the mark inset by 4 on each side, which is 5 pixels in the 13-pixel
            // circle, drawn in the text colour.
            if (data.check == BST_CHECKED) ellipse(RECT{mark.left + 4, mark.top + 4, mark.right - 4, mark.bottom - 4}, text, text);
            RECT caption{rc.left + box + 4, rc.top, rc.right, rc.bottom};
            draw_text(paint.dc(), label, caption, DT_SINGLELINE | DT_VCENTER, text);
            return;
        }
        fill(paint.dc(), mark, GetSysColor(COLOR_WINDOW));
        frame(paint.dc(), mark, GetSysColor(COLOR_WINDOWTEXT));
        if (data.check == BST_CHECKED) {
            // A tick.
            HPEN pen = CreatePen(PS_SOLID, 2, text);
            HGDIOBJ oldPen = SelectObject(paint.dc(), pen);
            const POINT tick[] = {{mark.left + 3, mark.top + 6}, {mark.left + 5, mark.top + 9}, {mark.left + 10, mark.top + 3}};
            Polyline(paint.dc(), tick, 3);
            SelectObject(paint.dc(), oldPen);
            DeleteObject(pen);
        } else if (data.check == BST_INDETERMINATE) {
            // An indeterminate box shows a shadow-coloured square inset by 3 instead of a tick.
            RECT inner{mark.left + 3, mark.top + 3, mark.right - 3, mark.bottom - 3};
            fill(paint.dc(), inner, GetSysColor(COLOR_BTNSHADOW));
        }
        RECT caption{rc.left + box + 4, rc.top, rc.right, rc.bottom};
        draw_text(paint.dc(), label, caption, DT_SINGLELINE | DT_VCENTER, text);
        return;
    }
    // Push buttons: a frame, thicker for the default button, the label centred.
    fill(paint.dc(), rc, data.pushed ? GetSysColor(COLOR_BTNSHADOW) : RGB(225, 225, 225));
    frame(paint.dc(), rc, RGB(173, 173, 173));
    if (type == BS_DEFPUSHBUTTON) {
        RECT inner{rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1};
        // The default button gets a 2-pixel highlight border: the outer frame is redrawn over the
        // grey one, and a second frame sits just inside it.
        frame(paint.dc(), rc, GetSysColor(COLOR_HIGHLIGHT));
        frame(paint.dc(), inner, GetSysColor(COLOR_HIGHLIGHT));
    }
    // An icon button shows its icon in place of the label, pressed in while it is pushed.
    if ((style & BS_ICON) && data.imageType == IMAGE_ICON &&
        draw_centred_icon(paint.dc(), rc, data.image, disabled, data.pushed ? 1 : 0))
        return;
    // This is also reached when an icon button's handle is not a live icon, so the label shows
    // instead.
    draw_text(paint.dc(), label, rc, DT_SINGLELINE | DT_CENTER | DT_VCENTER, text);
}

// The auto radio buttons of the group lose their check when one is clicked.
void check_in_group(HWND hwnd)
{
    const HWND parent = GetParent(hwnd);
    if (!parent) return;
    HWND other = hwnd;
    // GetNextDlgGroupItem walks the group in a cycle. The loop ends on returning to hwnd, or on
    // null when there is no next item.
    while ((other = GetNextDlgGroupItem(parent, other, FALSE)) && other != hwnd) {
        WCHAR name[16]{};
        GetClassNameW(other, name, 16);
        // Only auto radio buttons of this button class are cleared; plain BS_RADIOBUTTON siblings
        // keep their state.
        if (same_text(name, WC_BUTTONW) && button_type(other) == BS_AUTORADIOBUTTON)
            SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
    }
    // This goes through BM_SETCHECK, which repaints but sends no notification.
    SendMessageW(hwnd, BM_SETCHECK, BST_CHECKED, 0);
}

void button_clicked(HWND hwnd)
{
    ButtonData* data = control_data<ButtonData>(hwnd);
    if (!data) return;
    const DWORD type = button_type(hwnd);
    // Only the auto kinds change state on a click. Plain check boxes and radio buttons wait for
    // the parent to send BM_SETCHECK.
    if (type == BS_AUTOCHECKBOX) data->check = data->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    // Cycles 0 to 1 to 2 and back to 0, which is unchecked, checked, indeterminate, then unchecked
    // again.
    if (type == BS_AUTO3STATE) data->check = (data->check + 1) % 3;
    if (type == BS_AUTORADIOBUTTON) check_in_group(hwnd);
    InvalidateRect(hwnd, nullptr, TRUE);
    // BN_CLICKED is sent for every type that reaches here, after the state change and repaint
    // request.
    notify_command(hwnd, BN_CLICKED);
}

LRESULT CALLBACK button_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // This is read before the switch, so it is null during WM_NCCREATE; WM_NCCREATE reads nothing
    // from it.
    ButtonData* data = control_data<ButtonData>(hwnd);
    switch (message) {
    case WM_NCCREATE:
        make_data<ButtonData>(hwnd);
        // A group box frames its siblings, which show through it.
        if ((style_of(hwnd) & BS_TYPEMASK) == BS_GROUPBOX)
            SetWindowLongW(hwnd, GWL_EXSTYLE, GetWindowLongW(hwnd, GWL_EXSTYLE) | static_cast<LONG>(WS_EX_TRANSPARENT));
        break;
    case WM_NCDESTROY:
        free_data<ButtonData>(hwnd);
        break;
    case WM_SETFONT:
    case WM_GETFONT:
        if (font_message<ButtonData>(hwnd, message, wParam, result)) return result;
        break;
    case WM_GETDLGCODE: {
        const DWORD type = button_type(hwnd);
        if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        // Owner-drawn buttons answer like plain push buttons so the dialog can make them default.
        if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (is_radio_kind(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (type == BS_GROUPBOX) return DLGC_STATIC;
        return DLGC_BUTTON;
    }
    case BM_GETCHECK:
        return data ? data->check : 0;
    case BM_SETCHECK:
        // Setting the state in code tells nobody.
        if (data && (is_check_kind(button_type(hwnd)) || is_radio_kind(button_type(hwnd)))) {
            // The value is masked to its low two bits. Other button types ignore the message
            // entirely.
            data->check = static_cast<UINT>(wParam) & 3;
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case BM_GETSTATE:
        // Combines the check value with BST_PUSHED and BST_FOCUS bits.
        return data ? data->check | (data->pushed ? BST_PUSHED : 0) | (data->focused ? BST_FOCUS : 0) : 0;
    case BM_SETSTATE:
        // This only changes the pushed look; no click follows.
        if (data) data->pushed = wParam != 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case BM_SETSTYLE: {
        // The new value replaces the low 16 bits, which hold the BS_ type and flags, and keeps the
        // WS_ bits. A nonzero lParam asks for a repaint.
        const DWORD style = (style_of(hwnd) & ~0xFFFFu) | (static_cast<DWORD>(wParam) & 0xFFFFu);
        SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(style));
        if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case BM_SETIMAGE: {
        if (!data) return 0;
        HANDLE old = data->image;
        data->image = reinterpret_cast<HANDLE>(lParam);
        data->imageType = wParam;
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE:
        return data && data->imageType == wParam ? reinterpret_cast<LRESULT>(data->image) : 0;
    case BM_CLICK: {
        const RECT rc = [&] {
            RECT r;
            GetClientRect(hwnd, &r);
            return r;
        }();
        // BM_CLICK replays a press and release at the centre, so it takes the same path as a mouse
        // click: focus, capture, then BN_CLICKED. A group box ignores it.
        const LPARAM at = MAKELPARAM(rc.right / 2, rc.bottom / 2);
        SendMessageW(hwnd, WM_LBUTTONDOWN, 1, at);
        SendMessageW(hwnd, WM_LBUTTONUP, 0, at);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (!data || button_type(hwnd) == BS_GROUPBOX) return 0;
        SetFocus(hwnd);
        data->pushed = true;
        // Capture makes sure the release arrives here even if the pointer leaves the button.
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_LBUTTONUP: {
        // A release with no press seen here, or after loss of focus, is ignored.
        if (!data || !data->pushed) return 0;
        data->pushed = false;
        ReleaseCapture();
        RECT rc;
        GetClientRect(hwnd, &rc);
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Releasing outside the client rectangle cancels the click, and the button only repaints.
        if (PtInRect(&rc, at)) button_clicked(hwnd);
        else InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_KEYDOWN:
        if (data && wParam == VK_SPACE) {
            data->pushed = true;
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case WM_KEYUP:
        // The click fires only if the space press is still pending; WM_KILLFOCUS clears pushed and
        // so cancels it.
        if (data && wParam == VK_SPACE && data->pushed) {
            data->pushed = false;
            button_clicked(hwnd);
        }
        return 0;
    case WM_SETFOCUS:
        if (data) data->focused = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        if (style_of(hwnd) & BS_NOTIFY) notify_command(hwnd, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (data) {
            data->focused = false;
            // Losing focus also drops a half-finished press.
            data->pushed = false;
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        if (style_of(hwnd) & BS_NOTIFY) notify_command(hwnd, BN_KILLFOCUS);
        return 0;
    case WM_SETTEXT:
    case WM_ENABLE: {
        // WM_ENABLE also repaints, because draw_button reads WS_DISABLED for its colours.
        const LRESULT done = DefWindowProcW(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return done;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        if (data) draw_button(hwnd, *data);
        else DefWindowProcW(hwnd, message, wParam, lParam);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Edit

constexpr UINT kDefaultLimit = 30000;
// Stored in place of a limit of 0, which EM_LIMITTEXT treats as "no limit".
constexpr UINT kNoLimit = 0x7FFFFFFE;

// Selection ends may be in either order, and handlers take their min and max. Positions and sizes
// count UTF-16 units. Margins are pixels used only when painting.
struct EditData : ControlBase {
    std::u16string text;
    UINT limit = kDefaultLimit;
    size_t selStart = 0;
    size_t selEnd = 0;
    bool modified = false;
    bool focused = false;
    int leftMargin = 2;
    int rightMargin = 2;
};

// Requests a repaint, then sends EN_UPDATE before EN_CHANGE.
void edit_changed(HWND hwnd)
{
    InvalidateRect(hwnd, nullptr, TRUE);
    notify_command(hwnd, EN_UPDATE);
    notify_command(hwnd, EN_CHANGE);
}

// Puts text in place of the selection, as far as the limit lets it; false when nothing
// of it fits.
bool replace_selection(EditData& data, std::u16string_view text, bool fromUser)
{
    const size_t start = std::min(data.selStart, data.selEnd);
    const size_t end = std::max(data.selStart, data.selEnd);
    // Example: a limit of 10, 8 characters of text and a 2-character selection give kept = 6 and
    // room = 4. Inserting 5 characters puts in 4 and returns false.
    const size_t kept = data.text.size() - (end - start);
    const size_t room = kept >= data.limit ? 0 : data.limit - kept;
    const std::u16string_view fits = text.substr(0, std::min(text.size(), room));
    // Nothing changes only when no text fits and there is no selection. With a selection, that
    // selection is still deleted.
    if (fits.empty() && !text.empty() && start == end) return false;
    data.text.replace(start, end - start, fits);
    // The caret lands just after what was inserted, with no selection left.
    data.selStart = data.selEnd = start + fits.size();
    if (fromUser) data.modified = true;
    // True only when all of the text fitted, so a pure deletion always returns true.
    return fits.size() == text.size();
}

LRESULT CALLBACK edit_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    EditData* data = control_data<EditData>(hwnd);
    switch (message) {
    case WM_NCCREATE: {
        EditData* made = make_data<EditData>(hwnd);
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // The creation text becomes the initial contents without checking the limit.
        if (cs && cs->lpszName) made->text = cs->lpszName;
        break;
    }
    case WM_NCDESTROY:
        free_data<EditData>(hwnd);
        break;
    case WM_SETFONT:
    case WM_GETFONT:
        if (font_message<EditData>(hwnd, message, wParam, result)) return result;
        break;
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        if (style_of(hwnd) & ES_MULTILINE) code |= DLGC_WANTALLKEYS;
        return code;
    }
    case WM_SETTEXT:
        // A text set in code replaces everything, whatever the limit, and is announced as a
        // user's change is.
        if (!data) return FALSE;
        data->text = text_param(lParam, false);
        data->selStart = data->selEnd = 0;
        data->modified = false;
        // The window's own text is kept in step with EditData after each change, and the same is
        // done after edits below.
        DefWindowProcW(hwnd, message, wParam, lParam);
        edit_changed(hwnd);
        return TRUE;
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<LPWSTR>(lParam);
        if (!data || !buffer || wParam == 0) return 0;
        // Copies at most wParam - 1 units plus a terminator. Example: wParam 5 with "abcdefg"
        // yields "abcd" and returns 4.
        const size_t count = std::min<size_t>(data->text.size(), wParam - 1);
        std::copy_n(data->text.data(), count, buffer);
        buffer[count] = 0;
        return static_cast<LRESULT>(count);
    }
    case WM_GETTEXTLENGTH:
        return data ? static_cast<LRESULT>(data->text.size()) : 0;
    case EM_LIMITTEXT:
        // Changing the limit does not trim text already present.
        if (data) data->limit = wParam ? static_cast<UINT>(wParam) : kNoLimit;
        return 0;
    case EM_GETLIMITTEXT:
        return data ? data->limit : 0;
    case EM_GETSEL: {
        if (!data) return 0;
        const auto start = static_cast<DWORD>(std::min(data->selStart, data->selEnd));
        const auto end = static_cast<DWORD>(std::max(data->selStart, data->selEnd));
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = start;
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = end;
        // The return value packs each end into 16 bits, while the two pointers get the full
        // values.
        return MAKELONG(start, end);
    }
    case EM_SETSEL: {
        if (!data) return 0;
        // A negative start drops the selection and leaves the caret at the clamped selEnd. A
        // negative end selects to the end of the text. Example: (0, -1) selects everything.
        const auto start = static_cast<LONG_PTR>(static_cast<INT_PTR>(wParam));
        const LONG_PTR end = lParam;
        const size_t size = data->text.size();
        if (start < 0) {
            data->selStart = data->selEnd = std::min(data->selEnd, size);
        } else {
            data->selStart = std::min(static_cast<size_t>(start), size);
            data->selEnd = end < 0 ? size : std::min(static_cast<size_t>(end), size);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case EM_REPLACESEL: {
        if (!data) return 0;
        // Here wParam only decides whether the change marks the control modified. Text beyond the
        // limit is dropped without EN_MAXTEXT.
        replace_selection(*data, text_param(lParam, false), wParam != 0);
        DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(data->text.c_str()));
        edit_changed(hwnd);
        return 0;
    }
    case EM_GETLINE: {
        // The first word of the buffer holds its size; no terminator is written.
        auto* buffer = reinterpret_cast<LPWSTR>(lParam);
        if (!data || !buffer) return 0;
        // The size is read from the first word before the copy overwrites it.
        const size_t room = *reinterpret_cast<const WORD*>(buffer);
        std::u16string_view line = data->text;
        size_t index = wParam;
        while (index > 0) {
            const size_t br = line.find(u'\n');
            // An index past the last line returns 0 and copies nothing.
            if (br == std::u16string_view::npos) return 0;
            line.remove_prefix(br + 1);
            --index;
        }
        line = line.substr(0, line.find(u'\n'));
        // Lines split at "\n", and a "\r" just before it is dropped, so "\r\n" breaks give clean
        // lines.
        if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
        const size_t count = std::min(room, line.size());
        std::copy_n(line.data(), count, buffer);
        return static_cast<LRESULT>(count);
    }
    case EM_GETLINECOUNT:
        // Counts "\n" plus one, so empty text still has one line.
        return data ? 1 + std::count(data->text.begin(), data->text.end(), u'\n') : 1;
    case EM_GETMODIFY:
        return data && data->modified;
    case EM_SETMODIFY:
        if (data) data->modified = wParam != 0;
        return 0;
    case EM_SETREADONLY: {
        const DWORD style = wParam ? style_of(hwnd) | ES_READONLY : style_of(hwnd) & ~ES_READONLY;
        SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(style));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case EM_SETMARGINS:
        if (data) {
            // Bit 1 of wParam (EC_LEFTMARGIN) sets the left margin from the low word, and bit 2
            // (EC_RIGHTMARGIN) sets the right margin from the high word.
            if (wParam & 1) data->leftMargin = LOWORD(lParam);
            if (wParam & 2) data->rightMargin = HIWORD(lParam);
        }
        return 0;
    case EM_SCROLLCARET:
        return TRUE;
    case WM_LBUTTONDOWN:
        // A click only takes focus; the caret and selection stay where they were.
        SetFocus(hwnd);
        return 0;
    case WM_CHAR: {
        if (!data) return 0;
        const auto ch = static_cast<char16_t>(wParam);
        const DWORD style = style_of(hwnd);
        if (style & ES_READONLY) return 0;
        // With no selection, backspace first widens the selection one unit back; at position 0
        // nothing happens.
        if (ch == VK_BACK) {
            if (data->selStart == data->selEnd) {
                if (data->selStart == 0) return 0;
                data->selStart--;
            }
            replace_selection(*data, u"", true);
        } else if (ch == u'\r' || ch == u'\n') {
            if (!(style & ES_MULTILINE)) return 0;
            // A false result sends EN_MAXTEXT and returns before the change notifications.
            if (!replace_selection(*data, u"\r\n", true)) {
                notify_command(hwnd, EN_MAXTEXT);
                return 0;
            }
        } else if (ch < 0x20) {
            return 0;
        } else {
            // ES_NUMBER rejects anything but ASCII digits with a beep.
            if ((style & ES_NUMBER) && (ch < u'0' || ch > u'9')) {
                MessageBeep(0);
                return 0;
            }
            if (!replace_selection(*data, std::u16string(1, ch), true)) {
                notify_command(hwnd, EN_MAXTEXT);
                return 0;
            }
        }
        DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(data->text.c_str()));
        edit_changed(hwnd);
        return 0;
    }
    case WM_KEYDOWN: {
        if (!data) return 0;
        const size_t size = data->text.size();
        switch (wParam) {
        case VK_DELETE:
            if (style_of(hwnd) & ES_READONLY) return 0;
            // With no selection, Delete widens it one unit forward; at the end of the text nothing
            // happens.
            if (data->selStart == data->selEnd) {
                if (data->selEnd >= size) return 0;
                data->selEnd++;
            }
            replace_selection(*data, u"", true);
            DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(data->text.c_str()));
            edit_changed(hwnd);
            return 0;
        case VK_LEFT:
            // Arrow keys collapse any selection and move from selEnd. Example: a selection 2..5
            // with Left gives the caret at 4.
            data->selStart = data->selEnd = data->selEnd > 0 ? data->selEnd - 1 : 0;
            return 0;
        case VK_RIGHT:
            data->selStart = data->selEnd = std::min(data->selEnd + 1, size);
            return 0;
        case 0x24:  // Home
            data->selStart = data->selEnd = 0;
            return 0;
        case 0x23:  // End
            data->selStart = data->selEnd = size;
            return 0;
        default:
            return 0;
        }
    }
    case WM_SETFOCUS:
        if (data) data->focused = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        notify_command(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (data) data->focused = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        notify_command(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PaintDc paint(hwnd);
        if (!data) return 0;
        const DWORD style = style_of(hwnd);
        // Read-only and disabled edits share the face-colour background, but only disabled ones
        // grey the text.
        const bool grey = (style & (ES_READONLY | WS_DISABLED)) != 0;
        RECT rc = paint.client();
        fill(paint.dc(), rc, grey ? GetSysColor(COLOR_BTNFACE) : GetSysColor(COLOR_WINDOW));
        if ((style & WS_BORDER) || (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE))
            frame(paint.dc(), rc, RGB(122, 122, 122));
        // The drawn text is inset by each margin plus 1 for the frame.
        RECT inner{rc.left + data->leftMargin + 1, rc.top + 1, rc.right - data->rightMargin - 1, rc.bottom - 1};
        std::u16string shown = data->text;
        // The password mask shows one asterisk per UTF-16 unit.
        if (style & ES_PASSWORD) shown.assign(shown.size(), u'*');
        UINT format = (style & ES_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER;
        // ES_CENTER and ES_RIGHT are the low two style bits; ES_LEFT is 0 and keeps the default
        // left alignment.
        if ((style & 3) == ES_CENTER) format |= DT_CENTER;
        if ((style & 3) == ES_RIGHT) format |= DT_RIGHT;
        // DT_NOPREFIX makes an ampersand show literally instead of marking an accelerator.
        draw_text(paint.dc(), shown, inner, format | DT_NOPREFIX,
                  (style & WS_DISABLED) ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(COLOR_WINDOWTEXT));
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

void register_control_class(LPCWSTR name, WNDPROC proc, UINT style)
{
    WNDCLASSW wc{};
    // CS_GLOBALCLASS makes the class usable from any module in the process.
    wc.style = style | CS_GLOBALCLASS;
    wc.lpfnWndProc = proc;
    // One pointer of extra space holds the state pointer that make_data stores at offset 0. No
    // background brush is set, since each procedure paints its own background.
    wc.cbWndExtra = sizeof(void*);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    RegisterClassW(&wc);
}

void ensure_system_classes()
{
    // call_once makes registration happen exactly once, even when several threads call this first.
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSW wc{};
        wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
        wc.lpfnWndProc = dialog_class_proc;
        // The dialog class reserves DLGWINDOWEXTRA bytes, unlike the control classes, which get
        // one pointer.
        wc.cbWndExtra = DLGWINDOWEXTRA;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = WC_DIALOG;
        RegisterClassW(&wc);
        register_control_class(WC_STATICW, static_proc);
        register_control_class(WC_BUTTONW, button_proc);
        register_control_class(WC_EDITW, edit_proc);
        register_control_class(WC_COMBOBOXW, combo_proc);
        register_control_class(WC_LISTBOXW, listbox_proc);
        register_control_class(WC_LISTVIEWW, listview_proc);
        register_control_class(WC_TREEVIEWW, treeview_proc);
        register_more_classes();
    });
}

PaintDc::PaintDc(HWND hwnd) : hwnd_(hwnd)
{
    // GetClientRect is called after BeginPaint. The font is selected only when a DC was obtained,
    // and the old font is saved so the destructor can put it back.
    BeginPaint(hwnd, &ps_);
    GetClientRect(hwnd, &client_);
    if (ps_.hdc) {
        oldFont_ = SelectObject(ps_.hdc, control_font(hwnd));
        SetBkMode(ps_.hdc, TRANSPARENT);
    }
}

PaintDc::~PaintDc()
{
    // The old font is restored before EndPaint releases the DC. Each WM_PAINT must create exactly
    // one PaintDc, which is why draw_button makes one even for owner-drawn buttons.
    if (ps_.hdc && oldFont_) SelectObject(ps_.hdc, oldFont_);
    EndPaint(hwnd_, &ps_);
}

void fill(HDC dc, const RECT& rect, COLORREF colour)
{
    // A brush is created and deleted on every call.
    if (!dc) return;
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

void frame(HDC dc, const RECT& rect, COLORREF colour)
{
    // Draws 1-pixel edges inside the rectangle. Example: (0,0,10,10) colours row 0, row 9, column
    // 0 and column 9. An empty or inverted rectangle draws nothing.
    if (!dc || rect.right <= rect.left || rect.bottom <= rect.top) return;
    fill(dc, RECT{rect.left, rect.top, rect.right, rect.top + 1}, colour);
    fill(dc, RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom}, colour);
    fill(dc, RECT{rect.left, rect.top, rect.left + 1, rect.bottom}, colour);
    fill(dc, RECT{rect.right - 1, rect.top, rect.right, rect.bottom}, colour);
}

void draw_text(HDC dc, std::u16string_view text, RECT rect, UINT format, COLORREF colour)
{
    // Empty text draws nothing. The rectangle is a copy because DrawTextW may change it, and the
    // background mode is set here so the call also works outside a PaintDc.
    if (!dc || text.empty()) return;
    SetTextColor(dc, colour);
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, text.data(), static_cast<int>(text.size()), &rect, format);
}

int font_height(HWND hwnd)
{
    // The height is measured on a screen DC with the control's font selected. It falls back to 13
    // when no DC is available or the height is not positive.
    HDC dc = GetDC(nullptr);
    if (!dc) return 13;
    HGDIOBJ old = SelectObject(dc, control_font(hwnd));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return tm.tmHeight > 0 ? tm.tmHeight : 13;
}

}  // namespace win::dlg
