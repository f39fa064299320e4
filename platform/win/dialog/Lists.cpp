// The drop-down list combo box and the list box: one list of strings with item data, a
// current selection, and the notifications of a user's pick. Changes made in code
// (adding, removing, CB_SETCURSEL, LB_SETCURSEL) raise nothing.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "DialogLayer.h"
#include "win/text.h"

namespace win::dlg {

namespace {

// Window procedures for a drop-down list combo box and a list box that share one state type,
// ListData, kept in the window's first extra slot from WM_NCCREATE until WM_NCDESTROY. Each
// procedure first maps its own message numbers to a shared Op and lets list_op handle the list
// operations. It then passes the message to common_message for state lifetime, font, dialog codes
// and erasing, and finally to its own switch for text, focus, mouse, keys and painting. Anything
// left goes to DefWindowProcW.
struct Item {
    std::u16string text;
    LPARAM data = 0;
};

// One per control; items, selection and top are indexes into the same vector and must be kept in
// range together.
struct ListData {
    HFONT font = nullptr;
    std::vector<Item> items;
    // -1 means nothing is selected; inserts and deletes shift it so it stays on the same item.
    int selection = -1;
    // First row the list box draws and hit-tests from; the combo box only resets it.
    int top = 0;
    // Set and cleared only by the combo box; whether dropdown and closeup notifications go out
    // depends on it.
    bool dropped = false;
};

DWORD style_of(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

// Allocates the state and stores its pointer in extra slot 0; the WM_NCDESTROY case of
// common_message deletes it and clears the slot.
ListData* make(HWND hwnd)
{
    auto* data = new ListData();
    SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(data));
    return data;
}

// Where a new string goes in a sorted list: after the strings not greater than it.
size_t sorted_position(const ListData& data, std::u16string_view text)
{
    // Linear scan using WideCompareNoCase; because equal strings count as not greater, a new "b"
    // in "a","b","b","c" goes at index 3, after the existing ones.
    size_t at = 0;
    while (at < data.items.size() && WideCompareNoCase(data.items[at].text, text) <= 0) ++at;
    return at;
}

int add_string(ListData& data, std::u16string text, bool sorted, int index)
{
    // Appending is the default when the list is not sorted and no index is given.
    size_t at = data.items.size();
    // An explicit index wins over sorting; only index -1 picks the sorted position.
    if (sorted && index < 0) at = sorted_position(data, text);
    else if (index >= 0) {
        // An index equal to the count appends; anything larger fails with -1 and inserts nothing.
        if (static_cast<size_t>(index) > data.items.size()) return -1;
        at = static_cast<size_t>(index);
    }
    // New items always start with item data 0.
    data.items.insert(data.items.begin() + static_cast<std::ptrdiff_t>(at), Item{std::move(text), 0});
    // Keeps the selection on the same item: with selection 2, inserting at 1 moves it to 3,
    // inserting at 3 leaves it at 2; -1 never moves.
    if (data.selection >= static_cast<int>(at)) data.selection++;
    // Returns where the string landed, which for a sorted list can be anywhere.
    return static_cast<int>(at);
}

int delete_string(ListData& data, WPARAM index)
{
    // WPARAM is unsigned, so a negative index passed as -1 becomes huge and fails here.
    if (index >= data.items.size()) return -1;
    data.items.erase(data.items.begin() + static_cast<std::ptrdiff_t>(index));
    const int i = static_cast<int>(index);
    // Deleting the selected item clears the selection; deleting one before it shifts it down, e.g.
    // selection 4, delete 1 gives 3.
    if (data.selection == i) data.selection = -1;
    else if (data.selection > i) data.selection--;
    // Returns the count left, not the deleted index.
    return static_cast<int>(data.items.size());
}

// Search from the item after start, wrapping round, for a prefix or an exact match.
int find_string(const ListData& data, WPARAM start, std::u16string_view text, bool exact)
{
    const size_t count = data.items.size();
    if (count == 0) return -1;
    const auto from = static_cast<INT_PTR>(start);
    // Start -1 or any out-of-range value searches from 0; otherwise from start+1, wrapping so
    // start itself is tried last: with 5 items and start 3 the order is 4, 0, 1, 2, 3.
    const size_t first = from < 0 || static_cast<size_t>(from) >= count ? 0 : static_cast<size_t>(from) + 1;
    for (size_t n = 0; n < count; ++n) {
        const Item& item = data.items[(first + n) % count];
        // exact chooses between whole-string and prefix matching; the first hit in the wrapped
        // order is returned.
        if (exact ? same_text(item.text, text) : starts_with_text(item.text, text))
            return static_cast<int>((first + n) % count);
    }
    return -1;
}

int copy_text(const ListData& data, WPARAM index, LPARAM buffer)
{
    // No buffer size is passed, so the caller's buffer must hold the text plus a terminating zero.
    if (index >= data.items.size() || !buffer) return -1;
    const std::u16string& text = data.items[index].text;
    auto* out = reinterpret_cast<LPWSTR>(buffer);
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    // The length excludes the terminator.
    return static_cast<int>(text.size());
}

// The entries of a folder that match a pattern, as the platform lists them for LB_DIR:
// files by name, folders as "[name]" when asked for. The extension is matched without
// regard to case, so "X.PAL" is listed for "*.pal" and its real name kept.
std::vector<std::u16string> list_folder(std::u16string_view pathPattern, UINT attributes)
{
    std::vector<std::u16string> out;
    const size_t cut = pathPattern.find_last_of(u"/\\");
    const std::u16string folder = cut == std::u16string_view::npos ? u"." : std::u16string(pathPattern.substr(0, cut));
    const std::u16string pattern(cut == std::u16string_view::npos ? pathPattern : pathPattern.substr(cut + 1));
    std::error_code ec;
    std::filesystem::directory_iterator it(PathToUtf8(folder.c_str()), ec);
    // A folder that cannot be opened yields an empty list, so LB_DIR and CB_DIR add nothing and
    // return -1.
    if (ec) return out;
    for (const auto& entry : it) {
        const std::u16string name = Utf8ToWide(entry.path().filename().string());
        // If the check fails, ec is set and the entry is treated as a file.
        const bool isFolder = entry.is_directory(ec);
        if (isFolder) {
            // Folders are never matched against the pattern; they appear only with DDL_DIRECTORY.
            if (attributes & DDL_DIRECTORY) out.push_back(u"[" + name + u"]");
            continue;
        }
        // DDL_EXCLUSIVE drops every file, leaving at most the folders.
        if (attributes & DDL_EXCLUSIVE) continue;
        if (match_pattern(name, pattern)) out.push_back(name);
    }
    // "[..]" is always added last when folders are asked for.
    if (attributes & DDL_DIRECTORY) out.push_back(u"[..]");
    return out;
}

// Messages both kinds share, in the combo box's numbering mapped from the list box's.
enum class Op { Add, Insert, Delete, Reset, Count, GetSel, SetSel, GetText, GetTextLen, Find, FindExact, Select,
                // None stands for any other message; list_op returns nullopt for it so the
                // procedure goes on.
                GetData, SetData, Dir, None };

// Each CB_ message maps to the Op of the matching LB_ message below.
Op combo_op(UINT message)
{
    switch (message) {
    case CB_ADDSTRING: return Op::Add;
    case CB_INSERTSTRING: return Op::Insert;
    case CB_DELETESTRING: return Op::Delete;
    case CB_RESETCONTENT: return Op::Reset;
    case CB_GETCOUNT: return Op::Count;
    case CB_GETCURSEL: return Op::GetSel;
    case CB_SETCURSEL: return Op::SetSel;
    case CB_GETLBTEXT: return Op::GetText;
    case CB_GETLBTEXTLEN: return Op::GetTextLen;
    case CB_FINDSTRING: return Op::Find;
    case CB_FINDSTRINGEXACT: return Op::FindExact;
    case CB_SELECTSTRING: return Op::Select;
    case CB_GETITEMDATA: return Op::GetData;
    case CB_SETITEMDATA: return Op::SetData;
    case CB_DIR: return Op::Dir;
    default: return Op::None;
    }
}

Op listbox_op(UINT message)
{
    switch (message) {
    case LB_ADDSTRING: return Op::Add;
    case LB_INSERTSTRING: return Op::Insert;
    case LB_DELETESTRING: return Op::Delete;
    case LB_RESETCONTENT: return Op::Reset;
    case LB_GETCOUNT: return Op::Count;
    case LB_GETCURSEL: return Op::GetSel;
    case LB_SETCURSEL: return Op::SetSel;
    case LB_GETTEXT: return Op::GetText;
    case LB_GETTEXTLEN: return Op::GetTextLen;
    case LB_FINDSTRING: return Op::Find;
    case LB_FINDSTRINGEXACT: return Op::FindExact;
    case LB_SELECTSTRING: return Op::Select;
    case LB_GETITEMDATA: return Op::GetData;
    case LB_SETITEMDATA: return Op::SetData;
    case LB_DIR: return Op::Dir;
    default: return Op::None;
    }
}

// The list operations; nullopt for a message that is not one.
std::optional<LRESULT> list_op(HWND hwnd, ListData& data, Op op, WPARAM wParam, LPARAM lParam, bool sorted)
{
    // Only Add and Dir honour the sort style; every change repaints but raises no notification.
    switch (op) {
    case Op::Add:
        InvalidateRect(hwnd, nullptr, TRUE);
        return add_string(data, text_param(lParam, false), sorted, -1);
    case Op::Insert:
        InvalidateRect(hwnd, nullptr, TRUE);
        // Insert never sorts; a negative wParam appends and an index past the count returns -1.
        return add_string(data, text_param(lParam, false), false,
                          static_cast<INT_PTR>(wParam) < 0 ? static_cast<int>(data.items.size()) : static_cast<int>(wParam));
    case Op::Delete:
        InvalidateRect(hwnd, nullptr, TRUE);
        return delete_string(data, wParam);
    case Op::Reset:
        // Clears item data along with the strings.
        data.items.clear();
        data.selection = -1;
        data.top = 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case Op::Count:
        return static_cast<LRESULT>(data.items.size());
    case Op::GetSel:
        return data.selection;
    case Op::SetSel:
        // A selection made in code tells nobody; an index out of range clears it.
        InvalidateRect(hwnd, nullptr, TRUE);
        if (wParam >= data.items.size()) {
            data.selection = -1;
            return -1;
        }
        // Selecting the already selected item still repaints and returns its index.
        data.selection = static_cast<int>(wParam);
        return data.selection;
    case Op::GetText:
        return copy_text(data, wParam, lParam);
    case Op::GetTextLen:
        // Length in UTF-16 units, without the terminator.
        return wParam < data.items.size() ? static_cast<LRESULT>(data.items[wParam].text.size()) : -1;
    case Op::Find:
        return find_string(data, wParam, text_param(lParam, false), false);
    case Op::FindExact:
        return find_string(data, wParam, text_param(lParam, false), true);
    case Op::Select: {
        // Uses the same prefix search and start rule as Find; when nothing matches the selection
        // is left as it was.
        const int found = find_string(data, wParam, text_param(lParam, false), false);
        if (found >= 0) data.selection = found;
        InvalidateRect(hwnd, nullptr, TRUE);
        return found;
    }
    case Op::GetData:
        return wParam < data.items.size() ? data.items[wParam].data : -1;
    case Op::SetData:
        if (wParam >= data.items.size()) return -1;
        data.items[wParam].data = lParam;
        return 0;
    case Op::Dir: {
        int last = -1;
        // wParam carries the DDL_ attribute bits and lParam the path pattern; each name is added
        // as Add would, so in a sorted list the returned index is just where the last name landed,
        // and -1 when none was added.
        for (std::u16string& name : list_folder(text_param(lParam, false), static_cast<UINT>(wParam)))
            last = add_string(data, std::move(name), sorted, -1);
        InvalidateRect(hwnd, nullptr, TRUE);
        return last;
    }
    case Op::None:
        // Falls out to nullopt so the caller treats the message as unhandled.
        break;
    }
    return std::nullopt;
}

// Row height is the font height plus 2 pixels; the closed combo box and each list box row are
// sized from it.
int row_height(HWND hwnd) { return font_height(hwnd) + 2; }

// What the combo box and the list box answer alike: their state's life, the font, the
// keys they take and the background they paint themselves.
std::optional<LRESULT> common_message(HWND hwnd, ListData* data, UINT message, WPARAM wParam)
{
    switch (message) {
    case WM_NCCREATE:
        // Returns nullopt so DefWindowProcW still answers WM_NCCREATE and creation goes on.
        make(hwnd);
        return std::nullopt;
    case WM_NCDESTROY:
        // Clearing the slot keeps later messages from reaching freed state.
        delete data;
        SetWindowLongPtrW(hwnd, 0, 0);
        return std::nullopt;
    case WM_SETFONT:
        // The handle is only stored; nothing is redrawn here.
        if (data) data->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    case WM_GETFONT:
        return data ? reinterpret_cast<LRESULT>(data->font) : 0;
    case WM_GETDLGCODE:
        // Lets the dialog manager pass arrow keys and characters to the control instead of using
        // them for navigation.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ERASEBKGND:
        // Claims the background is erased; WM_PAINT fills it instead.
        return 1;
    default:
        return std::nullopt;
    }
}

}  // namespace

// Combo box

LRESULT CALLBACK combo_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    ListData* data = control_data<ListData>(hwnd);
    if (data) {
        // The sort flag is read from the current style on every message, so changing CBS_SORT
        // later affects only later additions.
        if (auto done = list_op(hwnd, *data, combo_op(message), wParam, lParam, (style_of(hwnd) & CBS_SORT) != 0))
            return *done;
    }
    if (auto done = common_message(hwnd, data, message, wParam)) return *done;
    switch (message) {
    case WM_CREATE: {
        // The closed box is one line high; the template's height is the dropped list's.
        RECT rc;
        GetWindowRect(hwnd, &rc);
        // Keeps the width and sets the height to a row plus 6: with a font height of 16 the closed
        // box is 24 pixels high.
        SetWindowPos(hwnd, nullptr, 0, 0, rc.right - rc.left, row_height(hwnd) + 6,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SETTEXT:
        // A drop-down list shows only its items.
        return CB_ERR;
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<LPWSTR>(lParam);
        // wParam is the buffer size in characters, terminator included; size 0 copies nothing.
        if (!data || !buffer || wParam == 0) return 0;
        const std::u16string text = data->selection >= 0 ? data->items[static_cast<size_t>(data->selection)].text : u"";
        // Truncates to fit: with wParam 4 and "Green" selected it copies "Gre" and returns 3.
        const size_t count = std::min<size_t>(text.size(), wParam - 1);
        std::copy_n(text.data(), count, buffer);
        buffer[count] = 0;
        return static_cast<LRESULT>(count);
    }
    case WM_GETTEXTLENGTH:
        return data && data->selection >= 0 ? static_cast<LRESULT>(data->items[static_cast<size_t>(data->selection)].text.size()) : 0;
    case CB_SHOWDROPDOWN:
        // Notifies only when the dropped state actually changes; the return is TRUE either way.
        if (data && data->dropped != (wParam != 0)) {
            data->dropped = wParam != 0;
            notify_command(hwnd, data->dropped ? CBN_DROPDOWN : CBN_CLOSEUP);
        }
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return data && data->dropped;
    case WM_LBUTTONDOWN:
        // A click opens the list; the pick that follows closes it.
        SetFocus(hwnd);
        // A click while already dropped sends nothing more.
        if (data && !data->dropped) {
            data->dropped = true;
            notify_command(hwnd, CBN_DROPDOWN);
        }
        return 0;
    // wParam is the item index; the sequence is dropdown if not open, then selchange, selendok and
    // closeup, sent even when the item was already selected.
    case kPickItem:
        if (!data || wParam >= data->items.size()) return CB_ERR;
        SetFocus(hwnd);
        if (!data->dropped) {
            data->dropped = true;
            notify_command(hwnd, CBN_DROPDOWN);
        }
        data->selection = static_cast<int>(wParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        notify_command(hwnd, CBN_SELCHANGE);
        notify_command(hwnd, CBN_SELENDOK);
        // Cleared before CBN_CLOSEUP so its handler sees the list closed.
        data->dropped = false;
        notify_command(hwnd, CBN_CLOSEUP);
        return 0;
    case WM_KEYDOWN: {
        // Up and down step through the items of the closed list, as a pick does.
        if (!data || data->items.empty()) return 0;
        int next = data->selection;
        // From no selection both keys land on item 0: VK_UP gives max(-2, 0) = 0.
        if (wParam == VK_DOWN) next = std::min(next + 1, static_cast<int>(data->items.size()) - 1);
        else if (wParam == VK_UP) next = std::max(next - 1, 0);
        else return 0;
        // At either end nothing is sent; the dropped state is never touched by keys.
        if (next == data->selection) return 0;
        data->selection = next;
        InvalidateRect(hwnd, nullptr, TRUE);
        notify_command(hwnd, CBN_SELCHANGE);
        notify_command(hwnd, CBN_SELENDOK);
        return 0;
    }
    case WM_SETFOCUS:
        notify_command(hwnd, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        // Losing focus while dropped counts as a cancel: selendcancel and closeup go out before
        // killfocus.
        if (data && data->dropped) {
            data->dropped = false;
            notify_command(hwnd, CBN_SELENDCANCEL);
            notify_command(hwnd, CBN_CLOSEUP);
        }
        notify_command(hwnd, CBN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_PAINT: {
        PaintDc paint(hwnd);
        if (!data) return 0;
        const bool disabled = (style_of(hwnd) & WS_DISABLED) != 0;
        RECT rc = paint.client();
        fill(paint.dc(), rc, disabled ? GetSysColor(COLOR_BTNFACE) : GetSysColor(COLOR_WINDOW));
        frame(paint.dc(), rc, RGB(122, 122, 122));
        // The arrow button is square, its side the client height.
        const int arrow = rc.bottom - rc.top;
        RECT button{rc.right - arrow, rc.top + 1, rc.right - 1, rc.bottom - 1};
        fill(paint.dc(), button, RGB(225, 225, 225));
        // Text stops 2 pixels short of the button so it never draws under it.
        RECT text{rc.left + 3, rc.top, rc.right - arrow - 2, rc.bottom};
        if (data->selection >= 0)
            draw_text(paint.dc(), data->items[static_cast<size_t>(data->selection)].text, text,
                      DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX,
                      disabled ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(COLOR_WINDOWTEXT));
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// List box

LRESULT CALLBACK listbox_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    ListData* data = control_data<ListData>(hwnd);
    if (data) {
        if (auto done = list_op(hwnd, *data, listbox_op(message), wParam, lParam, (style_of(hwnd) & LBS_SORT) != 0))
            return *done;
    }
    // Without LBS_NOTIFY the list box sends no notification at all.
    const bool notifies = (style_of(hwnd) & LBS_NOTIFY) != 0;
    if (auto done = common_message(hwnd, data, message, wParam)) return *done;
    switch (message) {
    case LB_SETTOPINDEX:
        // The top index must be below the count, except that an empty list still accepts 0.
        if (!data || wParam >= std::max<size_t>(data->items.size(), 1)) return LB_ERR;
        data->top = static_cast<int>(wParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case LB_GETTOPINDEX:
        return data ? data->top : 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        SetFocus(hwnd);
        if (!data) return 0;
        // Rows are counted from the top index: top 2, row height 18 and y 40 give row 4.
        const int row = data->top + GET_Y_LPARAM(lParam) / row_height(hwnd);
        if (row < 0 || row >= static_cast<int>(data->items.size())) return 0;
        // A double click only notifies; the first click of the pair has already selected the row.
        if (message == WM_LBUTTONDBLCLK) {
            if (notifies) notify_command(hwnd, LBN_DBLCLK);
            return 0;
        }
        // Clicking the selected row sends nothing.
        if (row != data->selection) {
            data->selection = row;
            InvalidateRect(hwnd, nullptr, TRUE);
            if (notifies) notify_command(hwnd, LBN_SELCHANGE);
        }
        return 0;
    }
    case WM_KEYDOWN: {
        if (!data || data->items.empty()) return 0;
        int next = data->selection;
        // Same stepping as the combo box, but notification depends on LBS_NOTIFY.
        if (wParam == VK_DOWN) next = std::min(next + 1, static_cast<int>(data->items.size()) - 1);
        else if (wParam == VK_UP) next = std::max(next - 1, 0);
        else return 0;
        if (next != data->selection) {
            data->selection = next;
            InvalidateRect(hwnd, nullptr, TRUE);
            if (notifies) notify_command(hwnd, LBN_SELCHANGE);
        }
        return 0;
    }
    case WM_SETFOCUS:
        if (notifies) notify_command(hwnd, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (notifies) notify_command(hwnd, LBN_KILLFOCUS);
        return 0;
    case WM_PAINT: {
        PaintDc paint(hwnd);
        if (!data) return 0;
        RECT rc = paint.client();
        fill(paint.dc(), rc, GetSysColor(COLOR_WINDOW));
        const int h = row_height(hwnd);
        // A negative top is drawn as if it were 0.
        for (size_t i = static_cast<size_t>(std::max(data->top, 0)); i < data->items.size(); ++i) {
            const int y = rc.top + 1 + static_cast<int>(i - static_cast<size_t>(data->top)) * h;
            // Rows below the client area are not drawn.
            if (y >= rc.bottom) break;
            RECT row{rc.left + 1, y, rc.right - 1, y + h};
            const bool selected = static_cast<int>(i) == data->selection;
            if (selected) fill(paint.dc(), row, GetSysColor(COLOR_HIGHLIGHT));
            RECT text{row.left + 2, row.top, row.right, row.bottom};
            draw_text(paint.dc(), data->items[i].text, text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX,
                      selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT));
        }
        // The frame is drawn last so it stays over the highlighted rows.
        frame(paint.dc(), rc, RGB(122, 122, 122));
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// For the driver: the rectangle of a list box row, in its client coordinates.
RECT listbox_row_rect(HWND hwnd, int row)
{
    // Without state the top is taken as 0; the row is not checked against the count.
    ListData* data = control_data<ListData>(hwnd);
    const int h = row_height(hwnd);
    const int top = data ? data->top : 0;
    RECT rc;
    GetClientRect(hwnd, &rc);
    // Uses the same one-pixel inset and row height as WM_PAINT, so the rectangle matches the drawn
    // row; rows above the top get a negative y.
    const int y = 1 + (row - top) * h;
    return RECT{rc.left + 1, y, rc.right - 1, y + h};
}

}  // namespace win::dlg
