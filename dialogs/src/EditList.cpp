/*
 * Implements in-place cell editing for a subclassed report list view. CEditListCtrl::OnMessage
 * intercepts keys, clicks and notifications; BeginEdit picks a cell of the selected row, tells the
 * parent with LVN_BEGINLABELEDITA and lays the CInPlaceEdit over that cell. When the edit ends,
 * CInPlaceEdit::EndEdit sends LVN_ENDLABELEDITA back to the list. The list's OnEndEdit then asks
 * the parent with WM_INPLACE_END and stores the text unless the parent refuses it. Up and down
 * keys reported with WM_INPLACE_KEY carry the edit to the next row, and moves past an edge are
 * offered to the parent as WM_LIST_EDGE.
 */
#include "EditList.h"

#include <algorithm>

#include "win/text.h"

namespace {

// The F2 virtual-key code, which OnListKey turns into an edit when editOnF2_ is set.
constexpr UINT kVkF2 = 0x71;

}  // namespace

// ---- the in-place edit -------------------------------------------------------------------

CInPlaceEdit::~CInPlaceEdit() { Destroy(); }

bool CInPlaceEdit::Create(HWND list, int maxLength)
{
    return CreateEditWindow(list, WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, maxLength);
}

void CInPlaceEdit::Begin(const RECT& rc, const std::string& text, int row, int column)
{
    // With no edit window (Create failed or never ran), nothing is shown and row_ and column_ keep
    // their previous values.
    if (!Exists()) return;
    row_ = row;
    column_ = column;
    // Text longer than the edit's limit is cut before it is shown; with the default limit of 63, a
    // 70-character cell shows its first 63.
    Show(rc, win::AnsiToWide(text.substr(0, static_cast<std::size_t>(MaxLength()))));
}

std::string CInPlaceEdit::GetText() const { return win::WideToAnsi(Text()); }

bool CInPlaceEdit::EndEdit()
{
    // With no edit running this returns true. A call made while the notification below is still
    // being handled returns false instead of sending a second one.
    if (!IsEditing() || committing_) return !IsEditing();
    committing_ = true;
    const std::string text = GetText();
    NMINPLACEEDIT nm{};
    nm.hdr.hwndFrom = GetHwnd();
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(GetHwnd()));
    nm.hdr.code = LVN_ENDLABELEDITA;
    nm.iItem = row_;
    nm.iSubItem = column_;
    // pszText points into the local string, so it is valid only for the duration of SendMessageW.
    nm.pszText = text.c_str();
    // The list answers 1 when its parent refused the text (OnEndEdit), and the edit then stays
    // open.
    const LRESULT refused = SendMessageW(List(), WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
    committing_ = false;
    if (refused) return false;
    // Only an accepted text hides the edit.
    Cancel();
    return true;
}

void CInPlaceEdit::Cancel()
{
    if (!IsEditing()) return;
    Hide();
}

// ---- the list ----------------------------------------------------------------------------

CEditListCtrl::~CEditListCtrl() { UnsubclassWindow(); }

bool CEditListCtrl::SubclassWindow(HWND list)
{
    if (!Attach(list)) return false;
    if (!edit_.Create(list, maxLength_)) {
        // If the edit cannot be made, the list is released again so the object is not left half
        // attached.
        UnsubclassWindow();
        return false;
    }
    return true;
}

void CEditListCtrl::UnsubclassWindow()
{
    edit_.Destroy();
    Detach();
}

void CEditListCtrl::SetColumnEditable(int column, bool editable)
{
    if (column < 0) return;
    // The flags grow on demand; a column never set is read as not editable by BeginEdit.
    if (editable_.size() <= static_cast<std::size_t>(column)) editable_.resize(static_cast<std::size_t>(column) + 1);
    editable_[static_cast<std::size_t>(column)] = editable;
}

