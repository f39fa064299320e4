/*
 * Runs the DeltaT dialog, which edits the label and the expression of one difference analysis held
 * in a CAnaCollection. The dialog is built from an in-code control table. On init, the two
 * CAnaChooser pairs are attached to their object and value combo boxes and filled, and Preselect
 * then chooses their entries either from the stored expression or from the first measured
 * analyses. Every change of a pair or of the abs box rewrites the expression through Rebuild. OnOK
 * checks the label and the expression before writing both to the collection.
 */
#include "DeltaTDlg.h"

#include "FormulaParser.h"
#include "QelError.h"
#include "win/text.h"

namespace {

// Drop-down lists, so the user can only choose from the entries offered.
constexpr DWORD kDropList = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;

// The empty texts are filled by SetText in OnInitDialog.
const DLGCONTROL kControls[] = {
    {IDC_DT_LABEL_GROUP, WC_BUTTONW, 7, 4, 246, 30, u"", 0, WS_VISIBLE | BS_GROUPBOX, 0},
    {IDC_DT_LABEL, WC_EDITW, 14, 16, 232, 12, nullptr, 0, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0},
    {IDC_DT_PAIR_GROUP, WC_BUTTONW, 7, 38, 246, 74, u"", 0, WS_VISIBLE | BS_GROUPBOX, 0},
    {IDC_DT_OBJECT1, WC_COMBOBOXW, 14, 50, 122, 120, nullptr, 0, kDropList, 0},
    {IDC_DT_VALUE1, WC_COMBOBOXW, 142, 50, 104, 120, nullptr, 0, kDropList, 0},
    {IDC_DT_MINUS, WC_STATICW, 14, 66, 232, 10, u"", 0, WS_VISIBLE, 0},
    {IDC_DT_OBJECT2, WC_COMBOBOXW, 14, 78, 122, 120, nullptr, 0, kDropList, 0},
    {IDC_DT_VALUE2, WC_COMBOBOXW, 142, 78, 104, 120, nullptr, 0, kDropList, 0},
    {IDC_DT_ABS, WC_BUTTONW, 14, 96, 150, 10, u"", 0, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0},
    {IDC_DT_EXPRESSION, WC_EDITW, 7, 118, 246, 12, nullptr, 0, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0},
    {IDOK, WC_BUTTONW, 147, 138, 50, 14, u"", 0, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
    {IDCANCEL, WC_BUTTONW, 203, 138, 50, 14, u"", 0, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
};
QEL_DLG_TABLE(kTemplate, IDD_DELTAT, 260, 160, kControls);

// Whether the function abs is named outside square brackets.
bool namesAbs(const std::string& text)
{
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '[') ++depth;
        else if (text[i] == ']' && depth > 0) --depth;
        else if (depth == 0 && i + 3 <= text.size() && EqualNoCase(text.substr(i, 3), "abs")) return true;
    }
    return false;
}

// The analysis types Preselect may pick as measured values; entries of any other type are skipped.
bool isMeasuredArea(long type)
{
    switch (type) {
    case kAnaSpot:
    case kAnaBox:
    case kAnaEllipse:
    case kAnaPolygon:
    case kAnaLine:
    case kAnaPolyline:
        return true;
    default:
        return false;
    }
}

}  // namespace

CDeltaTDlg::CDeltaTDlg(long analysisId, const std::string& caption, IQelAnalysis* analysis, HMODULE resources)
    : CFormulaDlgBase(resources), id_(analysisId), caption_(caption)
{
    // The collection is initialised from the SDK interface when the analysis object offers one,
    // and from the analysis object itself otherwise.
    CComQIPtr<IQelIRSDK> sdk(analysis);
    collection_.Init(sdk ? static_cast<IUnknown*>(sdk.p) : static_cast<IUnknown*>(analysis), analysisId);
}

const DLGTABLE& CDeltaTDlg::Template() { return kTemplate; }

