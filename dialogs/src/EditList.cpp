#include "EditList.h"

#include <algorithm>
#include <map>

#include "win/text.h"

namespace {

constexpr char16_t kEditClass[] = u"EditInPlace";
// The header's notifications that move or size columns, in both character forms.
constexpr UINT kHeaderBeginTrackA = 0u - 306u;
constexpr UINT kHeaderBeginTrackW = 0u - 326u;
constexpr UINT kHeaderDividerDblClickA = 0u - 305u;
constexpr UINT kHeaderDividerDblClickW = 0u - 325u;
constexpr UINT kVkHome = 0x24;
constexpr UINT kVkEnd = 0x23;
constexpr UINT kVkF2 = 0x71;

thread_local std::map<HWND, CInPlaceEdit*> g_edits;
thread_local std::map<HWND, CEditListCtrl*> g_lists;
// The edit class's own procedure, which the in-place edit builds on.
WNDPROC g_editBase = nullptr;

bool RegisterEditClass()
{
    WNDCLASSW wc{};
    if (GetClassInfoW(nullptr, kEditClass, &wc)) return true;
    if (!GetClassInfoW(nullptr, WC_EDITW, &wc)) return false;
    g_editBase = wc.lpfnWndProc;
    wc.lpszClassName = kEditClass;
    wc.hInstance = nullptr;
    wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        const auto it = g_edits.find(hwnd);
        if (it != g_edits.end()) return it->second->OnMessageEntry(message, wParam, lParam);
        return CallWindowProcW(g_editBase, hwnd, message, wParam, lParam);
    };
    return RegisterClassW(&wc) != 0;
}

std::u16string WindowText(HWND hwnd)
{
    std::u16string text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, u'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

}  // namespace

// ---- the in-place edit -------------------------------------------------------------------

CInPlaceEdit::~CInPlaceEdit() { Destroy(); }

bool CInPlaceEdit::Create(HWND list, int maxLength)
{
    if (hwnd_ || !list || !RegisterEditClass()) return false;
    hwnd_ = CreateWindowExW(0, kEditClass, u"", WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, 0, 0, 0, 0, list,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(1)), nullptr, nullptr);
    if (!hwnd_) return false;
    g_edits[hwnd_] = this;
    list_ = list;
    maxLength_ = std::max(maxLength, 1);
    SendMessageW(hwnd_, EM_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
    return true;
}

void CInPlaceEdit::Destroy()
{
    if (!hwnd_) return;
    const HWND hwnd = hwnd_;
    editing_ = false;
    g_edits.erase(hwnd);
    hwnd_ = nullptr;
    if (IsWindow(hwnd)) {
        ShowWindow(hwnd, SW_HIDE);
        DestroyWindow(hwnd);
    }
}

void CInPlaceEdit::Begin(const RECT& rc, const std::string& text, int row, int column)
{
    if (!hwnd_) return;
    row_ = row;
    column_ = column;
    MoveWindow(hwnd_, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
    const std::u16string wide = win::AnsiToWide(text.substr(0, static_cast<std::size_t>(maxLength_)));
    SetWindowTextW(hwnd_, wide.c_str());
    SendMessageW(hwnd_, EM_SETSEL, 0, -1);
    ShowWindow(hwnd_, SW_SHOW);
    editing_ = true;
    SetFocus(hwnd_);
}

std::string CInPlaceEdit::GetText() const
{
    if (!hwnd_) return {};
    std::u16string text = WindowText(hwnd_);
    if (text.size() > static_cast<std::size_t>(maxLength_)) text.resize(static_cast<std::size_t>(maxLength_));
    return win::WideToAnsi(text);
}

bool CInPlaceEdit::EndEdit()
{
    if (!editing_ || ending_) return !editing_;
    ending_ = true;
    const std::string text = GetText();
    NMINPLACEEDIT nm{};
    nm.hdr.hwndFrom = hwnd_;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd_));
    nm.hdr.code = LVN_ENDLABELEDITA;
    nm.iItem = row_;
    nm.iSubItem = column_;
    nm.pszText = text.c_str();
    const LRESULT refused = SendMessageW(list_, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
    ending_ = false;
    if (refused) return false;
    Cancel();
    return true;
}

void CInPlaceEdit::Cancel()
{
    if (!editing_) return;
    editing_ = false;
    const bool hadFocus = GetFocus() == hwnd_;
    ShowWindow(hwnd_, SW_HIDE);
    if (hadFocus && IsWindow(list_)) SetFocus(list_);
}

LRESULT CInPlaceEdit::OnMessageEntry(UINT message, WPARAM wParam, LPARAM lParam)
{
    return OnMessage(message, wParam, lParam);
}