bool CEditListCtrl::BeginEdit()
{
    const HWND hwnd = GetHwnd();
    if (!hwnd) return false;
    const int row = SelectedRow();
    if (row < 0) return false;
    // The fixed column wins. Otherwise the current column is used only if it is flagged editable:
    // with fixed -1, current 2 and flags {false, true}, column stays -1 and no edit begins.
    int column = fixedColumn_;
    if (column < 0 && currentColumn_ >= 0 && static_cast<std::size_t>(currentColumn_) < editable_.size() &&
        editable_[static_cast<std::size_t>(currentColumn_)])
        column = currentColumn_;
    // The max with 1 lets column 0 through when the list reports no columns.
    if (column < 0 || column >= std::max(ColumnCount(), 1)) return false;

    NMINPLACEEDIT nm{};
    nm.hdr.hwndFrom = hwnd;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
    nm.hdr.code = LVN_BEGINLABELEDITA;
    nm.iItem = row;
    nm.iSubItem = column;
    AskParent(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
    // The parent's answer is ignored, but it may destroy the list while handling the notice, so
    // the window is checked again.
    if (!GetHwnd()) return false;

    RECT rc = CellRect(row, column);
    rc.bottom -= 1;
    OffsetRect(&rc, 1, 0);
    edit_.Begin(rc, win::WideToAnsi(CellText(row, column)), row, column);
    return true;
}

bool CEditListCtrl::EndEdit() { return edit_.EndEdit(); }

LRESULT CEditListCtrl::OnEndEdit(const NMINPLACEEDIT& nm)
{
    // A null text is treated as empty, so the parent is still asked about it.
    const char* text = nm.pszText ? nm.pszText : "";
    if (AskParent(WM_INPLACE_END, MAKEWPARAM(nm.iItem, nm.iSubItem), reinterpret_cast<LPARAM>(text))) {
        // Refused: the row stays selected and the edit goes on with its text selected.
        SelectRow(nm.iItem);
        edit_.SelectAllAndFocus();
        return 1;
    }
    // The cell changes only after the parent has accepted the text.
    SetCellText(nm.iItem, nm.iSubItem, win::AnsiToWide(text));
    return 0;
}

LRESULT CEditListCtrl::OnEditKey(UINT vk)
{
    if (vk != VK_UP && vk != VK_DOWN) return 0;
    // The row being edited, taken before the edit ends.
    const int row = edit_.Row();
    // A refused text keeps the edit on its row; the key is consumed either way.
    if (!EndEdit()) return 1;
    int target = vk == VK_UP ? row - 1 : row + 1;
    if (target < 0 || target >= RowCount()) {
        // Past the first or last row the parent is asked first. If it does not take the move, the
        // edit reopens on the same row: with 5 rows, Down on row 4 gives target 5, and a zero
        // answer makes it 4.
        if (AskParent(WM_LIST_EDGE, static_cast<WPARAM>(row), vk == VK_UP ? LE_UP : LE_DOWN)) return 1;
        target = row;
    }
    // The parent may have destroyed the list or removed rows while answering.
    if (!GetHwnd() || target < 0 || target >= RowCount()) return 1;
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
        // The current column is clamped to the existing columns: with 3 columns and current 2,
        // Right keeps 2. The parent is told even when nothing changed, and the key never reaches
        // the list view.
        currentColumn_ = vk == VK_LEFT ? std::max(currentColumn_ - 1, 0) : std::min(currentColumn_ + 1, last);
        InvalidateRect(GetHwnd(), nullptr, FALSE);
        return AskParent(WM_LIST_EDGE, static_cast<WPARAM>(row), vk == VK_LEFT ? LE_LEFT : LE_RIGHT);
    }
    case VK_UP:
    case VK_DOWN: {
        // With no selected row, Up and Down both count as an edge. A zero answer lets the list
        // view move the selection itself.
        const bool atEdge = row < 0 || (vk == VK_UP ? row == 0 : row == RowCount() - 1);
        if (atEdge) {
            if (const LRESULT answer = AskParent(WM_LIST_EDGE, static_cast<WPARAM>(row), vk == VK_UP ? LE_UP : LE_DOWN))
                return answer;
        }
        break;
    }
    case kVkF2:
        // F2 is swallowed only when an edit actually begins; otherwise the list view gets it.
        if (editOnF2_ && BeginEdit()) return 0;
        break;
    default:
        break;
    }
    return CallPrevious(WM_KEYDOWN, vk, lParam);
}

LRESULT CEditListCtrl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        // Only the end-edit notice from this list's own edit is handled; other notifications go on
        // to the previous procedure.
        if (hdr && hdr->hwndFrom == edit_.GetHwnd() && hdr->code == LVN_ENDLABELEDITA)
            return OnEndEdit(*reinterpret_cast<const NMINPLACEEDIT*>(lParam));
        // Resizing a column ends any edit, and a refusal is ignored here.
        if (IsColumnResize(hdr)) EndEdit();
        break;
    }
    case WM_INPLACE_KEY:
        return OnEditKey(static_cast<UINT>(wParam));
    case WM_KEYDOWN:
        // While an edit runs, key-downs reaching the list are not treated as list keys.
        if (!edit_.IsEditing()) return OnListKey(static_cast<UINT>(wParam), lParam);
        break;
    case WM_LBUTTONDOWN: {
        // A click ends an edit first; a refused text keeps the edit and takes the click.
        if (edit_.IsEditing() && !EndEdit()) return 0;
        if (editOnClick_) {
            int row = -1, column = -1;
            HitTest(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, row, column);
            // Only a click on the row that is already selected starts an edit, in the clicked
            // column. A click on another row goes on to the list view.
            if (row >= 0 && row == SelectedRow()) {
                currentColumn_ = column;
                if (BeginEdit()) return 0;
            }
        }
        break;
    }
    case WM_HSCROLL:
        // Scrolling ends the edit; a refused text is ignored here.
        EndEdit();
        break;
    case WM_DESTROY:
        // The edit is destroyed before the list itself handles WM_DESTROY.
        edit_.Destroy();
        break;
    default:
        break;
    }
    return CallPrevious(message, wParam, lParam);
}
