/*
 * Implements three modal dialogs over a shared analysis collection. The Formulas dialog lists the
 * collection's formulas, sorted by number, in a report list view whose rows carry each formula's
 * id. Its Add, Edit and Delete actions call the SDK, refresh the collection, refill the list and
 * reselect a row, and Add and Edit hand an entry to CEditFormulaDlg. The IF dialog builds an "if("
 * expression from a test and two values joined by the regional list separator, checking each part
 * with the formula parser. Its small buttons open the Add Analysis dialog, which returns one
 * chosen reference, optionally wrapped in abs(...).
 */
#include "FormulaDlgs.h"

#include <algorithm>
#include <climits>

#include "ButtonIcon.h"
#include "EditFormulaDlg.h"
#include "EditNumber.h"
#include "FormulaParser.h"
#include "QelError.h"
#include "win/text.h"

namespace {

constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kDefButton = WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
constexpr DWORD kDropList = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;

const DLGCONTROL kFormulasControls[] = {
    {IDC_FORMULA_CAPTION, WC_STATICW, 7, 7, 240, 10, u"", 0, WS_VISIBLE, 0},
    {IDC_FORMULA_LIST, WC_LISTVIEWW, 7, 19, 240, 144, nullptr, 0,
     WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0},
    {IDC_FORMULA_ADD, WC_BUTTONW, 255, 19, 58, 14, u"", 0, kButton, 0},
    {IDC_FORMULA_EDIT, WC_BUTTONW, 255, 37, 58, 14, u"", 0, kButton, 0},
    {IDC_FORMULA_DELETE, WC_BUTTONW, 255, 55, 58, 14, u"", 0, kButton, 0},
    {IDOK, WC_BUTTONW, 255, 149, 58, 14, u"", 0, kDefButton, 0},
};
QEL_DLG_TABLE(kFormulasTemplate, IDD_FORMULAS, 320, 170, kFormulasControls);

const DLGCONTROL kAddControls[] = {
    {IDC_ADD_GROUP, WC_BUTTONW, 7, 4, 206, 56, u"", 0, WS_VISIBLE | BS_GROUPBOX, 0},
    {IDC_ADD_OBJECT, WC_COMBOBOXW, 14, 18, 104, 120, nullptr, 0, kDropList, 0},
    {IDC_ADD_VALUE, WC_COMBOBOXW, 124, 18, 82, 120, nullptr, 0, kDropList, 0},
    {IDC_ADD_ABS, WC_BUTTONW, 14, 40, 150, 10, u"", 0, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0},
    {IDOK, WC_BUTTONW, 107, 68, 50, 14, u"", 0, kDefButton, 0},
    {IDCANCEL, WC_BUTTONW, 163, 68, 50, 14, u"", 0, kButton, 0},
};
QEL_DLG_TABLE(kAddTemplate, IDD_ADD_ANALYSIS, 220, 90, kAddControls);

const DLGCONTROL kIfControls[] = {
    {IDC_IF_GROUP, WC_BUTTONW, 7, 4, 246, 32, u"", 0, WS_VISIBLE | BS_GROUPBOX, 0},
    {IDC_IF_TEST, WC_EDITW, 14, 17, 208, 12, nullptr, 0, kEdit, 0},
    {IDC_IF_ADD_TEST, WC_BUTTONW, 226, 16, 20, 14, u"A", 0, kButton | BS_ICON, 0},
    {IDC_IF_TRUE_TEXT, WC_STATICW, 7, 42, 180, 10, u"", 0, WS_VISIBLE, 0},
    {IDC_IF_COLOUR_TEXT, WC_STATICW, 212, 42, 41, 10, u"", 0, WS_VISIBLE, 0},
    {IDC_IF_TRUE, WC_EDITW, 7, 54, 176, 12, nullptr, 0, kEdit, 0},
    {IDC_IF_ADD_TRUE, WC_BUTTONW, 186, 53, 20, 14, u"A", 0, kButton | BS_ICON, 0},
    {IDC_IF_COLOUR_TRUE, WC_BUTTONW, 212, 53, 41, 14, u"", 0, WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0},
    {IDC_IF_FALSE_TEXT, WC_STATICW, 7, 72, 180, 10, u"", 0, WS_VISIBLE, 0},
    {IDC_IF_FALSE, WC_EDITW, 7, 84, 176, 12, nullptr, 0, kEdit, 0},
    {IDC_IF_ADD_FALSE, WC_BUTTONW, 186, 83, 20, 14, u"A", 0, kButton | BS_ICON, 0},
    {IDC_IF_COLOUR_FALSE, WC_BUTTONW, 212, 83, 41, 14, u"", 0, WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0},
    {IDC_IF_EXPLAIN, WC_STATICW, 7, 104, 246, 30, u"", 0, WS_VISIBLE, 0},
    {IDOK, WC_BUTTONW, 147, 142, 50, 14, u"", 0, kDefButton, 0},
    {IDCANCEL, WC_BUTTONW, 203, 142, 50, 14, u"", 0, kButton, 0},
};
QEL_DLG_TABLE(kIfTemplate, IDD_FORMULA_IF, 260, 164, kIfControls);

constexpr WORD kVkF2 = 0x71;

}  // namespace