void CDeltaTDlg::OnInitDialog()
{
    CenterWindow();
    SetWindowTextA(hwnd_, caption_.c_str());
    // These limits match the cuts in OnOK: 63 characters for the label and 255 for the expression.
    SendDlgItemMessageA(hwnd_, IDC_DT_LABEL, EM_LIMITTEXT, 63, 0);
    SendDlgItemMessageA(hwnd_, IDC_DT_EXPRESSION, EM_LIMITTEXT, 255, 0);
    SetText(IDC_DT_LABEL_GROUP, 504);
    SetText(IDC_DT_PAIR_GROUP, 1500);
    SetText(IDC_DT_MINUS, 1504);
    SetText(IDOK, 576);
    SetText(IDCANCEL, 577);
    SetText(IDC_DT_ABS, 5211);
    SetDlgItemTextA(hwnd_, IDC_DT_LABEL, collection_.Current().label.c_str());
    SetDlgItemTextA(hwnd_, IDC_DT_EXPRESSION, collection_.Current().expression.c_str());
    // Both pairs read the same collection, so they offer the same objects.
    first_.Attach(GetDlgItem(hwnd_, IDC_DT_OBJECT1), GetDlgItem(hwnd_, IDC_DT_VALUE1), &collection_);
    second_.Attach(GetDlgItem(hwnd_, IDC_DT_OBJECT2), GetDlgItem(hwnd_, IDC_DT_VALUE2), &collection_);
    first_.FillObjects();
    second_.FillObjects();
    // Preselect runs last because it needs filled pairs and the stored expression already shown.
    Preselect();
}

bool CDeltaTDlg::Choose(CAnaChooser& pair, const std::string& object, const std::string& member)
{
    // When the object is found in the pair, it is selected, followed by the member among its
    // values. When it is not found, success is still reported if some collection entry carries
    // that label, and the pair is left unchanged.
    const int index = pair.FindObject(object);
    if (index >= 0) {
        pair.SelectObject(index);
        pair.SelectValue(member);
    }
    if (index >= 0) return true;
    for (const AnaEntry& e : collection_.Entries())
        if (EqualNoCase(e.label, object)) return true;
    return false;
}

void CDeltaTDlg::Preselect()
{
    const std::string stored = collection_.Current().expression;
    CFormulaParser check;
    // A stored expression that parses supplies the selections: its first reference goes to the
    // first pair and its second to the second pair. The abs box is checked when namesAbs finds
    // abs. The expression is rebuilt only when both references were found, so a stored expression
    // that the pairs cannot represent keeps its text.
    if (!stored.empty() && check.SetExpression(stored, true) == 0) {
        const std::vector<CFormulaParser::Reference>& refs = check.References();
        const bool found1 = refs.size() > 0 && Choose(first_, refs[0].objectName, refs[0].memberName);
        const bool found2 = refs.size() > 1 && Choose(second_, refs[1].objectName, refs[1].memberName);
        if (namesAbs(stored)) CheckDlgButton(hwnd_, IDC_DT_ABS, BST_CHECKED);
        if (found1 && found2) Rebuild();
        return;
    }
    // Without a usable expression, the first two entries of measured type, in collection order, go
    // to the first and the second pair.
    bool got1 = false, got2 = false;
    for (const AnaEntry& e : collection_.Entries()) {
        if (!isMeasuredArea(e.type)) continue;
        CAnaChooser& pair = got1 ? second_ : first_;
        const int index = pair.FindAnalysis(e.id);
        if (index >= 0) pair.SelectObject(index);
        if (!got1) {
            got1 = true;
        } else {
            got2 = true;
            break;
        }
    }
    // When there is no measured entry, the first pair takes object index 1, but only if it has
    // more than one object.
    if (!got1 && first_.ObjectCount() > 1) first_.SelectObject(1);
    // Without a second measured entry, the second pair takes object 1 and value index 0 if it has
    // at least two objects, and object 0 and value index 1 otherwise. Example: with 3 objects it
    // gets object 1 and value 0; with 1 object it gets object 0 and value 1.
    if (!got2) {
        const int count = second_.ObjectCount();
        second_.SelectObject(count > 1 ? 1 : 0);
        second_.SelectValueIndex(count < 2 ? 1 : 0);
    }
    Rebuild();
}

