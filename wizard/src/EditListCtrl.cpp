/*
 * Cells of a report list view are edited in place: the list owns a hidden edit and links it back
 * through owner_, so an edit that ends calls the list's Commit. BeginEdit lays the edit over a
 * cell of the selected row. Commit reads the text, sends LVN_ENDLABELEDITW to the list and asks
 * the parent page with WM_INPLACE_DONE, then either stores the text or reopens the edit. OnMessage
 * feeds keys, clicks, scrolling, column resizes and destruction into these steps. CreateEdit must
 * follow attaching the list, as BeginEdit needs the edit window to exist.
 */
#include "EditListCtrl.h"

#include <algorithm>

namespace {

// F2 on the list starts an edit (see OnListKey).
constexpr UINT kVkF2 = 0x71;
constexpr int kEditMargin = 3;
constexpr int kColumnPadding = 15;
// EM_SETMARGINS: which margins to set.
constexpr WPARAM kLeftMargin = 0x1;
constexpr WPARAM kRightMargin = 0x2;

// The width of a text in the list's font, in pixels.
int TextWidth(HWND list, const std::u16string& text)
{
    // Without a device context the width is 0; the list's font, when it has one, is selected so
    // the measure matches the list's text, and the old object is restored before release.
    const HDC dc = GetDC(list);
    if (!dc) return 0;
    const auto font = reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0));
    const HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    if (old) SelectObject(dc, old);
    ReleaseDC(list, dc);
    return size.cx;
}

// At most limit UTF-16 units of the text, a character of two units kept whole or left out.
std::u16string FitToLimit(std::u16string text, int limit)
{
    const auto n = static_cast<std::size_t>(std::max(limit, 0));
    if (text.size() <= n) return text;
    std::size_t cut = n;
    // A high surrogate as the last kept unit is dropped with its pair: limit 3 on "ab" plus a
    // two-unit character cuts to 2 and gives "ab". A negative limit acts as 0.
    if (cut > 0 && text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) --cut;
    text.resize(cut);
    return text;
}

}  // namespace

// ---- the edit ----------------------------------------------------------------------------

bool CInPlaceEdit::CommitEdit() { return owner_ && owner_->Commit(); }

// Hides without touching the cell, so the text typed so far is dropped.
void CInPlaceEdit::CancelEdit()
{
    if (!Exists()) return;
    Hide();
}

// ---- the list ----------------------------------------------------------------------------

CEditListCtrl::CEditListCtrl(int maxLen) : edit_(maxLen) { edit_.owner_ = this; }

// The edit, a child of the list, is destroyed before the list window is let go.
CEditListCtrl::~CEditListCtrl()
{
    edit_.DestroyEditWindow();
    Detach();
}

bool CEditListCtrl::CreateEdit()
{
    const HWND list = GetHwnd();
    if (!list) return false;
    // The edit is a child of the list and has no WS_VISIBLE, so it stays hidden until an edit
    // begins; ES_WANTRETURN lets Enter reach it.
    if (!edit_.CreateEditWindow(list, WS_CHILD | WS_CLIPSIBLINGS | WS_BORDER | ES_AUTOHSCROLL | ES_WANTRETURN,
                              edit_.MaxLen()))
        return false;
    const HWND edit = edit_.GetHwnd();
    // The list's font and 3-pixel side margins make the edit's text line up with the cell's.
    SendMessageW(edit, WM_SETFONT, static_cast<WPARAM>(SendMessageW(list, WM_GETFONT, 0, 0)), FALSE);
    SendMessageW(edit, EM_SETMARGINS, kLeftMargin | kRightMargin, MAKELONG(kEditMargin, kEditMargin));
    return true;
}

int CEditListCtrl::InsertColumn(int index, const char16_t* text, int width, int format, bool editable)
{
    const HWND list = GetHwnd();
    if (!list || index < 0) return -1;
    std::u16string caption = text ? text : u"";
    // Width -1 takes the caption's pixel width plus kColumnPadding.
    if (width == -1) {
        width = TextWidth(list, caption) + kColumnPadding;
    }
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = format;
    column.cx = width;
    column.pszText = caption.data();
    column.iSubItem = index;
    const int at =
        static_cast<int>(SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column)));
    if (at < 0) return -1;
    // The flags follow column positions; a position past their end appends, so list position 5
    // with 2 flags gives a flag at index 2.
    const auto pos = static_cast<std::size_t>(std::min<std::size_t>(static_cast<std::size_t>(at), columnEditable_.size()));
    columnEditable_.insert(columnEditable_.begin() + static_cast<std::ptrdiff_t>(pos), editable);
    return at;
}