// ---- Formulas ------------------------------------------------------------------------------

CFormulasDlg::CFormulasDlg(IQelAnalysis* analysis, HMODULE resources) : CFormulaDlgBase(resources), analysis_(analysis)
{
    // The collection is built on the IQelIRSDK interface when the analysis object offers it, else
    // on the analysis itself. analysis_ separately queries IQelAnalysis2 and stays null when that
    // is not offered, in which case Add does nothing.
    CComQIPtr<IQelIRSDK> sdk(analysis);
    collection_.Init(sdk ? static_cast<IUnknown*>(sdk.p) : static_cast<IUnknown*>(analysis), -1);
}

const DLGTABLE& CFormulasDlg::Template() { return kFormulasTemplate; }

void CFormulasDlg::OnInitDialog()
{
    CenterWindow();
    const std::string label = LoadText(5214);
    SetDlgItemTextA(hwnd_, IDC_FORMULA_CAPTION, label.c_str());
    // The caption's text up to its last colon becomes the window title, so a label "Name:" gives
    // "Name"; without a colon the whole label is used.
    const size_t colon = label.rfind(':');
    SetWindowTextA(hwnd_, label.substr(0, colon == std::string::npos ? label.size() : colon).c_str());
    SetText(IDC_FORMULA_ADD, 601);
    SetText(IDC_FORMULA_EDIT, 609);
    SetText(IDC_FORMULA_DELETE, 603);
    SetText(IDOK, 5215);
    const HWND list = GetDlgItem(hwnd_, IDC_FORMULA_LIST);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    RECT rc{};
    GetClientRect(list, &rc);
    const int width = rc.right - rc.left;
    const std::u16string names[] = {u"#", win::AnsiToWide(LoadText(504)), win::AnsiToWide(LoadText(593))};
    // Shares of the list's client width: 400 pixels give columns of 28, 84 and 288.
    const int percent[] = {7, 21, 72};
    for (int i = 0; i < 3; ++i) {
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.cx = width * percent[i] / 100;
        col.pszText = const_cast<LPWSTR>(names[i].c_str());
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&col));
    }
    // With no id to select, the first row is selected when there is one.
    Fill(-1, 0);
}