LRESULT CInPlaceEdit::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    const HWND hwnd = hwnd_;
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS;
    case WM_KEYDOWN: {
        if (!editing_) break;
        // The list has the first word: it moves between rows.
        if (SendMessageW(list_, WM_INPLACE_KEY, wParam, 0)) return 0;
        if (!IsWindow(hwnd) || !editing_) return 0;
        if (GetKeyState(VK_SHIFT) < 0) break;
        DWORD start = 0, end = 0;
        SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        const auto length = static_cast<DWORD>(GetWindowTextLengthW(hwnd));
        switch (wParam) {
        case VK_RETURN:
            EndEdit();
            return 0;
        case VK_ESCAPE:
            Cancel();
            return 0;
        case kVkEnd:
            SendMessageW(hwnd, EM_SETSEL, length, length);
            return 0;
        case kVkHome:
            SendMessageW(hwnd, EM_SETSEL, 0, 0);
            return 0;
        case VK_LEFT: {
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
        const LRESULT result = CallWindowProcW(g_editBase, hwnd, message, wParam, lParam);
        // Leaving the edit ends it; a refused text takes the focus back.
        if (editing_ && !ending_ && !EndEdit() && IsWindow(hwnd)) SetFocus(hwnd);
        return result;
    }
    case WM_NCDESTROY:
        g_edits.erase(hwnd);
        hwnd_ = nullptr;
        editing_ = false;
        break;
    default:
        break;
    }
    return CallWindowProcW(g_editBase, hwnd, message, wParam, lParam);
}

// ---- the list ----------------------------------------------------------------------------

CEditListCtrl::~CEditListCtrl() { UnsubclassWindow(); }

bool CEditListCtrl::SubclassWindow(HWND list)
{
    if (!list || hwnd_ || g_lists.count(list)) return false;
    hwnd_ = list;
    g_lists[list] = this;
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CEditListCtrl::Proc)));
    if (!edit_.Create(list, maxLength_)) {
        UnsubclassWindow();
        return false;
    }
    return true;
}

void CEditListCtrl::UnsubclassWindow()
{
    if (!hwnd_) return;
    edit_.Destroy();
    if (IsWindow(hwnd_)) SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    g_lists.erase(hwnd_);
    hwnd_ = nullptr;
    previous_ = nullptr;
}

void CEditListCtrl::SetColumnEditable(int column, bool editable)
{
    if (column < 0) return;
    if (editable_.size() <= static_cast<std::size_t>(column)) editable_.resize(static_cast<std::size_t>(column) + 1);
    editable_[static_cast<std::size_t>(column)] = editable;
}

LRESULT CEditListCtrl::CallPrevious(UINT message, WPARAM wParam, LPARAM lParam)
{
    return CallWindowProcW(previous_, hwnd_, message, wParam, lParam);
}

LRESULT CEditListCtrl::AskParent(UINT message, WPARAM wParam, LPARAM lParam) const
{
    const HWND parent = GetParent(hwnd_);
    return parent ? SendMessageW(parent, message, wParam, lParam) : 0;
}

