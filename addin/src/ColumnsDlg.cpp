/*
 * Builds the Columns dialog in memory from a control table rather than from a resource, and loads
 * its texts from the resource library at start. m_columns and the list view rows stay in step by
 * index: row i shows number i+1 and the header of m_columns[i]. Add, Edit and Delete change both
 * at once, and Add and Edit go through CColumnContentsDlg. DoModal passes this object as the init
 * parameter, and DialogProc keeps it in DWLP_USER so that later messages reach the handlers.
 */
#include "ColumnsDlg.h"

#include <iterator>
#include <string>

#include "ColumnContentsDlg.h"
#include "DialogText.h"
#include "win/commctrl.h"
#include "win/text.h"
#include "win/window.h"

namespace {


// Positions and sizes are in dialog units. The list fills the group box, and the buttons sit in a
// column to its right.
const DLGCONTROL kControls[] = {
    {IDC_COLUMNS_GROUP, WC_BUTTONW, 7, 7, 186, 156, u"Columns", 0, kVisible | BS_GROUPBOX, 0},
    {IDC_COLUMNS_LIST, WC_LISTVIEWW, 14, 19, 172, 137, nullptr, 0,
     kVisible | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0},
    {IDC_COLUMNS_ADD, WC_BUTTONW, 200, 11, 55, 14, u"Add", 0, kVisible | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {IDC_COLUMNS_EDIT, WC_BUTTONW, 200, 29, 55, 14, u"Edit", 0, kVisible | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {IDC_COLUMNS_DELETE, WC_BUTTONW, 200, 47, 55, 14, u"Delete", 0, kVisible | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {IDOK, WC_BUTTONW, 200, 131, 55, 14, u"OK", 0, kVisible | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
    {IDCANCEL, WC_BUTTONW, 200, 149, 55, 14, u"Cancel", 0, kVisible | WS_TABSTOP | BS_PUSHBUTTON, 0},
};
// A dialog of 262 by 170 dialog units; the caption given here is replaced from the resource
// library in OnInitDialog.
const DLGTABLE kTemplate = {IDD_SUMTABLE_COLUMNS, 262, 170, kDialogStyle, u"Columns", 0, u"MS Shell Dlg", 8,
                            kControls, static_cast<UINT>(std::size(kControls))};

// Texts of the resource library.
constexpr UINT kCaptionText = 5226;
constexpr UINT kGroupText = 2125;
constexpr UINT kNumberColumnText = 5225;
constexpr UINT kHeaderColumnText = 5228;
constexpr UINT kAddText = 5244;
constexpr UINT kEditText = 5243;
constexpr UINT kDeleteText = 5245;
constexpr UINT kOkText = 576;
constexpr UINT kCancelText = 577;
constexpr UINT kTooManyText = 5397;
constexpr UINT kTooManyCaption = 5395;

// The title arrives as an ANSI string and is widened. The wide copy only has to live through the
// send, because the list view copies the column text.
void InsertColumn(HWND list, int index, const std::string& title, int width)
{
    std::u16string text = win::AnsiToWide(title);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.cx = width;
    column.pszText = text.data();
    column.iSubItem = index;
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column));
}

// The text is taken by value so a temporary can be passed and pszText gets a writable buffer.
// Column 0 is the number and column 1 the header.
void SetCell(HWND list, int row, int column, std::u16string wide)
{
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = wide.data();
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// Sets both selection and focus, so keyboard moves continue from this row; LVN_ITEMCHANGED then
// updates the buttons.
void SelectRow(HWND list, int row)
{
    LVITEMW item{};
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

}  // namespace

const DLGTABLE& ColumnsDlgTemplate() { return kTemplate; }

CColumnsDlg::CColumnsDlg(HMODULE resModule, const SumColumnList& columns)
    : m_columns(columns), m_resModule(resModule)
{
}

void CColumnsDlg::SetColumns(const SumColumnList& columns) { m_columns = columns; }

const SumColumn* CColumnsDlg::GetColumn(size_t index) const
{
    return index < m_columns.size() ? &m_columns[index] : nullptr;
}

INT_PTR CColumnsDlg::DoModal()
{
    return DialogBoxIndirectParamW(nullptr, &kTemplate, GetActiveWindow(), &CColumnsDlg::DialogProc,
                                   reinterpret_cast<LPARAM>(this));
}

void CColumnsDlg::OnInitDialog(HWND hwnd)
{
    m_list = GetDlgItem(hwnd, IDC_COLUMNS_LIST);
    m_editButton = GetDlgItem(hwnd, IDC_COLUMNS_EDIT);
    m_deleteButton = GetDlgItem(hwnd, IDC_COLUMNS_DELETE);
    SetResText(hwnd, m_resModule, kCaptionText);
    SetResText(GetDlgItem(hwnd, IDC_COLUMNS_GROUP), m_resModule, kGroupText);
    SetResText(GetDlgItem(hwnd, IDC_COLUMNS_ADD), m_resModule, kAddText);
    SetResText(m_editButton, m_resModule, kEditText);
    SetResText(m_deleteButton, m_resModule, kDeleteText);
    SetResText(GetDlgItem(hwnd, IDOK), m_resModule, kOkText);
    SetResText(GetDlgItem(hwnd, IDCANCEL), m_resModule, kCancelText);

    SendMessageW(m_list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    RECT rc{};
    GetWindowRect(m_list, &rc);
    // Column widths come from the list's outer width in pixels: at 300 pixels the number column
    // gets 60 and the header column 237.
    const int width = rc.right - rc.left;
    InsertColumn(m_list, 0, LoadResText(m_resModule, kNumberColumnText), width * 20 / 100);
    InsertColumn(m_list, 1, LoadResText(m_resModule, kHeaderColumnText), width * 79 / 100);
    FillList();
    // No row is selected at start, so Edit and Delete stay off until a selection turns them on
    // through OnSelectionChanged.
    EnableWindow(m_editButton, FALSE);
    EnableWindow(m_deleteButton, FALSE);
}

void CColumnsDlg::FillList()
{
    for (size_t i = 0; i < m_columns.size(); ++i) InsertRow(static_cast<int>(i), m_columns[i]);
}

void CColumnsDlg::InsertRow(int row, const SumColumn& column)
{
    // Row numbers shown to the user count from 1, while rows and vector indices count from 0.
    std::u16string number = win::AnsiToWide(std::to_string(row + 1));
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = number.data();
    SendMessageW(m_list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    SetCell(m_list, row, 1, column.header);
}

int CColumnsDlg::SelectedRow() const
{
    // Searching from -1 starts before the first item; the result is -1 when no row is selected,
    // and the callers test for that.
    return static_cast<int>(SendMessageW(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void CColumnsDlg::OnSelectionChanged()
{
    const BOOL selected = SelectedRow() >= 0 ? TRUE : FALSE;
    EnableWindow(m_editButton, selected);
    EnableWindow(m_deleteButton, selected);
}

void CColumnsDlg::OnAdd(HWND hwnd)
{
    // The limit is checked before the contents dialog opens, so the user is not asked to define a
    // column that could not be kept.
    if (m_columns.size() >= kMaxSumColumns) {
        MessageBoxA(hwnd, LoadResText(m_resModule, kTooManyText).c_str(),
                    LoadResText(m_resModule, kTooManyCaption).c_str(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Without a column pointer the contents dialog defines a new column, and the result is taken
    // from Column() only after OK.
    CColumnContentsDlg contents(m_resModule);
    if (contents.DoModal() != IDOK) return;
    // New columns always go at the end, so the new row index is the old count.
    const int row = static_cast<int>(m_columns.size());
    m_columns.push_back(contents.Column());
    InsertRow(row, m_columns.back());
    SelectRow(m_list, row);
    SendMessageW(m_list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

void CColumnsDlg::OnEdit(HWND)
{
    const int row = SelectedRow();
    if (row < 0 || static_cast<size_t>(row) >= m_columns.size()) return;
    // The pointer lets the contents dialog write into m_columns directly; after OK only the header
    // cell needs redrawing, since the number does not change.
    CColumnContentsDlg contents(m_resModule, &m_columns[static_cast<size_t>(row)]);
    if (contents.DoModal() != IDOK) return;
    SetCell(m_list, row, 1, m_columns[static_cast<size_t>(row)].header);
    SelectRow(m_list, row);
}

void CColumnsDlg::OnDelete()
{
    const int row = SelectedRow();
    if (row < 0 || static_cast<size_t>(row) >= m_columns.size()) return;
    // The vector and the list lose the same index, so they stay aligned. Later rows shift up and
    // keep stale numbers until Renumber: deleting the second of four rows leaves 1, 3, 4, which
    // becomes 1, 2, 3.
    m_columns.erase(m_columns.begin() + row);
    SendMessageW(m_list, LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
    Renumber();
    // The deleted row took the selection with it; the list does not say so itself.
    OnSelectionChanged();
}

void CColumnsDlg::Renumber()
{
    const auto count = static_cast<int>(SendMessageW(m_list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) SetCell(m_list, i, 0, win::AnsiToWide(std::to_string(i + 1)));
}

INT_PTR CALLBACK CColumnsDlg::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The object pointer arrives only with WM_INITDIALOG; messages sent before it find no pointer
    // and get FALSE, so default handling applies.
    if (message == WM_INITDIALOG) SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    auto* self = reinterpret_cast<CColumnsDlg*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (!self) return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        self->OnInitDialog(hwnd);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_COLUMNS_ADD:
            // Other notifications from the button are still reported as handled, but only a click
            // acts.
            if (HIWORD(wParam) == BN_CLICKED) self->OnAdd(hwnd);
            return TRUE;
        case IDC_COLUMNS_EDIT:
            if (HIWORD(wParam) == BN_CLICKED) self->OnEdit(hwnd);
            return TRUE;
        case IDC_COLUMNS_DELETE:
            if (HIWORD(wParam) == BN_CLICKED) self->OnDelete();
            return TRUE;
        case IDOK:
        case IDCANCEL:
            // m_columns is changed by each Add, Edit and Delete as they happen, so it still holds
            // those changes after IDCANCEL; only the return value tells the caller which button
            // ended the dialog.
            EndDialog(hwnd, LOWORD(wParam));
            return TRUE;
        default:
            return FALSE;
        }
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Notifications that arrive before OnInitDialog has set m_list are ignored.
        if (!header || header->idFrom != IDC_COLUMNS_LIST || !self->m_list) return FALSE;
        // Any item change, whether selecting, deselecting or deleting, re-checks the selection and
        // enables the buttons to match.
        if (header->code == LVN_ITEMCHANGED) {
            self->OnSelectionChanged();
            return TRUE;
        }
        // A double click edits the selected row; with no row selected, OnEdit returns without
        // opening anything.
        if (header->code == NM_DBLCLK) {
            self->OnEdit(hwnd);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}
