/*
 * Adds in-place cell editing to a list-view control by subclassing two windows. InPlaceListWindow
 * replaces a list's window procedure, reaches its object through the thread-local g_lists map,
 * answers row, column and cell queries, and passes messages on to OnMessage. InPlaceEditWindow
 * creates a child edit of that list and subclasses it through g_edits. For each key it first asks
 * the list with kInPlaceKeyMessage, then handles Enter, Escape and caret moves itself, and it
 * commits the text when it loses focus. The maps are per thread, so lookups only see windows
 * attached on the same thread, and each object puts back the previous procedure when it lets go of
 * its window or the window is destroyed.
 */
#include "InPlaceList.h"

#include <algorithm>
#include <map>

namespace qel {

namespace {

constexpr char16_t kEditClass[] = u"EditInPlace";
// The header's notifications that begin sizing a column or double-click a divider, in
// both character forms.
constexpr UINT kHeaderBeginTrackA = 0u - 306u;
constexpr UINT kHeaderBeginTrackW = 0u - 326u;
constexpr UINT kHeaderDividerDblClickA = 0u - 305u;
constexpr UINT kHeaderDividerDblClickW = 0u - 325u;
constexpr UINT kVkHome = 0x24;
constexpr UINT kVkEnd = 0x23;

// These maps route the shared static procedures to their objects; an entry lives from creation or
// Attach until destruction, Detach or WM_NCDESTROY.
thread_local std::map<HWND, InPlaceEditWindow*> g_edits;
thread_local std::map<HWND, InPlaceListWindow*> g_lists;

// The superclass only names the edit: its procedure is the system edit's, and every edit
// made here is subclassed to its object right after it is created. A class registered
// by another module under the same name therefore serves as well.
bool RegisterEditClass()
{
    WNDCLASSW wc{};
    // An existing class of this name, from any module, is reused as it is.
    if (GetClassInfoW(nullptr, kEditClass, &wc)) return true;
    if (!GetClassInfoW(nullptr, WC_EDITW, &wc)) return false;
    wc.lpszClassName = kEditClass;
    wc.hInstance = nullptr;
    return RegisterClassW(&wc) != 0;
}

}  // namespace

// ---- the edit ----------------------------------------------------------------------------

InPlaceEditWindow::~InPlaceEditWindow() { DestroyEditWindow(); }

bool InPlaceEditWindow::CreateEditWindow(HWND list, DWORD style, int maxLength)
{
    // Each object holds at most one edit; a second call while one exists returns false and leaves
    // that edit untouched.
    if (hwnd_ || !list || !RegisterEditClass()) return false;
    // A limit below 1 becomes 1; EM_LIMITTEXT stops only typing, so Show and Text also cut texts
    // to this limit.
    maxLength_ = std::max(maxLength, 1);
    // The edit is created hidden and zero-sized with child id 1; Show gives it its place and size.
    const HWND hwnd = CreateWindowExW(0, kEditClass, u"", style & ~WS_VISIBLE, 0, 0, 0, 0, list,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(1)), nullptr, nullptr);
    if (!hwnd) return false;
    hwnd_ = hwnd;
    list_ = list;
    // The map entry is made before subclassing, so Proc finds the object for the first message
    // routed through it.
    g_edits[hwnd] = this;
    base_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&InPlaceEditWindow::Proc)));
    SendMessageW(hwnd, EM_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
    return true;
}

void InPlaceEditWindow::DestroyEditWindow()
{
    if (!hwnd_) return;
    const HWND hwnd = hwnd_;
    // The object lets go of the window, restoring its base procedure, before hiding and destroying
    // it. No teardown message then reaches OnMessage, so the WM_KILLFOCUS from hiding does not
    // commit.
    editing_ = false;
    g_edits.erase(hwnd);
    hwnd_ = nullptr;
    if (IsWindow(hwnd)) {
        if (base_) SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base_));
        ShowWindow(hwnd, SW_HIDE);
        DestroyWindow(hwnd);
    }
    base_ = nullptr;
}