void CDeltaTDlg::Rebuild()
{
    // Nothing is written while either pair shows a header entry, so the expression keeps its last
    // text.
    if (first_.HeaderSelected() || second_.HeaderSelected()) return;
    const bool absolute = IsDlgButtonChecked(hwnd_, IDC_DT_ABS) == BST_CHECKED;
    const std::string ref1 = first_.GetReference(), ref2 = second_.GetReference();
    // Example: the references A and B with abs checked give "abs(A - B)", and A alone with abs
    // checked gives "abs(A)".
    std::string text = absolute ? "abs(" : "";
    text += ref1;
    if (!ref1.empty() && !ref2.empty()) text += " - " + ref2;
    if (absolute) text += ")";
    SetDlgItemTextA(hwnd_, IDC_DT_EXPRESSION, text.c_str());
}

void CDeltaTDlg::OnOK()
{
    // The label is cut to 63 characters before it is checked. An empty label stops OK and puts the
    // focus on the field.
    const std::string label = ItemText(IDC_DT_LABEL).substr(0, 63);
    if (label.empty()) {
        ShowError(QERR_BAD_LABEL);
        FocusAll(IDC_DT_LABEL);
        return;
    }
    // SDK verification runs only when the collection has an IQelAnalysis3.
    if (IQelAnalysis3* analysis = collection_.Analysis()) {
        CComBSTR text(win::AnsiToWide(label));
        LONG error = 0;
        // A failed call leaves the label unverified; the SDK judges it again when it is set.
        if (SUCCEEDED(analysis->VerifyAnaLabel(id_, text, &error)) && error != 0) {
            ShowError(error);
            FocusAll(IDC_DT_LABEL);
            return;
        }
    }
    const std::string expression = ItemText(IDC_DT_EXPRESSION).substr(0, 255);
    CFormulaParser check;
    // The expression is parsed in its localised form. An empty or unparsable expression is
    // refused, and the focus is not moved.
    if (expression.empty() || check.SetExpression(expression, true) != 0) {
        ShowError(QERR_BAD_FORMULA);
        return;
    }
    // What the SDK refuses is told, and the dialog stays for the user to correct it.
    if (const long error = collection_.SetLabel(id_, label)) {
        ShowError(error);
        FocusAll(IDC_DT_LABEL);
        return;
    }
    if (const long error = collection_.SetExpression(id_, expression)) {
        ShowError(error);
        return;
    }
    End(IDOK);
}

// Returns true for notifications handled here and false to leave the rest to the base class. Combo
// notifications other than CBN_SELENDOK are passed on.
bool CDeltaTDlg::OnCommand(WORD id, WORD code, HWND)
{
    switch (id) {
    case IDC_DT_OBJECT1:
    case IDC_DT_OBJECT2:
        if (code != CBN_SELENDOK) return false;
        {
            CAnaChooser& pair = id == IDC_DT_OBJECT1 ? first_ : second_;
            // Changing an object refills its values first, so Rebuild reads a value of the new
            // object.
            pair.FillValues();
            if (!pair.HeaderSelected()) Rebuild();
        }
        return true;
    case IDC_DT_VALUE1:
    case IDC_DT_VALUE2:
        if (code != CBN_SELENDOK) return false;
        Rebuild();
        return true;
    case IDC_DT_ABS:
        if (code == BN_CLICKED) Rebuild();
        return true;
    case IDOK:
        if (code == BN_CLICKED) OnOK();
        return true;
    case IDCANCEL:
        if (code == BN_CLICKED) End(IDCANCEL);
        return true;
    default:
        return false;
    }
}
