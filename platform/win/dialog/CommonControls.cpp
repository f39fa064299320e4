// The smaller common controls: progress bar, up-down control, trackbar, tooltips and
// image lists.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "DialogLayer.h"
#include "win/text.h"

namespace win::dlg {

namespace {

// Reads the style bits afresh on each call, so the up-down control sees a style changed after
// creation on its next message.
DWORD style_of(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

// Creates the state on WM_NCCREATE and stores it in the first pointer slot of the window's extra
// bytes; before that message the fetch yields null, and each control procedure hands such messages
// to DefWindowProcW.
template <class T>
T* data_or_make(HWND hwnd, UINT message)
{
    if (message == WM_NCCREATE) SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(new T()));
    return control_data<T>(hwnd);
}

// On WM_NCDESTROY, the last message a window gets, deletes the state and clears the slot so a
// later fetch yields null; true tells the caller to pass the message on without touching the
// deleted state.
template <class T>
bool freed(HWND hwnd, UINT message)
{
    if (message != WM_NCDESTROY) return false;
    delete control_data<T>(hwnd);
    SetWindowLongPtrW(hwnd, 0, 0);
    return true;
}

// Progress bar

struct ProgressData {
    // The range may be given backwards, with low above high; pos changes only through set_pos,
    // which clamps it between the smaller and the larger bound.
    int low = 0;
    int high = 100;
    int pos = 0;
    // Added by PBM_STEPIT; PBM_SETSTEP takes any int, so it may be zero or negative.
    int step = 10;
};

// Keeps range, position and step and answers each setter with the value it replaced; each position
// change repaints the whole bar, even when the value is unchanged.
LRESULT CALLBACK progress_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The state is fetched before freed runs, so on WM_NCDESTROY it is deleted and never used
    // after.
    ProgressData* data = data_or_make<ProgressData>(hwnd, message);
    if (freed<ProgressData>(hwnd, message) || !data) return DefWindowProcW(hwnd, message, wParam, lParam);
    // Clamps into the range whichever way round it was given and returns the old position; e.g.
    // low 0, high 100, pos 90 and PBM_DELTAPOS 30 gives 100 and returns 90.
    auto set_pos = [&](int pos) {
        const int old = data->pos;
        data->pos = std::clamp(pos, std::min(data->low, data->high), std::max(data->low, data->high));
        InvalidateRect(hwnd, nullptr, TRUE);
        return static_cast<LRESULT>(old);
    };
    switch (message) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
        // The previous range is packed before either bound changes, low in the low word, each cut
        // to 16 bits.
        const LRESULT old = MAKELONG(data->low, data->high);
        if (message == PBM_SETRANGE) {
            // PBM_SETRANGE carries two unsigned 16-bit words, so its bounds run from 0 to 65535;
            // PBM_SETRANGE32 takes full ints from wParam and lParam.
            data->low = LOWORD(lParam);
            data->high = HIWORD(lParam);
        } else {
            data->low = static_cast<int>(wParam);
            data->high = static_cast<int>(lParam);
        }
        // Pulls the current position into the new range; e.g. pos 80 with a new range of 0 to 50
        // becomes 50.
        set_pos(data->pos);
        return old;
    }
    case PBM_SETPOS:
        return set_pos(static_cast<int>(wParam));
    case PBM_DELTAPOS:
        return set_pos(data->pos + static_cast<int>(wParam));
    case PBM_SETSTEP: {
        const int old = data->step;
        data->step = static_cast<int>(wParam);
        return old;
    }
    case PBM_STEPIT: {
        // Past the end, the bar starts over from the beginning.
        const int old = data->pos;
        // e.g. low 0, high 100, pos 95, step 10: next is 105, which starts over at 0 + 5 = 5;
        // set_pos still clamps when the overshoot is larger than the range.
        int next = data->pos + data->step;
        if (next > data->high) next = data->low + (next - data->high);
        set_pos(next);
        return old;
    }
    case PBM_GETRANGE:
        if (auto* range = reinterpret_cast<PBRANGE*>(lParam)) *range = PBRANGE{data->low, data->high};
        // A nonzero wParam asks for the low bound and zero for the high one; a PBRANGE, when
        // lParam points at one, gets both either way.
        return wParam ? data->low : data->high;
    case PBM_GETPOS:
        return data->pos;
    // Erasing is skipped because WM_PAINT fills the whole client area itself, so nothing is drawn
    // twice.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PaintDc paint(hwnd);
        RECT rc = paint.client();
        fill(paint.dc(), rc, RGB(230, 230, 230));
        // With an empty or backward range the span is zero or negative, and only the background
        // and frame are drawn.
        const int span = data->high - data->low;
        if (span > 0) {
            RECT bar = rc;
            // The filled width is proportional to pos - low and is taken in long long so a wide
            // control with a large range cannot overflow int; e.g. width 200, range 0 to 100, pos
            // 25 fills 50 pixels.
            bar.right = rc.left + static_cast<int>(static_cast<long long>(rc.right - rc.left) * (data->pos - data->low) / span);
            fill(paint.dc(), bar, RGB(6, 176, 37));
        }
        frame(paint.dc(), rc, RGB(188, 188, 188));
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// Up-down control

struct UpDownData {
    int low = 100;  // the platform's default range runs backwards
    int high = 0;
    int pos = 0;
    // Shows the position as text when the control has UDS_SETBUDDYINT; set by UDS_AUTOBUDDY at
    // creation or by UDM_SETBUDDY, and the control never destroys it.
    HWND buddy = nullptr;
};

// Writes pos as decimal text into the buddy with WM_SETTEXT; does nothing without a buddy or
// without UDS_SETBUDDYINT.
void show_in_buddy(HWND hwnd, const UpDownData& data)
{
    if (!data.buddy || !(style_of(hwnd) & UDS_SETBUDDYINT)) return;
    const std::u16string text = FormatW("%d", data.pos);
    SendMessageW(data.buddy, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Setting the range leaves the position as it is; positions from UDM_SETPOS or a click are kept
// within the bounds, whichever order they were given in, and only a click tells the parent.
LRESULT CALLBACK updown_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    UpDownData* data = data_or_make<UpDownData>(hwnd, message);
    if (freed<UpDownData>(hwnd, message) || !data) return DefWindowProcW(hwnd, message, wParam, lParam);
    // Taken from the range as it stands before this message, so UDM_SETPOS and clicks clamp
    // against the smaller and larger bound, not against low and high as named.
    const int lo = std::min(data->low, data->high), hi = std::max(data->low, data->high);
    switch (message) {
    case WM_CREATE:
        if (style_of(hwnd) & UDS_AUTOBUDDY) {
            // The control made just before it in its parent.
            const HWND parent = GetParent(hwnd);
            HWND previous = nullptr;
            // Walks the parent's children in Z order up to this control; if it is the first child,
            // previous stays null and there is no buddy.
            for (HWND c = GetWindow(parent, GW_CHILD); c && c != hwnd; c = GetWindow(c, GW_HWNDNEXT)) previous = c;
            data->buddy = previous;
        }
        return 0;
    case UDM_SETRANGE:
        // UDM_SETRANGE carries the upper bound in the low word and the lower in the high word,
        // each a signed 16-bit value, so MAKELONG(0, 100) sets low 100 and high 0; UDM_GETRANGE
        // packs them back in the same order.
        data->high = static_cast<short>(LOWORD(lParam));
        data->low = static_cast<short>(HIWORD(lParam));
        return 0;
    case UDM_SETRANGE32:
        data->low = static_cast<int>(wParam);
        data->high = static_cast<int>(lParam);
        return 0;
    case UDM_GETRANGE:
        return MAKELONG(data->high, data->low);
    case UDM_GETRANGE32:
        // Either pointer may be null to skip that bound.
        if (wParam) *reinterpret_cast<int*>(wParam) = data->low;
        if (lParam) *reinterpret_cast<int*>(lParam) = data->high;
        return 0;
    case UDM_SETPOS: {
        // In code: no notice to the parent, but the buddy shows it.
        const int old = data->pos;
        // Only the low word of lParam counts, sign-extended from 16 bits, so 0xFFFF becomes -1
        // before clamping.
        data->pos = std::clamp(static_cast<int>(static_cast<short>(LOWORD(lParam))), lo, hi);
        show_in_buddy(hwnd, *data);
        return old;
    }
    case UDM_GETPOS:
        // The position goes in the low word, cut to 16 bits, with a zero high word, which marks
        // success.
        return MAKELONG(data->pos, 0);
    case UDM_SETBUDDY: {
        const HWND old = data->buddy;
        // Returns the previous buddy; the new one gets no text until the position next changes.
        data->buddy = reinterpret_cast<HWND>(wParam);
        return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY:
        return reinterpret_cast<LRESULT>(data->buddy);
    case WM_LBUTTONDOWN: {
        // The upper half raises the value towards the range's end, the lower half lowers it.
        RECT rc;
        GetClientRect(hwnd, &rc);
        // The halves are split at rc.bottom / 2, as in WM_PAINT; a click exactly on that row
        // counts as the lower half.
        const bool up = GET_Y_LPARAM(lParam) < rc.bottom / 2;
        // With the default range of low 100 and high 0, direction is -1, so a click on the upper
        // half gives delta -1 and moves pos towards 0.
        const int direction = data->high >= data->low ? 1 : -1;
        NMUPDOWN nm{};
        nm.iPos = data->pos;
        nm.iDelta = (up ? 1 : -1) * direction;
        // The notice carries the old position and the delta; when notify returns nonzero the click
        // ends here with pos unchanged.
        if (notify(hwnd, nm.hdr, UDN_DELTAPOS)) return 0;
        int next = data->pos + nm.iDelta;
        // e.g. range 0 to 10, pos 10, upper half: next is 11, which becomes 10 without UDS_WRAP
        // and 0 with it; wrapping jumps to the opposite bound, not on by the overshoot.
        if (next < lo || next > hi) {
            if (!(style_of(hwnd) & UDS_WRAP)) next = std::clamp(next, lo, hi);
            else next = next < lo ? hi : lo;
        }
        data->pos = next;
        show_in_buddy(hwnd, *data);
        // A click sends WM_VSCROLL twice, SB_THUMBPOSITION then SB_ENDSCROLL, each with the new
        // position in the high word, even when the position is unchanged.
        if (const HWND parent = GetParent(hwnd)) {
            SendMessageW(parent, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, data->pos), reinterpret_cast<LPARAM>(hwnd));
            SendMessageW(parent, WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, data->pos), reinterpret_cast<LPARAM>(hwnd));
        }
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PaintDc paint(hwnd);
        RECT rc = paint.client();
        fill(paint.dc(), rc, RGB(225, 225, 225));
        // The two halves drawn here are the same halves WM_LBUTTONDOWN tests.
        RECT upper{rc.left, rc.top, rc.right, rc.bottom / 2};
        frame(paint.dc(), upper, RGB(173, 173, 173));
        RECT lower{rc.left, rc.bottom / 2, rc.right, rc.bottom};
        frame(paint.dc(), lower, RGB(173, 173, 173));
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// Trackbar

constexpr int kTrackMargin = 8;

// The track runs from kTrackMargin to the client width less kTrackMargin; pos_from_x, WM_PAINT and
// trackbar_x_of all map positions onto that span.
struct TrackbarData {
    int low = 0;
    int high = 100;
    int pos = 0;
    // True from a press in the control to its release, while the mouse is captured; only then do
    // mouse moves change pos.
    bool dragging = false;
};

// Maps a client x to the nearest position; e.g. a client width of 216 leaves a track 200 wide, and
// with range 0 to 100, x 108 gives (100 * 100 + 100) / 200 = 50. Points beyond either end clamp to
// it.
int pos_from_x(HWND hwnd, const TrackbarData& data, int x)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    // At least 1, so a control narrower than both margins does not divide by zero.
    const int width = std::max(1, static_cast<int>(rc.right) - 2 * kTrackMargin);
    const long long span = data.high - data.low;
    const int clamped = std::clamp(x - kTrackMargin, 0, width);
    // Adding width / 2 before dividing rounds to the nearest position rather than down; span is
    // long long, so the product does not overflow.
    return data.low + static_cast<int>((clamped * span + width / 2) / width);
}

// Tells the parent of a change only through WM_HSCROLL during and after a drag; positions set by
// message are silent.
LRESULT CALLBACK trackbar_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    TrackbarData* data = data_or_make<TrackbarData>(hwnd, message);
    if (freed<TrackbarData>(hwnd, message) || !data) return DefWindowProcW(hwnd, message, wParam, lParam);
    // The scroll code goes in the low word and pos in the high word, which cuts pos to 16 bits.
    auto scroll = [&](int code) {
        if (const HWND parent = GetParent(hwnd))
            SendMessageW(parent, WM_HSCROLL, MAKEWPARAM(code, data->pos), reinterpret_cast<LPARAM>(hwnd));
    };
    switch (message) {
    case TBM_GETPOS:
        return data->pos;
    case TBM_GETRANGEMIN:
        return data->low;
    case TBM_GETRANGEMAX:
        return data->high;
    case TBM_SETPOS:
        // The upper bound given to std::clamp is never below low, so a backward range from
        // TBM_SETRANGEMIN or TBM_SETRANGEMAX pins pos to low.
        data->pos = std::clamp(static_cast<int>(lParam), data->low, std::max(data->low, data->high));
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case TBM_SETRANGE:
        // Reads signed 16-bit bounds, low from the low word, and pulls pos into them without
        // repainting.
        data->low = static_cast<short>(LOWORD(lParam));
        data->high = static_cast<short>(HIWORD(lParam));
        data->pos = std::clamp(data->pos, data->low, std::max(data->low, data->high));
        return 0;
    case TBM_SETRANGEMIN:
        data->low = static_cast<int>(lParam);
        return 0;
    case TBM_SETRANGEMAX:
        data->high = static_cast<int>(lParam);
        return 0;
    case WM_LBUTTONDOWN:
        // A press only starts a drag; pos first changes on the next WM_MOUSEMOVE, so a click
        // without movement leaves it alone.
        SetFocus(hwnd);
        SetCapture(hwnd);
        data->dragging = true;
        return 0;
    case WM_MOUSEMOVE:
        if (data->dragging) {
            const int pos = pos_from_x(hwnd, *data, GET_X_LPARAM(lParam));
            // TB_THUMBTRACK goes out only when the mapped position actually changes, not for every
            // pixel moved.
            if (pos != data->pos) {
                data->pos = pos;
                InvalidateRect(hwnd, nullptr, TRUE);
                scroll(TB_THUMBTRACK);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        // A release the control did not see pressed sends nothing.
        if (!data->dragging) return 0;
        data->dragging = false;
        ReleaseCapture();
        // Both codes carry the final position, TB_THUMBPOSITION first.
        scroll(TB_THUMBPOSITION);
        scroll(TB_ENDTRACK);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PaintDc paint(hwnd);
        RECT rc = paint.client();
        fill(paint.dc(), rc, GetSysColor(COLOR_BTNFACE));
        const int mid = (rc.bottom - rc.top) / 2;
        // The groove is 4 pixels tall, centred on the client height.
        fill(paint.dc(), RECT{kTrackMargin, mid - 2, rc.right - kTrackMargin, mid + 2}, RGB(200, 200, 200));
        // At least 1; with an empty or backward range pos equals low, so the thumb sits at the
        // left margin.
        const int span = std::max(1, data->high - data->low);
        const int x = kTrackMargin + (rc.right - 2 * kTrackMargin) * (data->pos - data->low) / span;
        fill(paint.dc(), RECT{x - 4, rc.top + 2, x + 4, rc.bottom - 2}, GetSysColor(COLOR_HIGHLIGHT));
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// Tooltips

struct Tool {
    // A tool is matched by the pair of hwnd and id; its text is copied when added or updated, so
    // the caller's string need not outlive the call.
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    std::u16string text;
    // The TTF_ flags as last given; TTF_TRACK decides whether TTM_TRACKACTIVATE can turn tracking
    // on.
    UINT flags = 0;
};

struct TooltipData {
    // In the order added; duplicates of one hwnd and id are allowed, and lookups reach only the
    // first.
    std::vector<Tool> tools;
    bool active = true;
    // Only recorded for GetTooltipState; this procedure draws nothing.
    bool tracking = false;
    POINT position{0, 0};
};

// Null or LPSTR_TEXTCALLBACKW gives empty text, a resource id is loaded from info.hinst, and any
// other pointer is copied up to its NUL.
std::u16string tool_text(const TOOLINFOW& info)
{
    if (!info.lpszText || info.lpszText == LPSTR_TEXTCALLBACKW) return {};
    if (IS_INTRESOURCE(info.lpszText)) {
        LPCWSTR text = nullptr;
        // With a buffer size of 0, LoadStringW stores a read-only pointer to the resource text and
        // returns its length; that text has no closing NUL, hence the copy bounded by n.
        const int n = LoadStringW(info.hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(info.lpszText)),
                                  reinterpret_cast<LPWSTR>(&text), 0);
        return n > 0 ? std::u16string(text, static_cast<size_t>(n)) : std::u16string();
    }
    return info.lpszText;
}

LRESULT CALLBACK tooltip_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    TooltipData* data = data_or_make<TooltipData>(hwnd, message);
    if (freed<TooltipData>(hwnd, message) || !data) return DefWindowProcW(hwnd, message, wParam, lParam);
    // lParam is read as a TOOLINFOW for every message; find never matches when it is null, so the
    // cases below dereference info only after a match.
    const auto* info = reinterpret_cast<const TOOLINFOW*>(lParam);
    auto find = [&]() {
        return std::find_if(data->tools.begin(), data->tools.end(),
                            [&](const Tool& t) { return info && t.hwnd == info->hwnd && t.id == info->uId; });
    };
    switch (message) {
    case TTM_ADDTOOLW:
        if (!info) return FALSE;
        // Each add appends, even when a tool with the same hwnd and id is already there.
        data->tools.push_back(Tool{info->hwnd, info->uId, tool_text(*info), info->uFlags});
        return TRUE;
    case TTM_DELTOOLW:
        if (auto it = find(); it != data->tools.end()) data->tools.erase(it);
        return 0;
    case TTM_UPDATETIPTEXTW:
        if (auto it = find(); it != data->tools.end()) it->text = tool_text(*info);
        return 0;
    case TTM_SETTOOLINFOW:
        if (auto it = find(); it != data->tools.end()) {
            it->text = tool_text(*info);
            it->flags = info->uFlags;
        }
        return 0;
    case TTM_TRACKPOSITION:
        data->position = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        return 0;
    case TTM_TRACKACTIVATE:
        // Only a tool that tracks can be switched on.
        if (auto it = find(); it != data->tools.end())
            data->tracking = wParam != 0 && (it->flags & TTF_TRACK) != 0;
        return 0;
    case TTM_GETTEXTW:
        // The text and a closing NUL are copied into the caller's lpszText; nothing is copied for
        // an unknown tool or a null lpszText.
        if (auto it = find(); it != data->tools.end() && info->lpszText) {
            std::copy(it->text.begin(), it->text.end(), info->lpszText);
            info->lpszText[it->text.size()] = 0;
        }
        return 0;
    case TTM_GETTOOLCOUNT:
        // Duplicates count.
        return static_cast<LRESULT>(data->tools.size());
    case TTM_ACTIVATE:
        data->active = wParam != 0;
        return 0;
    case TTM_RELAYEVENT:
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace

// Hands each class name and its procedure to register_control_class; the procedures keep their
// state in the window's first extra-bytes slot.
void register_more_classes()
{
    register_control_class(PROGRESS_CLASSW, progress_proc);
    register_control_class(UPDOWN_CLASSW, updown_proc);
    register_control_class(TRACKBAR_CLASSW, trackbar_proc);
    register_control_class(TOOLTIPS_CLASSW, tooltip_proc);
}

// Inverse of pos_from_x, rounded to the nearest pixel; e.g. client width 216 and range 0 to 100
// put pos 50 at 8 + (50 * 200 + 50) / 100 = 108. A window without trackbar state gives 0.
int trackbar_x_of(HWND hwnd, int pos)
{
    TrackbarData* data = control_data<TrackbarData>(hwnd);
    if (!data) return 0;
    RECT rc;
    GetClientRect(hwnd, &rc);
    const int width = std::max(1, static_cast<int>(rc.right) - 2 * kTrackMargin);
    // At least 1, so an empty or backward range does not divide by zero.
    const long long span = std::max(1, data->high - data->low);
    return kTrackMargin + static_cast<int>((static_cast<long long>(pos - data->low) * width + span / 2) / span);
}

}  // namespace win::dlg

// Both initialisers register the system classes; the Ex form first requires a dwSize that matches
// and does not read its class flags.
void InitCommonControls() { win::dlg::ensure_system_classes(); }

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce)
{
    if (!picce || picce->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
    win::dlg::ensure_system_classes();
    return TRUE;
}

// Returns each tool's text in the order added, or nothing when the window is not of the tooltip
// class, so another control's extra bytes are never read as tooltip state.
std::vector<std::u16string> win::ui::ToolTexts(HWND tooltip)
{
    std::vector<std::u16string> out;
    WCHAR name[32]{};
    // The class name is cut to 31 characters, room enough for the tooltip class name to compare.
    GetClassNameW(tooltip, name, 32);
    if (!win::dlg::same_text(name, TOOLTIPS_CLASSW)) return out;
    if (auto* data = win::dlg::control_data<win::dlg::TooltipData>(tooltip))
        for (const win::dlg::Tool& t : data->tools) out.push_back(t.text);
    return out;
}

// Copies the recorded state and one flags entry per tool; false when the window is not a tooltip
// or has no state.
bool win::ui::GetTooltipState(HWND tooltip, TooltipState& state)
{
    WCHAR name[32]{};
    GetClassNameW(tooltip, name, 32);
    if (!win::dlg::same_text(name, TOOLTIPS_CLASSW)) return false;
    auto* data = win::dlg::control_data<win::dlg::TooltipData>(tooltip);
    if (!data) return false;
    state.active = data->active;
    state.tracking = data->tracking;
    state.position = data->position;
    state.flags.clear();
    for (const win::dlg::Tool& t : data->tools) state.flags.push_back(t.flags);
    return true;
}

// Image lists

struct _IMAGELIST {
    // Every image in the list is cx by cy, fixed at creation.
    int cx = 0;
    int cy = 0;
    bool masked = false;  // ILC_MASK
    // B,G,R rows top-down; the fourth byte is 0xFF where the image shows, 0 where its mask
    // leaves the background.
    std::vector<std::vector<DWORD>> images;
};

namespace {

// One lock guards the registry and every list in it; each exported image-list function holds it
// across its lookup and any change.
std::mutex& image_list_lock()
{
    static std::mutex lock;
    return lock;
}

// Maps each handle, which is the list's own address, to the list it owns; a handle not in the map,
// including a destroyed one, is refused by every function.
std::map<HIMAGELIST, std::unique_ptr<_IMAGELIST>>& image_lists()
{
    static std::map<HIMAGELIST, std::unique_ptr<_IMAGELIST>> lists;
    return lists;
}

// The caller must hold image_list_lock.
_IMAGELIST* live_list(HIMAGELIST himl)
{
    auto it = image_lists().find(himl);
    return it == image_lists().end() ? nullptr : it->second.get();
}

}  // namespace

// Each side must be 1 to 4096 pixels; the last two arguments are not read, as images grows as
// needed.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int)
{
    if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return nullptr;
    auto list = std::make_unique<_IMAGELIST>();
    list->cx = cx;
    list->cy = cy;
    list->masked = (flags & ILC_MASK) != 0;
    const HIMAGELIST handle = list.get();
    std::lock_guard guard(image_list_lock());
    image_lists().emplace(handle, std::move(list));
    return handle;
}

// The list is freed at once; TRUE only when the handle was registered.
BOOL ImageList_Destroy(HIMAGELIST himl)
{
    std::lock_guard guard(image_list_lock());
    return image_lists().erase(himl) ? TRUE : FALSE;
}

namespace {

// The bitmap's pixels, rows top-down, with its size; empty when it is no bitmap.
std::vector<DWORD> bitmap_pixels(HBITMAP bitmap, BITMAP& bm)
{
    // Zeroed first, so a caller sees zero sizes when the bitmap cannot be read.
    bm = BITMAP{};
    if (!bitmap || !GetObjectW(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return {};
    std::vector<DWORD> pixels(static_cast<size_t>(bm.bmWidth) * bm.bmHeight);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = bm.bmWidth;
    // A negative height asks for rows top-down, the layout images uses.
    info.bmiHeader.biHeight = -bm.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = CreateCompatibleDC(nullptr);
    const int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(bm.bmHeight), pixels.data(), &info, DIB_RGB_COLORS);
    DeleteDC(dc);
    if (rows <= 0) return {};
    return pixels;
}

}  // namespace

// Cuts the bitmap into strips cx wide from the left and appends each; e.g. with cx 16 a 48-wide
// bitmap adds three images and returns the first one's index, a 40-wide one adds two and leaves
// out its last 8 columns, and one narrower than cx adds none and returns -1.
int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask)
{
    BITMAP bm{};
    // The bitmaps are read before the lock is taken, so GDI work does not hold up other list
    // calls.
    const std::vector<DWORD> pixels = bitmap_pixels(hbmImage, bm);
    if (pixels.empty()) return -1;
    // The mask as the platform reads it: white leaves the background, any other colour
    // lets the image show. A mask smaller than the image hides nothing beyond it.
    BITMAP mbm{};
    const std::vector<DWORD> mask = hbmMask ? bitmap_pixels(hbmMask, mbm) : std::vector<DWORD>();
    // A mask handle that cannot be read fails the whole add, even for a list without ILC_MASK.
    if (hbmMask && mask.empty()) return -1;
    std::lock_guard guard(image_list_lock());
    _IMAGELIST* list = live_list(himl);
    if (!list) return -1;
    const int first = static_cast<int>(list->images.size());
    for (int left = 0; left + list->cx <= bm.bmWidth; left += list->cx) {
        std::vector<DWORD> image(static_cast<size_t>(list->cx) * list->cy, 0);
        for (int y = 0; y < std::min(list->cy, static_cast<int>(bm.bmHeight)); ++y)
            for (int x = 0; x < list->cx; ++x) {
                // The top byte from GetDIBits is cleared here, so only the mask decides it below.
                DWORD pixel = pixels[static_cast<size_t>(y) * bm.bmWidth + left + x] & 0xFFFFFFu;
                // Without ILC_MASK or without a mask bitmap, every pixel shows.
                const bool hidden = list->masked && !mask.empty() && y < mbm.bmHeight && left + x < mbm.bmWidth &&
                                    (mask[static_cast<size_t>(y) * mbm.bmWidth + left + x] & 0xFFFFFFu) == 0xFFFFFFu;
                if (!hidden) pixel |= 0xFF000000u;
                image[static_cast<size_t>(y) * list->cx + x] = pixel;
            }
        // Rows the bitmap lacks stay hidden.
        list->images.push_back(std::move(image));
    }
    return static_cast<int>(list->images.size()) > first ? first : -1;
}

int ImageList_GetImageCount(HIMAGELIST himl)
{
    std::lock_guard guard(image_list_lock());
    _IMAGELIST* list = live_list(himl);
    // An unknown handle counts as 0 images.
    return list ? static_cast<int>(list->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy)
{
    std::lock_guard guard(image_list_lock());
    _IMAGELIST* list = live_list(himl);
    if (!list || !cx || !cy) return FALSE;
    *cx = list->cx;
    *cy = list->cy;
    return TRUE;
}

BOOL ImageList_Remove(HIMAGELIST himl, int i)
{
    std::lock_guard guard(image_list_lock());
    _IMAGELIST* list = live_list(himl);
    if (!list) return FALSE;
    // -1 clears the whole list; otherwise the images after i move down one index.
    if (i == -1) {
        list->images.clear();
        return TRUE;
    }
    if (i < 0 || i >= static_cast<int>(list->images.size())) return FALSE;
    list->images.erase(list->images.begin() + i);
    return TRUE;
}

// Copies the image and its size under the lock and draws after releasing it, so the copy stays
// valid if the list is destroyed meanwhile; the last argument is not read.
BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT)
{
    std::vector<DWORD> image;
    int cx = 0, cy = 0;
    {
        std::lock_guard guard(image_list_lock());
        _IMAGELIST* list = live_list(himl);
        if (!list || i < 0 || i >= static_cast<int>(list->images.size())) return FALSE;
        image = list->images[static_cast<size_t>(i)];
        cx = list->cx;
        cy = list->cy;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // One row at a time, top-down; the width is set for each run.
    info.bmiHeader.biHeight = -1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Row by row, each run of pixels that show, so the background stays where a mask hides.
    bool drawn = false;
    for (int r = 0; r < cy; ++r) {
        const DWORD* row = &image[static_cast<size_t>(r) * cx];
        int c = 0;
        while (c < cx) {
            // A zero top byte marks a masked pixel; e.g. a row whose top bytes are 0, FF, FF, 0,
            // FF draws two runs, two pixels from column 1 and one from column 4.
            if ((row[c] >> 24) == 0) {
                ++c;
                continue;
            }
            int end = c;
            while (end < cx && (row[end] >> 24) != 0) ++end;
            info.bmiHeader.biWidth = end - c;
            // Each run goes out as a one-line DIB at x + c, y + r; a failure stops at once and
            // returns FALSE, leaving earlier runs drawn.
            if (SetDIBitsToDevice(hdcDst, x + c, y + r, static_cast<DWORD>(end - c), 1, 0, 0, 0, 1, row + c, &info,
                                  DIB_RGB_COLORS) <= 0)
                return FALSE;
            drawn = true;
            c = end;
        }
    }
    // An image that is all mask draws nothing and is no failure; a DC that takes nothing is.
    return drawn || GetObjectType(hdcDst) != 0;
}