void InPlaceEditWindow::Show(const RECT& rc, std::u16string_view text)
{
    if (!hwnd_) return;
    // substr clamps to the text's length, so a shorter text is shown whole.
    const std::u16string shown(text.substr(0, static_cast<std::size_t>(maxLength_)));
    MoveWindow(hwnd_, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
    SetWindowTextW(hwnd_, shown.c_str());
    ShowWindow(hwnd_, SW_SHOW);
    editing_ = true;
    SelectAllAndFocus();
}

void InPlaceEditWindow::SelectAllAndFocus()
{
    if (!hwnd_) return;
    if (GetFocus() != hwnd_) SetFocus(hwnd_);
    // SetFocus can run other windows' handlers that end the edit, so hwnd_ is checked again.
    if (!hwnd_) return;
    SendMessageW(hwnd_, EM_SETSEL, 0, -1);
    SendMessageW(hwnd_, EM_SCROLLCARET, 0, 0);
}

void InPlaceEditWindow::Hide()
{
    // editing_ is cleared first so that the WM_KILLFOCUS caused by hiding does not commit.
    editing_ = false;
    if (!hwnd_) return;
    const bool hadFocus = GetFocus() == hwnd_;
    ShowWindow(hwnd_, SW_HIDE);
    // Focus goes back to the list only when the edit held it.
    if (hadFocus && IsWindow(list_)) SetFocus(list_);
}

std::u16string InPlaceEditWindow::Text() const
{
    if (!hwnd_) return {};
    // The buffer has room for the terminator that GetWindowTextW writes, and a failure counts as
    // length 0.
    std::u16string text(static_cast<std::size_t>(std::max(GetWindowTextLengthW(hwnd_), 0)) + 1, u'\0');
    text.resize(static_cast<std::size_t>(
        std::max(GetWindowTextW(hwnd_, text.data(), static_cast<int>(text.size())), 0)));
    if (text.size() > static_cast<std::size_t>(maxLength_)) text.resize(static_cast<std::size_t>(maxLength_));
    return text;
}

LRESULT CALLBACK InPlaceEditWindow::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto it = g_edits.find(hwnd);
    if (it == g_edits.end()) return DefWindowProcW(hwnd, message, wParam, lParam);
    return it->second->OnMessage(message, wParam, lParam);
}

LRESULT InPlaceEditWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // hwnd_ and base_ are copied because the list's key handling or WM_NCDESTROY can clear the
    // members before the base procedure is called at the end.
    const HWND hwnd = hwnd_;
    const WNDPROC base = base_;
    switch (message) {
    case WM_GETDLGCODE:
        // Asking for all keys keeps a dialog from taking Enter, Escape, Tab and the arrows for its
        // own navigation.
        return DLGC_WANTALLKEYS;
    case WM_KEYDOWN: {
        if (!editing_) break;
        // The list has the first word: it moves between rows.
        if (SendMessageW(list_, kInPlaceKeyMessage, wParam, 0)) return 0;
        // The list's handler may have ended or destroyed the edit, so the window, its map entry
        // and editing_ are all checked again.
        if (!IsWindow(hwnd) || g_edits.count(hwnd) == 0 || !editing_) return 0;
        // With Shift held, keys go to the system edit unchanged, so extending the selection still
        // works.
        if (GetKeyState(VK_SHIFT) < 0) break;
        DWORD start = 0, end = 0;
        SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        const auto length = static_cast<DWORD>(std::max(GetWindowTextLengthW(hwnd), 0));
        switch (wParam) {
        case VK_RETURN:
            CommitEdit();
            return 0;
        case VK_ESCAPE:
            CancelEdit();
            return 0;
        case kVkEnd:
            SendMessageW(hwnd, EM_SETSEL, length, length);
            return 0;
        case kVkHome:
            SendMessageW(hwnd, EM_SETSEL, 0, 0);
            return 0;
        case VK_LEFT: {
            // Left and Right collapse the selection and move from its end: with "abc" fully
            // selected, Left puts the caret at 2 and Right at 3.
            const DWORD at = end > 0 ? end - 1 : 0;
            SendMessageW(hwnd, EM_SETSEL, at, at);
            return 0;
        }
        case VK_RIGHT: {
            const DWORD at = std::min(end + 1, length);
            SendMessageW(hwnd, EM_SETSEL, at, at);
            return 0;
        }
        default:
            break;
        }
        break;
    }
    case WM_CHAR:
        // Enter and Escape have done their work as keys.
        if (wParam == '\r' || wParam == 0x1B) return 0;
        break;
    case WM_KILLFOCUS: {
        // The base procedure runs first, so the edit has finished losing focus before the commit.
        const LRESULT result = CallWindowProcW(base, hwnd, message, wParam, lParam);
        // Leaving the edit ends it; a refused text takes the focus back.
        if (editing_ && !committing_ && !CommitEdit() && IsWindow(hwnd) && g_edits.count(hwnd)) SetFocus(hwnd);
        return result;
    }
    // If others destroy the window, it unhooks itself here; the object is left without a window
    // and a later DestroyEditWindow does nothing.
    case WM_NCDESTROY:
        g_edits.erase(hwnd);
        hwnd_ = nullptr;
        base_ = nullptr;
        editing_ = false;
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base));
        break;
    default:
        break;
    }
    return CallWindowProcW(base, hwnd, message, wParam, lParam);
}

// ---- the list ----------------------------------------------------------------------------

InPlaceListWindow::~InPlaceListWindow() { Detach(); }

bool InPlaceListWindow::Attach(HWND list)
{
    // A list already attached to any object on this thread is refused, and so is an object that is
    // already attached.
    if (!list || hwnd_ || g_lists.count(list) || !IsWindow(list)) return false;
    hwnd_ = list;
    g_lists[list] = this;
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&InPlaceListWindow::Proc)));
    return true;
}

void InPlaceListWindow::Detach()
{
    // After WM_NCDESTROY, Proc has already cleared hwnd_, so Detach does nothing for a destroyed
    // list.
    if (!hwnd_) return;
    if (IsWindow(hwnd_)) SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    g_lists.erase(hwnd_);
    hwnd_ = nullptr;
    previous_ = nullptr;
}