bool CEditListCtrl::BeginEdit()
{
    if (!GetHwnd() || !edit_.Exists() || edit_.IsEditing()) return false;
    int column = -1;
    // A set editColumn_ forces that column, editable flag or not, and moves the current column to
    // it; otherwise only a current column flagged editable is used.
    if (editColumn_ != -1) {
        column = editColumn_;
        currentColumn_ = editColumn_;
    } else if (currentColumn_ >= 0 && static_cast<std::size_t>(currentColumn_) < columnEditable_.size() &&
               columnEditable_[static_cast<std::size_t>(currentColumn_)]) {
        column = currentColumn_;
    }
    // With ColumnCount reporting 0, column 0 is still allowed.
    if (column < 0 || column >= std::max(ColumnCount(), 1)) return false;
    const int row = SelectedRow();
    if (row < 0) return false;

    RECT rc = CellRect(row, column);
    rc.left += 1;
    rc.bottom -= 1;
    // original_ keeps the full text while buffer_ and shown_ hold only what fits: a 100-unit cell
    // under a limit of 63 shows 63 units, and Commit restores all 100 when they come back
    // untouched.
    original_ = CellText(row, column);
    edit_.buffer_ = FitToLimit(original_, edit_.MaxLength());
    shown_ = edit_.buffer_;
    editRow_ = row;
    editCol_ = column;
    edit_.Show(rc, edit_.buffer_);
    return true;
}

bool CEditListCtrl::Commit()
{
    // Not editing, or a nested call while the page is being asked, returns true without doing
    // anything.
    if (!edit_.IsEditing() || edit_.committing_) return !edit_.IsEditing();
    edit_.committing_ = true;
    edit_.buffer_ = edit_.Text();
    // Untouched, a cell longer than the edit takes keeps its whole text.
    if (edit_.buffer_ == shown_) edit_.buffer_ = original_;
    // Cleared before the notices, so handlers asking IsEditing already see the edit as ended.
    edit_.SetEditing(false);

    // The edit tells its list that it ended, as an edit over a label does.
    NMLVDISPINFOW info{};
    info.hdr.hwndFrom = edit_.GetHwnd();
    info.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(edit_.GetHwnd()));
    info.hdr.code = LVN_ENDLABELEDITW;
    info.item.iItem = editRow_;
    info.item.iSubItem = editCol_;
    info.item.pszText = edit_.buffer_.data();
    // Goes to the list itself; OnMessage swallows notices from the edit's window.
    SendMessageW(GetHwnd(), WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));

    const std::u16string text = edit_.buffer_;
    // Column in the high 16 bits, row in the low: row 5, column 1 gives 0x00010005.
    const LRESULT refused =
        AskParent(WM_INPLACE_DONE, static_cast<WPARAM>((static_cast<unsigned>(editCol_) << 16) |
                                                       (static_cast<unsigned>(editRow_) & 0xFFFFu)),
                  reinterpret_cast<LPARAM>(text.c_str()));
    edit_.committing_ = false;
    // The page may have destroyed the list or the edit while answering; then nothing more is
    // touched.
    if (!GetHwnd() || !edit_.Exists()) return refused == 0;
    if (refused) {
        // The page keeps the edit open on its cell, the text selected to be corrected.
        edit_.SetEditing(true);
        Refocus();
        return false;
    }
    // An edit that changed nothing leaves the cell as it was, unit for unit.
    if (CellText(editRow_, editCol_) != text) SetCellText(editRow_, editCol_, text);
    edit_.Hide();
    return true;
}

void CEditListCtrl::Refocus()
{
    SelectRow(editRow_);
    edit_.SelectAllAndFocus();
}