int CFormulasDlg::SelectedRow() const
{
    // Start index -1 searches from the first item; -1 comes back when no row is selected.
    return static_cast<int>(
        SendDlgItemMessageW(hwnd_, IDC_FORMULA_LIST, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

long CFormulasDlg::RowId(int row) const
{
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    // -1 when the row does not exist; otherwise the formula id that Fill stored in the row.
    if (!SendDlgItemMessageW(hwnd_, IDC_FORMULA_LIST, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return -1;
    return static_cast<long>(item.lParam);
}

void CFormulasDlg::SelectRow(int row)
{
    LVITEMW state{};
    // Focus as well as selection, so keyboard navigation continues from this row.
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendDlgItemMessageW(hwnd_, IDC_FORMULA_LIST, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                        reinterpret_cast<LPARAM>(&state));
    SendDlgItemMessageW(hwnd_, IDC_FORMULA_LIST, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

// Rebuilds every row from the collection and selects the row of selectId, else fallbackRow clamped
// into range. With 3 rows, INT_MAX selects row 2 and -1 selects row 0. With no rows nothing is
// selected, and UpdateButtons then disables Edit and Delete.
void CFormulasDlg::Fill(long selectId, int fallbackRow)
{
    const HWND list = GetDlgItem(hwnd_, IDC_FORMULA_LIST);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    std::vector<const AnaEntry*> formulas = collection_.Formulas();
    // Stable, so formulas with equal numbers keep the collection's order.
    std::stable_sort(formulas.begin(), formulas.end(),
                     [](const AnaEntry* a, const AnaEntry* b) { return a->number < b->number; });
    int select = -1;
    for (size_t i = 0; i < formulas.size(); ++i) {
        const AnaEntry& f = *formulas[i];
        const std::u16string cells[] = {win::FormatW("%ld", f.number), win::AnsiToWide(WithoutLineBreaks(f.label)),
                                        win::AnsiToWide(f.expression)};
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<LPWSTR>(cells[0].c_str());
        // The id rides in lParam so RowId can map a sorted row back to its formula.
        item.lParam = f.id;
        // Subitem texts go to the index the list returns for the new row rather than to i.
        const int row = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        for (int col = 1; col < 3; ++col) {
            LVITEMW sub{};
            sub.iSubItem = col;
            sub.pszText = const_cast<LPWSTR>(cells[col].c_str());
            SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&sub));
        }
        if (f.id == selectId) select = row;
    }
    const int count = static_cast<int>(formulas.size());
    if (select < 0 && count > 0) select = std::clamp(fallbackRow, 0, count - 1);
    if (select >= 0) SelectRow(select);
    UpdateButtons();
}

void CFormulasDlg::UpdateButtons()
{
    const bool selected = SelectedRow() >= 0;
    EnableWindow(GetDlgItem(hwnd_, IDC_FORMULA_EDIT), selected);
    EnableWindow(GetDlgItem(hwnd_, IDC_FORMULA_DELETE), selected);
}

// Proposes a unique label from the SDK and lets the user fill the entry in CEditFormulaDlg. Only
// then does it create the formula and write the label and expression into it. A failure to get the
// proposal, a missing collection analysis or a null analysis_ returns without a message.
void CFormulasDlg::Add()
{
    if (!collection_.Analysis() || !analysis_) return;
    CComBSTR proposed;
    LONG error = 0;
    if (FAILED(collection_.Analysis()->CreateUniqueAnaLabel(kAnaFormula, &proposed, &error)) || error != 0) return;
    AnaEntry entry;
    // A null BSTR leaves the label empty; SysStringLen supplies the length, so no terminator is
    // relied on.
    entry.label = proposed ? win::WideToAnsi(std::u16string_view(proposed, SysStringLen(proposed))) : std::string();
    CEditFormulaDlg dlg(collection_, entry, CEditFormulaDlg::kNew, resources());
    if (dlg.DoModal(GetActiveWindow()) != IDOK) return;
    LONG id = -1;
    const HRESULT hr = analysis_->AddFormula(&id, &error);
    if (FAILED(hr) || error != 0) {
        ShowError(FAILED(hr) ? static_cast<LONG>(QERR_FAILED) : error);
        return;
    }
    // Refreshed so the collection knows the new id before SetLabel and SetExpressionEx use it.
    collection_.Refresh(-1);
    // The formula exists from here on; a part the SDK refuses is reported, not hidden.
    long failed = collection_.SetLabel(id, entry.label);
    const long expression = collection_.SetExpressionEx(id, entry.expression, entry.radians, entry.precision);
    // The expression is written even when the label fails; the first failure is the one shown.
    if (!failed) failed = expression;
    collection_.Refresh(-1);
    // INT_MAX as fallback selects the last row should the new id not be listed.
    Fill(id, INT_MAX);
    if (failed) ShowError(failed);
}

void CFormulasDlg::Edit()
{
    const int row = SelectedRow();
    if (row < 0) return;
    const long id = RowId(row);
    // Refresh(id) loads that formula as Current. A different id there means the formula is gone,
    // so the list is rebuilt around the same row position instead of opening the editor.
    collection_.Refresh(id);
    if (collection_.Current().id != id) {
        collection_.Refresh(-1);
        Fill(-1, row);
        return;
    }
    // Edited as a copy, so cancelling the dialog writes nothing back.
    AnaEntry entry = collection_.Current();
    CEditFormulaDlg dlg(collection_, entry, CEditFormulaDlg::kEdit, resources());
    long failed = 0;
    if (dlg.DoModal(GetActiveWindow()) == IDOK) {
        failed = collection_.SetLabel(id, entry.label);
        const long expression = collection_.SetExpressionEx(id, entry.expression, entry.radians, entry.precision);
        if (!failed) failed = expression;
    }
    // Refreshed and refilled after a cancel too, so the list shows what the SDK holds now.
    collection_.Refresh(-1);
    Fill(id, row);
    if (failed) ShowError(failed);
}

void CFormulasDlg::Delete()
{
    const int row = SelectedRow();
    if (row < 0 || !collection_.Analysis()) return;
    const long id = RowId(row);
    // An id below 1 stands for every analysis to the SDK: never ask it to remove that.
    if (id < 1) return;
    LONG error = 0;
    const HRESULT hr = collection_.Analysis()->RemoveAnalysis(id, &error);
    collection_.Refresh(-1);
    // row − 1 selects the row above the deleted one; deleting row 0 gives -1, which Fill clamps to
    // row 0.
    Fill(-1, row - 1);
    // The error is shown after the refill, so the list already reflects what the SDK kept.
    if (FAILED(hr) || error != 0) ShowError(FAILED(hr) ? static_cast<LONG>(QERR_FAILED) : error);
}

bool CFormulasDlg::OnCommand(WORD id, WORD code, HWND)
{
    if (code != BN_CLICKED) return false;
    switch (id) {
    case IDC_FORMULA_ADD: Add(); break;
    case IDC_FORMULA_EDIT: Edit(); break;
    case IDC_FORMULA_DELETE: Delete(); break;
    case IDOK:
    case IDCANCEL: End(id); break;
    default: return false;
    }
    UpdateButtons();
    return true;
}

bool CFormulasDlg::OnNotify(const NMHDR& header, LRESULT&)
{
    if (header.idFrom != IDC_FORMULA_LIST) return false;
    switch (header.code) {
    case LVN_KEYDOWN: {
        // NMLVKEYDOWN begins with its NMHDR, so for this code the header can be read as the larger
        // notification.
        const auto& key = reinterpret_cast<const NMLVKEYDOWN&>(header);
        // The key named kVkF2 opens the selected formula for editing and VK_DELETE removes it;
        // both act on the selected row only.
        if (key.wVKey == kVkF2) Edit();
        else if (key.wVKey == VK_DELETE) Delete();
        UpdateButtons();
        return true;
    }
    case NM_DBLCLK: {
        const auto& hit = reinterpret_cast<const NMITEMACTIVATE&>(header);
        // iItem is -1 when the double click misses every row.
        if (hit.iItem >= 0) Edit();
        UpdateButtons();
        return true;
    }
    case NM_CLICK:
    // The selection can change by mouse or keyboard, and either way Edit and Delete are re-enabled
    // or disabled to match.
    case LVN_ITEMCHANGED:
        UpdateButtons();
        return true;
    default:
        return false;
    }
}

// ---- Add Analysis ----------------------------------------------------------------------------

CAddAnalysisDlg::CAddAnalysisDlg(CAnaCollection& collection, HMODULE resources)
    : CFormulaDlgBase(resources), collection_(collection)
{
}

const DLGTABLE& CAddAnalysisDlg::Template() { return kAddTemplate; }

void CAddAnalysisDlg::OnInitDialog()
{
    CenterWindow();
    SetWindowTextA(hwnd_, LoadText(5370).c_str());
    SetText(IDC_ADD_ABS, 5211);
    SetText(IDC_ADD_GROUP, 1200);
    SetText(IDOK, 576);
    SetText(IDCANCEL, 577);
    // chooser_ fills the object list from the collection and, on CBN_SELENDOK below, fills the
    // value list for the chosen object.
    chooser_.Attach(GetDlgItem(hwnd_, IDC_ADD_OBJECT), GetDlgItem(hwnd_, IDC_ADD_VALUE), &collection_);
    chooser_.FillObjects();
    chooser_.SelectObject(1);
}

bool CAddAnalysisDlg::OnCommand(WORD id, WORD code, HWND)
{
    if (id == IDC_ADD_OBJECT && code == CBN_SELENDOK) {
        chooser_.FillValues();
        // OK stays disabled while the chooser stands on a header entry.
        EnableWindow(GetDlgItem(hwnd_, IDOK), !chooser_.HeaderSelected());
        return true;
    }
    if (code != BN_CLICKED) return false;
    if (id == IDCANCEL) {
        End(IDCANCEL);
        return true;
    }
    if (id != IDOK) return false;
    const std::string reference = chooser_.GetReference();
    // A header entry or an empty reference keeps the dialog open; returning true still marks the
    // click as handled.
    if (chooser_.HeaderSelected() || reference.empty()) return true;
    // A reference r with the box checked gives "abs(r)".
    result_ = IsDlgButtonChecked(hwnd_, IDC_ADD_ABS) == BST_CHECKED ? "abs(" + reference + ")" : reference;
    End(IDOK);
    return true;
}

// ---- IF --------------------------------------------------------------------------------------

CFormulaIfDlg::CFormulaIfDlg(CAnaCollection& collection, HMODULE resources)
    : CFormulaDlgBase(resources), collection_(collection)
{
}

const DLGTABLE& CFormulaIfDlg::Template() { return kIfTemplate; }

std::string CFormulaIfDlg::Quoted(const std::string& text)
{
    // Quote marks are tested on the trimmed text but added to the untrimmed one: ` abc ` gives `"
    // abc "`, `"abc` gives `"abc"`, and an empty text gives `""`.
    const std::string inner = Trimmed(text);
    std::string out = text;
    if (inner.empty() || inner.front() != '"') out.insert(out.begin(), '"');
    if (inner.empty() || inner.back() != '"') out.push_back('"');
    return out;
}

void CFormulaIfDlg::OnInitDialog()
{
    CenterWindow();
    // Each of the three edits takes at most 255 characters.
    for (int edit : {IDC_IF_TEST, IDC_IF_TRUE, IDC_IF_FALSE}) SendDlgItemMessageA(hwnd_, edit, EM_LIMITTEXT, 255, 0);
    SetText(IDC_IF_GROUP, 5369);
    SetText(IDC_IF_TRUE_TEXT, 5218);
    SetText(IDC_IF_FALSE_TEXT, 5219);
    SetText(IDC_IF_COLOUR_TEXT, 5220);
    SetText(IDC_IF_EXPLAIN, 5221);
    SetText(IDOK, 576);
    SetText(IDCANCEL, 577);
    SetWindowTextA(hwnd_, LoadText(5368).c_str());
    for (int add : {IDC_IF_ADD_TEST, IDC_IF_ADD_TRUE, IDC_IF_ADD_FALSE})
        SetButtonIcon(GetDlgItem(hwnd_, add), resources(), 184);
    const int buttons[2] = {IDC_IF_COLOUR_TRUE, IDC_IF_COLOUR_FALSE};
    for (int i = 0; i < 2; ++i) {
        pickers_[i].SubclassWindow(GetDlgItem(hwnd_, buttons[i]));
        pickers_[i].SetDefaultText(LoadText(632));
        pickers_[i].SetCustomText(LoadText(5148));
        // Each picker starts on its default entry, which ReadValue turns into no colour suffix.
        pickers_[i].SetColor(CLR_DEFAULT_COLOR);
    }
}

void CFormulaIfDlg::InsertReference(int edit)
{
    CAddAnalysisDlg dlg(collection_, resources());
    if (dlg.DoModal(GetActiveWindow()) != IDOK) return;
    const HWND control = GetDlgItem(hwnd_, edit);
    DWORD start = 0, end = 0;
    SendMessageA(control, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // In front of the selection, which stays after the insertion.
    SendMessageA(control, EM_SETSEL, start, start);
    SendMessageA(control, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(dlg.Result().c_str()));
    SetFocus(control);
}

void CFormulaIfDlg::QuoteIfText(int edit)
{
    const std::string text = ItemText(edit);
    CFormulaParser check;
    // An empty text, or one the parser accepts, is left as it is; anything else is quoted as a
    // text constant.
    if (text.empty() || check.SetExpression(text, true) == 0) return;
    SetDlgItemTextA(hwnd_, edit, Quoted(text).c_str());
}

bool CFormulaIfDlg::ReadValue(int edit, const CColorPickerBtn& picker, std::string& value)
{
    value = ItemText(edit);
    CFormulaParser check;
    if (value.empty() || check.SetExpression(value, true) != 0) return false;
    const COLORREF colour = picker.GetColor();
    // The COLORREF is written as eight hex digits: 0x0000FF gives "=0x000000ff".
    if (colour != CLR_DEFAULT_COLOR) value += win::FormatA("=0x%08x", static_cast<unsigned>(colour));
    return true;
}

void CFormulaIfDlg::OnOK()
{
    // Only emptiness is tested here; the test's syntax is checked as part of the whole expression
    // below.
    const std::string test = ItemText(IDC_IF_TEST);
    if (test.empty()) {
        ShowError(QERR_BAD_FORMULA);
        FocusAll(IDC_IF_TEST);
        return;
    }
    std::string whenTrue, whenFalse;
    if (!ReadValue(IDC_IF_TRUE, pickers_[0], whenTrue)) {
        ShowError(QERR_BAD_FORMULA);
        FocusAll(IDC_IF_TRUE);
        return;
    }
    if (!ReadValue(IDC_IF_FALSE, pickers_[1], whenFalse)) {
        ShowError(QERR_BAD_FORMULA);
        FocusAll(IDC_IF_FALSE);
        return;
    }
    const char separator = CIntlSettings().ListSeparator();
    // With ';' as list separator, the test a>1 and the values "big" and "small" give
    // if(a>1;"big";"small").
    const std::string whole = "if(" + test + separator + whenTrue + separator + whenFalse + ")";
    CFormulaParser check;
    // Both values passed alone, so a failure of the joined expression is placed on the test edit.
    if (check.SetExpression(whole, true) != 0) {
        ShowError(QERR_BAD_FORMULA);
        FocusAll(IDC_IF_TEST);
        return;
    }
    // The parts are stored only after every check has passed, so a cancelled or refused dialog
    // leaves the results empty.
    result_ = whole;
    test_ = test;
    valueTrue_ = whenTrue;
    valueFalse_ = whenFalse;
    End(IDOK);
}

bool CFormulaIfDlg::OnCommand(WORD id, WORD code, HWND)
{
    // Leaving a value edit quotes a text that is not an expression, before OK checks it.
    if ((id == IDC_IF_TRUE || id == IDC_IF_FALSE) && code == EN_KILLFOCUS) {
        QuoteIfText(id);
        return true;
    }
    if (code != BN_CLICKED) return false;
    switch (id) {
    case IDC_IF_ADD_TEST: InsertReference(IDC_IF_TEST); return true;
    case IDC_IF_ADD_TRUE: InsertReference(IDC_IF_TRUE); return true;
    case IDC_IF_ADD_FALSE: InsertReference(IDC_IF_FALSE); return true;
    case IDOK: OnOK(); return true;
    case IDCANCEL: End(IDCANCEL); return true;
    default: return false;
    }
}
