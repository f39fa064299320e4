// The Field Contents dialog over a field's CFieldContents. The objects list holds the nine
// kinds of value (its row is the field kind); the values list the items of the chosen kind
// or the image's text comments; the analysis box the measurements of a measurement kind.
// A value clicked is marked in its list at once; Cancel gives back every mark, and the
// "Show Label" switch, as they were when the dialog opened.
#include "FieldContentsDlg.h"

#include <string>

#include "ItemSelection.h"
#include "win/commctrl.h"
#include "win/window.h"

namespace {

// Runs a modal dialog, built from an in-memory template, in which the user picks a kind, one value
// of that kind and, for measurement kinds, one measurement. FieldDialogProc finds its
// CFieldContents through the pointer stored at WM_INITDIALOG. It routes list-view selection
// changes to OnObjectRow and OnValueRow, and button commands to OnOK and OnCancel. OnInitDialog
// saves every flag Cancel needs before it preselects the stored kind, and that preselection
// refills the values list through OnObjectRow. While a values list is refilled, filling_ keeps the
// selections made by the code from counting as the user's choice.
constexpr DWORD kVisible = WS_VISIBLE;

// The group, label and button texts here are replaced by resource texts in OnInitDialog, and the
// cell label and edit are hidden there.
const DLGCONTROL kControls[] = {
    {IDC_FC_OBJECTS_GROUP, WC_BUTTONW, 5, 5, 176, 160, u"IR Object", 0, kVisible | BS_GROUPBOX, 0},
    {IDC_FC_OBJECTS, WC_LISTVIEWW, 11, 15, 164, 115, nullptr, 0, kVisible | WS_TABSTOP | WS_BORDER | 0xC00Du, 0},
    {IDC_FC_VALUES_GROUP, WC_BUTTONW, 184, 5, 176, 160, u"Value", 0, kVisible | BS_GROUPBOX, 0},
    {IDC_FC_VALUES, WC_LISTVIEWW, 190, 15, 164, 115, nullptr, 0, kVisible | WS_TABSTOP | WS_BORDER | 0xC00Du, 0},
    {IDC_FC_ANALYSIS_LABEL, WC_STATICW, 11, 136, 167, 8, u"Current Analysis:", 0, kVisible, 0},
    {IDC_FC_ANALYSIS, WC_COMBOBOXW, 11, 145, 164, 115, nullptr, 0,
     kVisible | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0},
    {IDC_FC_SHOW_LABEL, WC_BUTTONW, 191, 147, 140, 8, u"Show Label", 0, kVisible | WS_TABSTOP | BS_AUTOCHECKBOX, 0},
    {IDC_FC_CELL_LABEL, WC_STATICW, 12, 167, 168, 8, u"Insert Value in Cell:", 0, kVisible, 0},
    {IDC_FC_CELL, WC_EDITW, 12, 177, 60, 13, nullptr, 0, kVisible | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0},
    {IDOK, WC_BUTTONW, 257, 176, 50, 14, u"OK", 0, kVisible | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
    {IDCANCEL, WC_BUTTONW, 312, 176, 50, 14, u"Cancel", 0, kVisible | WS_TABSTOP | BS_PUSHBUTTON, 0},
};

// The objects list's rows, by field kind.
constexpr UINT kObjectTexts[] = {5038, 5039, 5040, 5041, 5043, 5042, 5044, 5080, 5078};

void CenterOverOwner(HWND dlg)
{
    RECT self{}, area{};
    GetWindowRect(dlg, &self);
    const HWND owner = GetWindow(dlg, GW_OWNER);
    // With no owner, or if the owner's rectangle can't be read, the dialog stays where the system
    // placed it.
    if (!owner || !GetWindowRect(owner, &area)) return;
    const int w = self.right - self.left, h = self.bottom - self.top;
    // Offsets by half the size difference. For example, an owner 800 wide at x 100 and a dialog
    // 400 wide give x 300.
    SetWindowPos(dlg, nullptr, area.left + (area.right - area.left - w) / 2, area.top + (area.bottom - area.top - h) / 2,
                 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void AddColumn(HWND list, const char16_t* title)
{
    // Full-row selection is set again each time a column is added.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
    RECT client{};
    GetClientRect(list, &client);
    std::u16string text = title;
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    // The column spans the client width less 22; for example, 300 gives 278.
    column.cx = client.right - client.left - 22;
    // The control copies the text during the send, so the local string only has to live through
    // the call.
    column.pszText = text.data();
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
}

void AddRow(HWND list, int row, std::u16string text)
{
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    // The text is taken by value because pszText needs a non-const pointer.
    item.pszText = text.data();
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

// CB_GETCURSEL returns CB_ERR (-1) when nothing is chosen, so callers test >= 0.
int ComboSelection(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }

// Treats the field kinds from FK_SPOT to FK_FORMULA as measurement kinds, as one continuous range.
bool IsMeasurementRow(int row) { return row >= CFieldContents::FK_SPOT && row <= CFieldContents::FK_FORMULA; }

}  // namespace

// The control count comes from the array's length, so adding an entry to kControls needs no other
// change.
const DLGTABLE kFieldContentsTemplate = {
    IDD_FIELD_CONTENTS, 369, 197, 0x80C800C8u, u"", 0, u"MS Shell Dlg", 8, kControls,
    static_cast<UINT>(sizeof(kControls) / sizeof(kControls[0]))};

INT_PTR CFieldContents::ShowDialog(HWND owner)
{
    // Blocks until a handler calls EndDialog and returns IDOK or IDCANCEL. this travels as the
    // init parameter that FieldDialogProc stores.
    return DialogBoxIndirectParamW(nullptr, &kFieldContentsTemplate, owner, &CFieldContents::FieldDialogProc,
                                   reinterpret_cast<LPARAM>(this));
}

const AnaRecordList* CFieldContents::RecordsOfKind(LONG fieldKind) const
{
    // Returns the list pointers this object holds, and null for kinds without measurements.
    switch (fieldKind) {
    case FK_SPOT: return spots;
    case FK_LINE: return lines;
    case FK_AREA: return areas;
    case FK_ISOTHERM: return isotherms;
    case FK_DELTA: return deltas;
    case FK_FORMULA: return formulas;
    default: return nullptr;
    }
}

void CFieldContents::SetShownAnalysis(LONG id)
{
    analysisId = id;
    // A kind without measurements has no position.
    if (!IsMeasurementRow(kind)) {
        analysisPosition = -1;
        return;
    }
    // The position is the record's index in its list, which is also its index in the analysis box
    // because OnObjectRow appends the records in list order. If the id isn't found, the old
    // position stays.
    if (const AnaRecordList* records = RecordsOfKind(kind))
        for (size_t i = 0; i < records->size(); ++i)
            if ((*records)[i].id == id) {
                analysisPosition = static_cast<LONG>(i);
                return;
            }
}

INT_PTR CFieldContents::FieldDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG stores the object, so messages before it fall through.
    auto* self = reinterpret_cast<CFieldContents*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<CFieldContents*>(lParam);
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        self->OnInitDialog(hwnd);
        return TRUE;
    }
    // Once WM_DESTROY has cleared dlg_, late messages are ignored.
    if (!self || self->dlg_ != hwnd) return FALSE;
    switch (message) {
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header || header->code != LVN_ITEMCHANGED) return FALSE;
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
        // Only a change of which row is selected is a choice.
        if (!(change->uChanged & LVIF_STATE) || !((change->uNewState ^ change->uOldState) & LVIS_SELECTED))
            return FALSE;
        if (header->idFrom == IDC_FC_OBJECTS) self->OnObjectRow();
        else if (header->idFrom == IDC_FC_VALUES && !self->filling_) self->OnValueRow();
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_FC_ANALYSIS:
            // Only a completed combo choice re-checks OK, which then needs both an object row and
            // a value row.
            if (HIWORD(wParam) != CBN_SELENDOK) return FALSE;
            EnableWindow(GetDlgItem(hwnd, IDOK),
                         self->SelectedRow(self->objects_) >= 0 && self->SelectedRow(self->values_) >= 0);
            return TRUE;
        case IDC_FC_SHOW_LABEL:
            if (HIWORD(wParam) != BN_CLICKED) return FALSE;
            self->showLabel = IsDlgButtonChecked(hwnd, IDC_FC_SHOW_LABEL) == BST_CHECKED ? 1 : 0;
            // Toggling the switch enables OK only when a measurement is chosen.
            if (ComboSelection(self->analyses_) >= 0) EnableWindow(GetDlgItem(hwnd, IDOK), TRUE);
            return TRUE;
        case IDOK:
            self->OnOK();
            EndDialog(hwnd, IDOK);
            return TRUE;
        case IDCANCEL:
            self->OnCancel();
            EndDialog(hwnd, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_DESTROY:
        // The handles are cleared so a later showing of the dialog starts from fresh ones.
        self->dlg_ = self->objects_ = self->values_ = self->analyses_ = nullptr;
        self->filling_ = false;
        return FALSE;
    default:
        return FALSE;
    }
}

void CFieldContents::OnInitDialog(HWND hwnd)
{
    dlg_ = hwnd;
    objects_ = GetDlgItem(hwnd, IDC_FC_OBJECTS);
    values_ = GetDlgItem(hwnd, IDC_FC_VALUES);
    analyses_ = GetDlgItem(hwnd, IDC_FC_ANALYSIS);
    filling_ = false;
    // What Cancel gives back, taken before the opening's own choices mark anything.
    const CItemList* lists[] = {&image, &objparams, &spot, &line, &area, &isotherm, &delta, &formula};
    // Slot i of listFlags_ belongs to lists[i], so both must keep the same order.
    for (size_t i = 0; i < listFlags_.size(); ++i) {
        listFlags_[i].clear();
        for (const CItem& item : lists[i]->Items()) listFlags_[i].push_back(item.selected);
    }
    textCmtFlags_.clear();
    if (textCmts)
        for (const TextCmtEntry& comment : *textCmts) textCmtFlags_.push_back(comment.selected);
    showLabelAtOpening_ = showLabel;

    CenterOverOwner(hwnd);
    SetWindowTextW(hwnd, LoadResText(resLib_, 5066).c_str());
    const std::pair<int, UINT> texts[] = {{IDC_FC_OBJECTS_GROUP, 5068}, {IDC_FC_VALUES_GROUP, 5002},
                                          {IDC_FC_ANALYSIS_LABEL, 5072}, {IDC_FC_SHOW_LABEL, 5069},
                                          {IDOK, 576},                  {IDCANCEL, 577}};
    for (const auto& [control, text] : texts) SetDlgItemTextW(hwnd, control, LoadResText(resLib_, text).c_str());
    CheckDlgButton(hwnd, IDC_FC_SHOW_LABEL, showLabel ? BST_CHECKED : BST_UNCHECKED);
    // OK starts disabled until a selection makes a choice complete.
    EnableWindow(GetDlgItem(hwnd, IDOK), FALSE);
    AddColumn(objects_, u"Object name");
    AddColumn(values_, u"Value name");
    for (int row = 0; row < static_cast<int>(std::size(kObjectTexts)); ++row)
        AddRow(objects_, row, LoadResText(resLib_, kObjectTexts[row]));
    // With no stored kind, the analysis box is disabled and nothing is preselected.
    if (kind == FK_NONE) {
        EnableWindow(analyses_, FALSE);
    } else if (kind >= 0 && kind < static_cast<LONG>(std::size(kObjectTexts))) {
        SelectRow(objects_, kind);  // fills the values list
        // Reapplies the stored measurement to the box that OnObjectRow has just filled.
        if (analysisPosition >= 0) SendMessageW(analyses_, CB_SETCURSEL, static_cast<WPARAM>(analysisPosition), 0);
    }
    ShowWindow(GetDlgItem(hwnd, IDC_FC_CELL_LABEL), SW_HIDE);
    ShowWindow(GetDlgItem(hwnd, IDC_FC_CELL), SW_HIDE);
}

int CFieldContents::SelectedRow(HWND list) const
{
    // Returns -1 when no row is selected, and the first selected row when there are several.
    return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void CFieldContents::SelectRow(HWND list, int row) const
{
    LVITEMW item{};
    item.state = item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // Changing the state sends LVN_ITEMCHANGED, which FieldDialogProc routes to the row handlers.
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

void CFieldContents::FillValues(const CItemList& list)
{
    // filling_ stays set for the whole refill, so the selections made here don't reach OnValueRow
    // and rewrite flags.
    filling_ = true;
    SendMessageW(values_, LVM_DELETEALLITEMS, 0, 0);
    int row = 0;
    for (const CItem& item : list.Items()) AddRow(values_, row++, item.name);
    // One row can be selected: of several selected items the last one's stays.
    bool any = false;
    for (int i = 0; i < list.Count(); ++i)
        if (list.ItemAt(i)->selected) {
            SelectRow(values_, i);
            any = true;
        }
    // When no item is selected, the first row is shown selected, but its flag isn't set because
    // OnValueRow is suppressed.
    if (!any && row > 0) SelectRow(values_, 0);
    filling_ = false;
}

void CFieldContents::FillTextCmts()
{
    filling_ = true;
    SendMessageW(values_, LVM_DELETEALLITEMS, 0, 0);
    int row = 0;
    bool any = false;
    // Without a comment list the values list stays empty.
    if (textCmts) {
        for (const TextCmtEntry& comment : *textCmts) AddRow(values_, row++, comment.label);
        for (int i = 0; i < row; ++i)
            if ((*textCmts)[static_cast<size_t>(i)].selected) {
                SelectRow(values_, i);
                any = true;
            }
    }
    if (!any && row > 0) SelectRow(values_, 0);
    filling_ = false;
}

void CFieldContents::OnObjectRow()
{
    const int r = SelectedRow(objects_);
    const HWND ok = GetDlgItem(dlg_, IDOK);
    // The box is cleared on every object change, so it lists only the current kind's measurements.
    SendMessageW(analyses_, CB_RESETCONTENT, 0, 0);
    if (r == FK_IMAGE || r == FK_TEXTCMTS || r == FK_OBJPARAMS) {
        if (r == FK_TEXTCMTS) FillTextCmts();
        else FillValues(r == FK_IMAGE ? image : objparams);
        EnableWindow(analyses_, FALSE);
        EnableWindow(ok, SelectedRow(values_) >= 0);
    } else if (IsMeasurementRow(r)) {
        FillValues(*ListOfKind(r));
        const AnaRecordList* records = RecordsOfKind(r);
        if (records) {
            for (const qel::anadata::AnaDataRecord& record : *records) {
                const auto at = static_cast<int>(
                    SendMessageW(analyses_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(record.label.c_str())));
                // Each entry carries its record id, which OnOK reads back.
                if (at >= 0) SendMessageW(analyses_, CB_SETITEMDATA, static_cast<WPARAM>(at), record.id);
            }
        }
        // The box is enabled only when the kind has at least one measurement.
        EnableWindow(analyses_, records && !records->empty());
        EnableWindow(ok, SelectedRow(values_) >= 0 && ComboSelection(analyses_) >= 0);
    } else {
        SendMessageW(values_, LVM_DELETEALLITEMS, 0, 0);
        EnableWindow(analyses_, FALSE);
        EnableWindow(ok, FALSE);
    }
    const int analysisCount = static_cast<int>(SendMessageW(analyses_, CB_GETCOUNT, 0, 0));
    const int valueCount = static_cast<int>(SendMessageW(values_, LVM_GETITEMCOUNT, 0, 0));
    // With no stored position, the first measurement and the first value are chosen and OK is
    // enabled. For example, a new field that picks Spot gets the first spot.
    if (analysisPosition == -1 && analysisCount > 0 && valueCount > 0) {
        SendMessageW(analyses_, CB_SETCURSEL, 0, 0);
        SelectRow(values_, 0);
        EnableWindow(ok, TRUE);
    } else if (analysisPosition != -1) {
        // Otherwise the stored position is selected in the freshly filled box.
        SendMessageW(analyses_, CB_SETCURSEL, static_cast<WPARAM>(analysisPosition), 0);
    }
}

void CFieldContents::MarkValue(int objectRow, int valueRow)
{
    // Without a value row every flag stays as it is.
    if (valueRow < 0) return;
    if (objectRow == FK_TEXTCMTS) {
        if (!textCmts) return;
        for (size_t i = 0; i < textCmts->size(); ++i)
            (*textCmts)[i].selected = static_cast<int>(i) == valueRow ? 1 : 0;
        return;
    }
    // An object row with no item list changes nothing.
    if (CItemList* list = ListOfKind(objectRow))
        for (int i = 0; i < list->Count(); ++i) list->ItemAt(i)->selected = i == valueRow ? 1 : 0;
}

void CFieldContents::OnValueRow()
{
    const int r = SelectedRow(objects_);
    const int value = SelectedRow(values_);
    MarkValue(r, value);
    bool enable = r >= 0 && value >= 0;
    // Measurement kinds also need a chosen measurement before OK is enabled.
    if (IsMeasurementRow(r)) enable = enable && ComboSelection(analyses_) >= 0;
    EnableWindow(GetDlgItem(dlg_, IDOK), enable);
}

void CFieldContents::OnOK()
{
    const int r = SelectedRow(objects_);
    const int value = SelectedRow(values_);
    kind = r;
    showLabel = IsDlgButtonChecked(dlg_, IDC_FC_SHOW_LABEL) == BST_CHECKED ? 1 : 0;
    textCmtFlag = r == FK_TEXTCMTS ? 1 : 0;
    // With no object row the kind becomes FK_NONE, while current and the marks stay as they were.
    if (r < 0) {
        kind = FK_NONE;
        analysisPosition = -1;
        return;
    }
    if (IsMeasurementRow(r)) {
        current = ListOfKind(r);
        const int chosen = ComboSelection(analyses_);
        // The position is stored even when it is -1. The id is read only when a measurement is
        // chosen; otherwise the previous analysisId stays.
        analysisPosition = chosen;
        if (chosen >= 0)
            analysisId = static_cast<LONG>(SendMessageW(analyses_, CB_GETITEMDATA, static_cast<WPARAM>(chosen), 0));
    } else {
        analysisPosition = -1;
        // Text comments have no item list, so current keeps its earlier value for them.
        if (r != FK_TEXTCMTS) current = ListOfKind(r);
    }
    // Without a value row nothing is marked.
    MarkValue(r, value);
}

void CFieldContents::OnCancel()
{
    CItemList* lists[] = {&image, &objparams, &spot, &line, &area, &isotherm, &delta, &formula};
    // Restores only as many flags as both the list and the snapshot hold, so a changed item count
    // stays in range.
    for (size_t i = 0; i < listFlags_.size(); ++i)
        for (int k = 0; k < lists[i]->Count() && k < static_cast<int>(listFlags_[i].size()); ++k)
            lists[i]->ItemAt(k)->selected = listFlags_[i][static_cast<size_t>(k)];
    if (textCmts)
        for (size_t i = 0; i < textCmts->size() && i < textCmtFlags_.size(); ++i)
            (*textCmts)[i].selected = textCmtFlags_[i];
    showLabel = showLabelAtOpening_;
}
