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
    WCHAR text[kTextUnits] = {};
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
    SetItemText(controlId, win::FormatW("%.1f", value));
}

void CSettingsPage::SetupPicker(CColorPickerBtn& picker, int controlId, COLORREF color) const
{
    picker.SubclassWindow(GetDlgItem(hwnd_, controlId));
    picker.SetCustomText(Text(kPickerTextId));
    picker.SetColor(color);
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

void CSettingsPage::FocusField(int controlId) const
{
    const HWND sheet = GetParent(hwnd_);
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
        return header.code >= CPN_DROPDOWN && header.code <= CPN_SELENDCANCEL;
    }
    return false;
}