int CEditListCtrl::SelectedRow() const
{
    return static_cast<int>(SendMessageW(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

int CEditListCtrl::RowCount() const { return static_cast<int>(SendMessageW(hwnd_, LVM_GETITEMCOUNT, 0, 0)); }

int CEditListCtrl::ColumnCount() const
{
    int n = 0;
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    while (SendMessageW(hwnd_, LVM_GETCOLUMNW, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(&column))) ++n;
    return n;
}

void CEditListCtrl::SelectRow(int row)
{
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    SendMessageW(hwnd_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

RECT CEditListCtrl::CellRect(int row, int column) const
{
    RECT rc{};
    if (column > 0) {
        rc.top = column;
        rc.left = LVIR_BOUNDS;
        SendMessageW(hwnd_, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rc));
        return rc;
    }
    // Column 0: from the row's left edge to where column 1 starts.
    rc.left = LVIR_BOUNDS;
    SendMessageW(hwnd_, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rc));
    if (ColumnCount() > 1) {
        RECT next{};
        next.top = 1;
        next.left = LVIR_BOUNDS;
        if (SendMessageW(hwnd_, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&next)))
            rc.right = next.left;
    }
    return rc;
}

bool CEditListCtrl::BeginEdit()
{
    if (!hwnd_) return false;
    const int row = SelectedRow();
    if (row < 0) return false;
    int column = fixedColumn_;
    if (column < 0 && currentColumn_ >= 0 && static_cast<std::size_t>(currentColumn_) < editable_.size() &&
        editable_[static_cast<std::size_t>(currentColumn_)])
        column = currentColumn_;
    if (column < 0 || column >= std::max(ColumnCount(), 1)) return false;

    NMINPLACEEDIT nm{};
    nm.hdr.hwndFrom = hwnd_;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd_));
    nm.hdr.code = LVN_BEGINLABELEDITA;
    nm.iItem = row;
    nm.iSubItem = column;
    AskParent(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
    if (!hwnd_) return false;

    RECT rc = CellRect(row, column);
    rc.bottom -= 1;
    OffsetRect(&rc, 1, 0);
    char16_t text[1024] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = static_cast<int>(std::size(text));
    SendMessageW(hwnd_, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    edit_.Begin(rc, win::WideToAnsi(text), row, column);
    return true;
}

bool CEditListCtrl::EndEdit() { return edit_.EndEdit(); }

LRESULT CEditListCtrl::OnEndEdit(const NMINPLACEEDIT& nm)
{
    const char* text = nm.pszText ? nm.pszText : "";
    if (AskParent(WM_INPLACE_END, MAKEWPARAM(nm.iItem, nm.iSubItem), reinterpret_cast<LPARAM>(text))) {
        // Refused: the row stays selected and the edit goes on with its text selected.
        SelectRow(nm.iItem);
        SendMessageW(edit_.GetHwnd(), EM_SETSEL, 0, -1);
        if (GetFocus() != edit_.GetHwnd()) SetFocus(edit_.GetHwnd());
        return 1;
    }
    std::u16string wide = win::AnsiToWide(text);
    LVITEMW item{};
    item.iSubItem = nm.iSubItem;
    item.pszText = wide.data();
    SendMessageW(hwnd_, LVM_SETITEMTEXTW, static_cast<WPARAM>(nm.iItem), reinterpret_cast<LPARAM>(&item));
    return 0;
}

LRESULT CEditListCtrl::OnEditKey(UINT vk)
{
    if (vk != VK_UP && vk != VK_DOWN) return 0;
    const int row = edit_.Row();
    if (!EndEdit()) return 1;
    int target = vk == VK_UP ? row - 1 : row + 1;
    if (target < 0 || target >= RowCount()) {
        if (AskParent(WM_LIST_EDGE, static_cast<WPARAM>(row), vk == VK_UP ? LE_UP : LE_DOWN)) return 1;
        target = row;
    }
    if (!hwnd_ || target < 0 || target >= RowCount()) return 1;
    SelectRow(target);
    BeginEdit();
    return 1;
}

LRESULT CEditListCtrl::OnListKey(UINT vk, LPARAM lParam)
{
    const int row = SelectedRow();
    switch (vk) {
    case VK_LEFT:
    case VK_RIGHT: {
        const int last = std::max(ColumnCount() - 1, 0);
        currentColumn_ = vk == VK_LEFT ? std::max(currentColumn_ - 1, 0) : std::min(currentColumn_ + 1, last);
        InvalidateRect(hwnd_, nullptr, FALSE);
        return AskParent(WM_LIST_EDGE, static_cast<WPARAM>(row), vk == VK_LEFT ? LE_LEFT : LE_RIGHT);
    }
    case VK_UP:
    case VK_DOWN: {
        const bool atEdge = row < 0 || (vk == VK_UP ? row == 0 : row == RowCount() - 1);
        if (atEdge) {
            if (const LRESULT answer = AskParent(WM_LIST_EDGE, static_cast<WPARAM>(row), vk == VK_UP ? LE_UP : LE_DOWN))
                return answer;
        }
        break;
    }
    case kVkF2:
        if (editOnF2_ && BeginEdit()) return 0;
        break;
    default:
        break;
    }
    return CallPrevious(WM_KEYDOWN, vk, lParam);
}

LRESULT CALLBACK CEditListCtrl::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto it = g_lists.find(hwnd);
    if (it == g_lists.end()) return DefWindowProcW(hwnd, message, wParam, lParam);
    return it->second->OnMessage(message, wParam, lParam);
}

LRESULT CEditListCtrl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr && hdr->hwndFrom == edit_.GetHwnd() && hdr->code == LVN_ENDLABELEDITA)
            return OnEndEdit(*reinterpret_cast<const NMINPLACEEDIT*>(lParam));
        if (hdr && (hdr->code == kHeaderBeginTrackA || hdr->code == kHeaderBeginTrackW ||
                    hdr->code == kHeaderDividerDblClickA || hdr->code == kHeaderDividerDblClickW))
            EndEdit();
        break;
    }
    case WM_INPLACE_KEY:
        return OnEditKey(static_cast<UINT>(wParam));
    case WM_KEYDOWN:
        if (!edit_.IsEditing()) return OnListKey(static_cast<UINT>(wParam), lParam);
        break;
    case WM_LBUTTONDOWN: {
        // A click ends an edit first; a refused text keeps the edit and takes the click.
        if (edit_.IsEditing() && !EndEdit()) return 0;
        if (editOnClick_) {
            LVHITTESTINFO hit{};
            hit.pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            SendMessageW(hwnd_, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
            if (hit.iItem >= 0 && hit.iItem == SelectedRow()) {
                currentColumn_ = hit.iSubItem;
                if (BeginEdit()) return 0;
            }
        }
        break;
    }
    case WM_HSCROLL:
        EndEdit();
        break;
    case WM_DESTROY:
        edit_.Destroy();
        break;
    case WM_NCDESTROY: {
        const WNDPROC previous = previous_;
        const HWND hwnd = hwnd_;
        g_lists.erase(hwnd);
        hwnd_ = nullptr;
        previous_ = nullptr;
        return CallWindowProcW(previous, hwnd, message, wParam, lParam);
    }
    default:
        break;
    }
    return CallPrevious(message, wParam, lParam);
}