LRESULT InPlaceListWindow::CallPrevious(UINT message, WPARAM wParam, LPARAM lParam)
{
    return CallWindowProcW(previous_, hwnd_, message, wParam, lParam);
}

LRESULT InPlaceListWindow::AskParent(UINT message, WPARAM wParam, LPARAM lParam) const
{
    // Without a list or a parent, the answer is 0.
    const HWND parent = hwnd_ ? GetParent(hwnd_) : nullptr;
    return parent ? SendMessageW(parent, message, wParam, lParam) : 0;
}

int InPlaceListWindow::SelectedRow() const
{
    if (!hwnd_) return -1;
    // Starting from -1 finds the first selected row; -1 comes back when no row is selected.
    return static_cast<int>(SendMessageW(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

int InPlaceListWindow::RowCount() const
{
    return hwnd_ ? static_cast<int>(SendMessageW(hwnd_, LVM_GETITEMCOUNT, 0, 0)) : 0;
}

int InPlaceListWindow::ColumnCount() const
{
    if (!hwnd_) return 0;
    int n = 0;
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    while (SendMessageW(hwnd_, LVM_GETCOLUMNW, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(&column))) ++n;
    return n;
}

void InPlaceListWindow::SelectRow(int row)
{
    if (!hwnd_ || row < 0) return;
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    SendMessageW(hwnd_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

RECT InPlaceListWindow::CellRect(int row, int column) const
{
    RECT rc{};
    if (!hwnd_) return rc;
    if (column > 0) {
        // For LVM_GETSUBITEMRECT the rectangle carries the inputs: top holds the column and left
        // the part to measure.
        rc.top = column;
        rc.left = LVIR_BOUNDS;
        SendMessageW(hwnd_, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rc));
        return rc;
    }
    // Column 0: from the row's left edge to where column 1 starts.
    rc.left = LVIR_BOUNDS;
    SendMessageW(hwnd_, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rc));
    // With a single column, or when the subitem query fails, the whole row's bounds are returned.
    if (ColumnCount() > 1) {
        RECT next{};
        next.top = 1;
        next.left = LVIR_BOUNDS;
        if (SendMessageW(hwnd_, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&next))) {
            rc.right = next.left;
            rc.top = next.top;
            rc.bottom = next.bottom;
        }
    }
    return rc;
}

std::u16string InPlaceListWindow::CellText(int row, int column) const
{
    if (!hwnd_) return {};
    // The list answers with as much as fits; a longer buffer is tried until the text ends
    // before the buffer does.
    std::u16string text(256, u'\0');
    for (;;) {
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = text.data();
        item.cchTextMax = static_cast<int>(text.size());
        const auto n = static_cast<std::size_t>(std::max<LRESULT>(
            SendMessageW(hwnd_, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)), 0));
        // The loop stops when the text and its terminator fit with room to spare, or once the
        // buffer reaches 1,048,576 characters after growing 256, 1024, 4096 and so on.
        if (n + 1 < text.size() || text.size() >= (1u << 20)) {
            // The length is clamped so that a reply larger than the buffer cannot grow the string.
            text.resize(std::min(n, text.size()));
            return text;
        }
        text.assign(text.size() * 4, u'\0');
    }
}

void InPlaceListWindow::SetCellText(int row, int column, std::u16string_view text)
{
    if (!hwnd_) return;
    // The copy gives the list a writable, null-terminated buffer, since pszText is not const.
    std::u16string copy(text);
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = copy.data();
    SendMessageW(hwnd_, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

void InPlaceListWindow::HitTest(POINT pt, int& row, int& column) const
{
    // Both outputs are -1 without a list; otherwise they take whatever the hit test reports.
    row = -1;
    column = -1;
    if (!hwnd_) return;
    LVHITTESTINFO hit{};
    hit.pt = pt;
    SendMessageW(hwnd_, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    row = hit.iItem;
    column = hit.iSubItem;
}

bool InPlaceListWindow::IsColumnResize(const NMHDR* hdr)
{
    // Both character forms are matched because the header may send either one.
    return hdr && (hdr->code == kHeaderBeginTrackA || hdr->code == kHeaderBeginTrackW ||
                   hdr->code == kHeaderDividerDblClickA || hdr->code == kHeaderDividerDblClickW);
}

LRESULT CALLBACK InPlaceListWindow::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto it = g_lists.find(hwnd);
    if (it == g_lists.end()) return DefWindowProcW(hwnd, message, wParam, lParam);
    InPlaceListWindow* self = it->second;
    // On final destruction the object is told first and then unhooked, and the message still
    // reaches the previous procedure so that it can clean up.
    if (message == WM_NCDESTROY) {
        self->OnDestroyed();
        const WNDPROC previous = self->previous_;
        g_lists.erase(hwnd);
        self->hwnd_ = nullptr;
        self->previous_ = nullptr;
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        return CallWindowProcW(previous, hwnd, message, wParam, lParam);
    }
    return self->OnMessage(message, wParam, lParam);
}

}  // namespace qel
