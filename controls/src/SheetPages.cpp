/*
 * Gives every settings page shared helpers that act on the page's own window through dialog item
 * ids. Texts come from the resource library and fall back to empty. Number input runs through
 * ReadField, which checks the range and on refusal makes this page current, selects and focuses
 * the field, then shows the error box, in that order.
 */
#include "SheetPages.h"

#include "ControlShared.h"
#include "win/module.h"
#include "win/text.h"
#include "win/window.h"

namespace {

constexpr int kTextUnits = 260;

}  // namespace

std::u16string CSettingsPage::Text(UINT id) const
{
    // LoadStringW cuts a string longer than these 260 UTF-16 units to fit and still ends it with a
    // null.
    WCHAR text[kTextUnits] = {};
    // A null library and a missing id (LoadStringW returns 0) both give an empty text.
    if (!resources_ || LoadStringW(resources_, id, text, kTextUnits) <= 0) return {};
    return text;
}

void CSettingsPage::SetItemText(int controlId, UINT textId) const { SetItemText(controlId, Text(textId)); }

void CSettingsPage::SetItemText(int controlId, const std::u16string& text) const
{
    SetDlgItemTextW(hwnd_, controlId, text.c_str());
}

void CSettingsPage::SetNumberText(int controlId, double value) const
{
    // One decimal: 12.345 shows as "12.3" and 20 as "20.0".
    SetItemText(controlId, win::FormatW("%.1f", value));
}

void CSettingsPage::SetupPicker(CColorPickerBtn& picker, int controlId, COLORREF color) const
{
    // The template's button is subclassed first so that the text and colour set next reach the
    // picker.
    picker.SubclassWindow(GetDlgItem(hwnd_, controlId));
    SetPickerText(picker, kPickerTextId);
    SetButtonColor(picker, color);
}

void CSettingsPage::EnableItem(int controlId, bool enable) const
{
    EnableWindow(GetDlgItem(hwnd_, controlId), enable ? TRUE : FALSE);
}

bool CSettingsPage::IsChecked(int controlId) const
{
    return SendMessageW(GetDlgItem(hwnd_, controlId), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CSettingsPage::SetChecked(int controlId, bool checked) const
{
    SendMessageW(GetDlgItem(hwnd_, controlId), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CSettingsPage::FillColumnList(int listId, const CGraphTable& table) const
{
    const HWND list = GetDlgItem(hwnd_, listId);
    // With a mask of 0 the call replaces the whole extended style, leaving only full-row selection
    // and check boxes.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    RECT rc{};
    GetWindowRect(list, &rc);
    WCHAR empty[1] = {};
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH | LVCF_TEXT;
    // The column spans the list's outer width less 30; a list 200 pixels wide gets a 170-pixel
    // column.
    column.cx = rc.right - rc.left - 30;
    column.pszText = empty;
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    GraphColumn graphColumn;
    // Rows follow the table's column order and stop at the first index GetColumn refuses.
    for (int i = 0; table.GetColumn(i, graphColumn); ++i) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = graphColumn.title.data();
        const auto row = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        LVITEMW state{};
        state.stateMask = LVIS_STATEIMAGEMASK;
        // In the check-box state images, 1 is unchecked and 2 is checked.
        state.state = INDEXTOSTATEIMAGEMASK(graphColumn.shown ? 2 : 1);
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
    }
}

bool CSettingsPage::ColumnRowChecked(int listId, int row) const
{
    const auto state = static_cast<UINT>(
        SendDlgItemMessageW(hwnd_, listId, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK));
    // The mask limits the result to the state-image bits, so selection or focus on the row never
    // changes the answer.
    return state == INDEXTOSTATEIMAGEMASK(2);
}

void CSettingsPage::FocusField(int controlId) const
{
    const HWND sheet = GetParent(hwnd_);
    // So that the refused field can be seen, the sheet first switches to this page when another
    // one is showing.
    if (sheet && reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)) != hwnd_)
        PropSheet_SetCurSel(sheet, nullptr, pageIndex_);
    const HWND field = GetDlgItem(hwnd_, controlId);
    SendMessageW(field, EM_SETSEL, 0, -1);
    SetFocus(field);
}

void CSettingsPage::ShowError(long code) const
{
    const CErrMsgBox box(resources_, kErrorCaptionId);
    box.ShowError(hwnd_, code);
}

long CSettingsPage::ReadField(int controlId, float minimum, float maximum, float& value)
{
    const long code = numbers_.CheckRange(GetDlgItem(hwnd_, controlId), minimum, maximum, value);
    if (code) {
        FocusField(controlId);
        ShowError(code);
    }
    return code;
}

bool CSettingsPage::HandlePickerMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (ReflectToColorPicker(message, wParam, lParam, result)) return true;
    if (message == WM_NOTIFY && lParam) {
        const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
        if (header.code == CPN_SELCHANGE) {
            SetModified();
            result = 0;
            return true;
        }
        // The picker's other notices are consumed without marking the page changed.
        return header.code >= CPN_DROPDOWN && header.code <= CPN_SELENDCANCEL;
    }
    return false;
}