LRESULT CEditListCtrl::OnEditKey(UINT vk)
{
    // Any other key answers 0, so the edit handles it itself.
    if (vk != VK_UP && vk != VK_DOWN) return 0;
    const int row = editRow_;
    // A refused text keeps the edit open and the key is used up.
    if (!Commit()) return 1;
    const int count = RowCount();
    if (vk == VK_UP) {
        if (row > 0) {
            SelectRow(row - 1);
        } else if (!AskParent(WM_INPLACE_NAVIGATE, 0, kNavigateUp)) {
            SelectRow(0);
        }
    } else {
        // On the last row the page is asked with the row; if it does not answer, the same row is
        // selected again.
        if (row >= count - 1) {
            if (!AskParent(WM_INPLACE_NAVIGATE, static_cast<WPARAM>(row), kNavigateDown)) SelectRow(row);
        } else {
            SelectRow(row + 1);
        }
    }
    if (!GetHwnd()) return 1;
    const int selected = SelectedRow();
    if (selected >= 0) {
        SendMessageW(GetHwnd(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(selected), FALSE);
        // The edit reopens in the same column, as currentColumn_ is unchanged.
        BeginEdit();
    }
    return 1;
}

LRESULT CEditListCtrl::OnListKey(UINT vk, LPARAM lParam)
{
    const int row = SelectedRow();
    LRESULT answer = 0;
    switch (vk) {
    case VK_LEFT:
        // Left and right keep the current column within 0 to the last column and always tell the
        // page.
        currentColumn_ = std::max(currentColumn_ - 1, 0);
        answer = AskParent(WM_INPLACE_NAVIGATE, 0, kNavigateLeft);
        break;
    case VK_RIGHT:
        currentColumn_ = std::min(currentColumn_ + 1, std::max(ColumnCount() - 1, 0));
        answer = AskParent(WM_INPLACE_NAVIGATE, 0, kNavigateRight);
        break;
    case VK_UP:
        // Up asks the page only on the first row or with no selection, down only on the last row
        // or with no selection.
        if (row <= 0) answer = AskParent(WM_INPLACE_NAVIGATE, static_cast<WPARAM>(row), kNavigateUp);
        break;
    case VK_DOWN:
        if (row < 0 || row == RowCount() - 1)
            answer = AskParent(WM_INPLACE_NAVIGATE, static_cast<WPARAM>(row), kNavigateDown);
        break;
    case kVkF2:
        BeginEdit();
        break;
    default:
        break;
    }
    // An answer of 1 means the page moved the selection, so the list's default handling is
    // skipped.
    if (answer == 1) return 0;
    return CallPrevious(WM_KEYDOWN, vk, lParam);
}

LRESULT CEditListCtrl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INPLACE_KEY:
        return OnEditKey(static_cast<UINT>(wParam));
    case WM_KEYDOWN:
        // While editing, key presses go straight to the list's previous handler.
        if (!edit_.IsEditing()) return OnListKey(static_cast<UINT>(wParam), lParam);
        break;
    case WM_LBUTTONDOWN: {
        // A click while editing commits first; when the text is refused, the edit keeps focus and
        // the click is dropped.
        if (edit_.Exists() && edit_.IsEditing() && !Commit()) {
            Refocus();
            return 0;
        }
        int row = -1, column = -1;
        HitTest(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, row, column);
        // Only a click on the selected row opens an edit; other clicks pass on and select
        // normally.
        if (row >= 0 && column >= 0 && row == SelectedRow()) {
            currentColumn_ = column;
            if (BeginEdit()) return 0;
        }
        break;
    }
    case WM_HSCROLL:
        if (edit_.IsEditing() && !Commit()) {
            Refocus();
            return 0;
        }
        break;
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        // The edit's own end notice is the list's alone.
        if (hdr && hdr->hwndFrom && hdr->hwndFrom == edit_.GetHwnd()) return 0;
        // A column starting to change its width ends the edit: the edit would no longer
        // cover its cell.
        if (IsColumnResize(hdr) && edit_.IsEditing()) Commit();
        break;
    }
    case WM_DESTROY:
        // An open edit is dropped unstored before the list goes away.
        Cancel();
        edit_.DestroyEditWindow();
        break;
    default:
        break;
    }
    return CallPrevious(message, wParam, lParam);
}
