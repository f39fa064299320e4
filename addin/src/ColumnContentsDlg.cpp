/*
 * Runs a modal dialog that picks what one summary-table column shows: a category list, that
 * category's values, image and object numbers, a label box and a header text. The dialog comes
 * from an in-memory template. DialogProc stores the object pointer at WM_INITDIALOG and routes
 * list selection changes to OnCategoryChanged and OnValueChanged. These refill the value list,
 * open the edits the category allows and rebuild the header through SetHeaderByCategory, whose
 * texts come from lists built in the constructor from resource texts. OnOK checks the two numbers,
 * then writes the choice into m_column and, when an existing column is being edited, into that
 * column too.
 */
#include "ColumnContentsDlg.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "DialogText.h"
#include "random/RandomId.h"
#include "win/commctrl.h"
#include "win/text.h"
#include "win/window.h"

namespace {

// Both lists are single-selection reports without headers and keep the selection shown when they
// lose focus.
constexpr DWORD kListStyle =
    kVisible | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER;

// Positions are in dialog units. The English texts are replaced by resource texts in OnInitDialog.
const DLGCONTROL kControls[] = {
    {IDC_COLUMN_GROUP, WC_BUTTONW, 7, 7, 276, 182, u"Column", 0, kVisible | BS_GROUPBOX, 0},
    {IDC_COLUMN_CATEGORIES, WC_LISTVIEWW, 14, 19, 110, 110, nullptr, 0, kListStyle, 0},
    {IDC_COLUMN_VALUES, WC_LISTVIEWW, 130, 19, 146, 110, nullptr, 0, kListStyle, 0},
    {IDC_COLUMN_IMAGE_LABEL, WC_STATICW, 14, 138, 58, 8, u"Image", 0, kVisible, 0},
    {IDC_COLUMN_IMAGE, WC_EDITW, 74, 136, 30, 12, nullptr, 0,
     kVisible | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER, 0},
    {IDC_COLUMN_OBJECT_LABEL, WC_STATICW, 130, 138, 60, 8, u"Object", 0, kVisible, 0},
    {IDC_COLUMN_OBJECT, WC_EDITW, 192, 136, 30, 12, nullptr, 0, kVisible | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL,
     0},
    {IDC_COLUMN_USE_LABEL, WC_BUTTONW, 14, 154, 262, 10, u"Label", 0, kVisible | WS_TABSTOP | BS_AUTOCHECKBOX, 0},
    {IDC_COLUMN_HEADER_LABEL, WC_STATICW, 14, 171, 40, 8, u"Header", 0, kVisible, 0},
    {IDC_COLUMN_HEADER, WC_EDITW, 56, 169, 220, 12, nullptr, 0, kVisible | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0},
    {IDOK, WC_BUTTONW, 179, 195, 50, 14, u"OK", 0, kVisible | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
    {IDCANCEL, WC_BUTTONW, 233, 195, 50, 14, u"Cancel", 0, kVisible | WS_TABSTOP | BS_PUSHBUTTON, 0},
};
// The dialog is 290 by 216 dialog units. The control count is taken from the array, so adding a
// control to kControls needs no other change here.
const DLGTABLE kTemplate = {IDD_SUMTABLE_COLUMN, 290, 216, kDialogStyle, u"Column Contents", 0, u"MS Shell Dlg", 8,
                            kControls, static_cast<UINT>(std::size(kControls))};

// Texts of the resource library.
constexpr UINT kCaptionText = 5227;
// These label and button texts are set in OnInitDialog; the group box reuses the caption text.
constexpr UINT kImageLabelText = 5385;
constexpr UINT kObjectLabelText = 5386;
constexpr UINT kUseLabelText = 5387;
constexpr UINT kHeaderLabelText = 5388;
constexpr UINT kOkText = 576;
constexpr UINT kCancelText = 577;
// Together these two texts form the header of text comments and of a ticked label box, with the
// object number between them.
constexpr UINT kTextCommentsText = 5039;
constexpr UINT kResultsText = 5003;
// These warnings are shown by OnOK when the image or object number is outside 1 to
// kMaxSumTagDigit.
constexpr UINT kBadImageText = 5360;
constexpr UINT kBadObjectText = 5361;
constexpr UINT kWarningCaption = 628;

// The longest value name a list keeps.
constexpr size_t kMaxNameChars = 259;

// The categories, in the order of their rows; the values of each in list order.
struct ValueDef {
    // This code is stored in the column, is carried in the value row's lParam, and is what
    // SelectFromColumn matches on.
    std::int32_t valueType;
    UINT nameText;
    // A preselected value is selected whenever its category is shown. In the table each category
    // has at most one, and without one the first row is used.
    bool preselect;
};
struct CategoryDef {
    UINT nameText;
    std::initializer_list<ValueDef> values;
    bool imageNumber;  // edit 249 enabled
    bool objects;      // edit 254 and box 262 enabled, the box ticked
};

// These are the row indexes of the first four categories, which SetHeaderByCategory treats
// specially. Every later row builds its header from the category name, the object number and the
// value name.
enum Category { kPage = 0, kImageValues = 1, kTextComments = 2, kObjectParameters = 3 };

// Each row's index is its category number in the list. SelectFromColumn takes the first row
// holding a value type, so a type repeated in a later category is never preselected from a stored
// column.
const CategoryDef kCategories[CColumnContentsDlg::kCategoryCount] = {
    {5223, {{97, 5224, true}, {98, 2323, false}}, false, false},
    {5038,
     {{10, 5012, false}, {11, 5013, false}, {12, 5014, false}, {13, 5015, false}, {14, 5016, false}, {15, 5017, false},
      {16, 5018, false}, {17, 5019, false}, {18, 5020, false}, {19, 5021, false}, {20, 5022, false}, {21, 5023, false},
      {22, 5024, false}, {23, 5025, false}, {24, 5026, false}, {25, 5027, false}},
     true, false},
    {5039, {{85, 503, true}}, true, true},
    {5040,
     {{1, 5005, false}, {2, 5006, false}, {3, 5007, false}, {4, 5008, false}, {5, 5009, false}, {6, 5010, false},
      {7, 5011, false}, {8, 5076, false}, {9, 5077, false}},
     true, false},
    {5041,
     {{32, 5035, false}, {33, 5005, false}, {34, 5006, false}, {35, 5007, false}, {40, 5036, false}, {41, 5037, false}},
     true, true},
    {5043,
     {{42, 5045, false}, {43, 5017, false}, {44, 5018, false}, {45, 5046, false}, {47, 5005, false}, {48, 5006, false},
      {49, 5007, false}, {54, 5048, false}, {56, 5049, false}, {55, 5050, false}, {57, 5051, false}, {58, 5052, false},
      {59, 5053, false}, {60, 5054, false}},
     true, true},
    {5042,
     {{61, 5017, false}, {62, 5018, false}, {63, 5046, false}, {64, 5055, false}, {65, 5005, false}, {66, 5006, false},
      {67, 5007, false}, {72, 5056, false}, {74, 5057, false}, {77, 5058, false}, {79, 5059, false}},
     true, true},
    {5044, {{83, 5035, false}, {84, 5060, false}}, true, true},
    {5080, {{86, 5081, true}}, true, true},
    {5078, {{96, 5079, true}}, true, true},
};

// The ANSI resource text is cut to 259 characters before widening, so no list name is longer than
// that.
std::u16string ResName(HMODULE resModule, UINT id)
{
    std::string text = LoadResText(resModule, id);
    if (text.size() > kMaxNameChars) text.resize(kMaxNameChars);
    return win::AnsiToWide(text);
}

std::u16string ResText(HMODULE resModule, UINT id) { return win::AnsiToWide(LoadResText(resModule, id)); }

// One extra character is reserved for the terminating null that GetWindowTextW writes. The string
// is then cut to the count it returned, which is 0 on failure.
std::u16string WindowText(HWND hwnd)
{
    const int length = GetWindowTextLengthW(hwnd);
    std::u16string text(static_cast<size_t>(length > 0 ? length : 0) + 1, u'\0');
    const int n = GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(n > 0 ? n : 0));
    return text;
}

void SetText(HWND hwnd, const std::u16string& text) { SetWindowTextW(hwnd, text.c_str()); }

// to_string gives only ASCII digits and a minus sign, so widening each character gives the same
// text.
std::u16string Decimal(std::int32_t n)
{
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

// The number the text begins with, after blanks and an optional sign, as the C library
// reads it; 0 when it does not begin with one. A number too large for 32 bits stays at
// the largest one, which every check refuses.
std::int32_t LeadingNumber(std::u16string_view text)
{
    // Blanks are space and tab through carriage return, as the C locale counts them. Examples: "
    // -12abc" gives -12, "abc" gives 0 and "+7" gives 7.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // The value is capped as soon as it passes INT32_MAX, so long input cannot overflow; its
        // negation still fits in 32 bits.
        if (value > INT32_MAX) {
            value = INT32_MAX;
            break;
        }
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

// Full-row selection is switched on here. The single column is 22 pixels narrower than the list
// window, so a list 200 pixels wide gets a 178-pixel column.
void InsertOneColumn(HWND list, const char16_t* name)
{
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    RECT rc{};
    GetWindowRect(list, &rc);
    std::u16string text(name);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = (rc.right - rc.left) - 22;
    column.pszText = text.data();
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
}

// The text is copied because pszText is not const. lParam carries the category index for the
// category list and the value type for the value list.
void InsertRow(HWND list, int row, const std::u16string& text, LPARAM param)
{
    std::u16string wide = text;
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = row;
    item.pszText = wide.data();
    item.lParam = param;
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

// Selects the row as a click would leave it: selected and focused, the list's other
// rows losing both; the list tells the dialog.
void SelectRow(HWND list, int row)
{
    LVITEMW item{};
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// Starting at -1 searches from the first row; the result is -1 when no row is selected.
int SelectedRow(HWND list)
{
    return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

}  // namespace

const DLGTABLE& ColumnContentsDlgTemplate() { return kTemplate; }

// A null column means a new column. Otherwise OnOK copies the accepted choice into the pointed-to
// column, and only when OK succeeds.
CColumnContentsDlg::CColumnContentsDlg(HMODULE resModule, SumColumn* column) : m_resModule(resModule), m_edited(column)
{
    BuildLists();
    // The id tells a new column from one read back from a tag (0).
    m_column.id = static_cast<long>(qel::CreateRandomId());
}

// Fills one name and one value list per category, in table order, so list index c always matches
// kCategories[c].
void CColumnContentsDlg::BuildLists()
{
    for (int c = 0; c < kCategoryCount; ++c) {
        const CategoryDef& def = kCategories[c];
        m_categoryNames[static_cast<size_t>(c)] = ResName(m_resModule, def.nameText);
        SumValueList& list = m_lists[static_cast<size_t>(c)];
        for (const ValueDef& value : def.values)
            list.push_back({ResName(m_resModule, value.nameText), value.preselect, value.valueType});
    }
}

// The active window is the owner. this is passed as the init parameter and is picked up by
// DialogProc at WM_INITDIALOG. The result is IDOK or IDCANCEL from EndDialog.
INT_PTR CColumnContentsDlg::DoModal()
{
    return DialogBoxIndirectParamW(nullptr, &kTemplate, GetActiveWindow(), &CColumnContentsDlg::DialogProc,
                                   reinterpret_cast<LPARAM>(this));
}

void CColumnContentsDlg::OnInitDialog(HWND hwnd)
{
    // m_hwnd is set first because DialogProc ignores list and object-edit notifications until it
    // is set. The selections made below must reach the handlers.
    m_hwnd = hwnd;
    m_categories = GetDlgItem(hwnd, IDC_COLUMN_CATEGORIES);
    m_values = GetDlgItem(hwnd, IDC_COLUMN_VALUES);

    SetResText(hwnd, m_resModule, kCaptionText);
    SetResText(GetDlgItem(hwnd, IDC_COLUMN_GROUP), m_resModule, kCaptionText);
    SetResText(GetDlgItem(hwnd, IDC_COLUMN_IMAGE_LABEL), m_resModule, kImageLabelText);
    SetResText(GetDlgItem(hwnd, IDC_COLUMN_OBJECT_LABEL), m_resModule, kObjectLabelText);
    SetResText(GetDlgItem(hwnd, IDC_COLUMN_USE_LABEL), m_resModule, kUseLabelText);
    SetResText(GetDlgItem(hwnd, IDC_COLUMN_HEADER_LABEL), m_resModule, kHeaderLabelText);
    SetResText(GetDlgItem(hwnd, IDOK), m_resModule, kOkText);
    SetResText(GetDlgItem(hwnd, IDCANCEL), m_resModule, kCancelText);
    // OK and the label box stay disabled until a category selection opens them.
    EnableWindow(GetDlgItem(hwnd, IDOK), FALSE);
    CheckDlgButton(hwnd, IDC_COLUMN_USE_LABEL, BST_UNCHECKED);
    EnableWindow(GetDlgItem(hwnd, IDC_COLUMN_USE_LABEL), FALSE);

    InsertOneColumn(m_categories, u"Param name");
    InsertOneColumn(m_values, u"Value name");
    FillCategories();
    EnableWindow(GetDlgItem(hwnd, IDC_COLUMN_IMAGE), FALSE);
    EnableWindow(GetDlgItem(hwnd, IDC_COLUMN_OBJECT), FALSE);

    // A new column starts with image and object numbers of 1. An edited column instead gets its
    // category, value and texts from SelectFromColumn.
    if (m_edited) {
        SelectFromColumn(*m_edited);
    } else {
        SetWindowTextW(GetDlgItem(hwnd, IDC_COLUMN_IMAGE), u"1");
        SetWindowTextW(GetDlgItem(hwnd, IDC_COLUMN_OBJECT), u"1");
    }
}

void CColumnContentsDlg::FillCategories()
{
    for (int c = 0; c < kCategoryCount; ++c) InsertRow(m_categories, c, m_categoryNames[static_cast<size_t>(c)], c);
}

void CColumnContentsDlg::FillValues(int category)
{
    // Set before any row is selected, because the selection notifications read it in
    // SetHeaderByCategory.
    m_shownCategory = category;
    SendMessageW(m_values, LVM_DELETEALLITEMS, 0, 0);
    const SumValueList& list = m_lists[static_cast<size_t>(category)];
    for (size_t i = 0; i < list.size(); ++i)
        InsertRow(m_values, static_cast<int>(i), list[i].name, static_cast<LPARAM>(list[i].valueType));
    int chosen = -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].preselect) {
            chosen = static_cast<int>(i);
            SelectRow(m_values, chosen);
        }
    // With no preselected row, the first row is selected; an empty list selects nothing and stays
    // at -1.
    if (chosen < 0 && !list.empty()) SelectRow(m_values, chosen = 0);
    if (chosen >= 0) SendMessageW(m_values, LVM_ENSUREVISIBLE, static_cast<WPARAM>(chosen), FALSE);
}

// Each SelectRow sends a notification that refills the values and rebuilds the header. Setting the
// object number also rebuilds the header through EN_CHANGE. The stored header is therefore written
// last, so it is the one that remains. Setting c to kCategoryCount ends the outer loop at the
// first match. If no value type matches, nothing is selected and OK stays disabled.
void CColumnContentsDlg::SelectFromColumn(const SumColumn& column)
{
    for (int c = 0; c < kCategoryCount; ++c) {
        const SumValueList& list = m_lists[static_cast<size_t>(c)];
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].valueType != column.valueType) continue;
            SelectRow(m_categories, c);
            SendMessageW(m_categories, LVM_ENSUREVISIBLE, static_cast<WPARAM>(c), FALSE);
            SelectRow(m_values, static_cast<int>(i));
            SendMessageW(m_values, LVM_ENSUREVISIBLE, i, FALSE);
            c = kCategoryCount;
            break;
        }
    }
    SetText(GetDlgItem(m_hwnd, IDC_COLUMN_IMAGE), Decimal(column.imageNumber));
    SetText(GetDlgItem(m_hwnd, IDC_COLUMN_OBJECT), Decimal(column.objectNumber));
    SetText(GetDlgItem(m_hwnd, IDC_COLUMN_HEADER), column.header);
    const HWND box = GetDlgItem(m_hwnd, IDC_COLUMN_USE_LABEL);
    // Below 32 the label box is cleared and closed. From 32 to 86 it shows the column's useLabel
    // and the header edit is opened. Above 86 both are left as the selection notifications set
    // them.
    if (column.valueType < 32) {
        CheckDlgButton(m_hwnd, IDC_COLUMN_USE_LABEL, BST_UNCHECKED);
        EnableWindow(box, FALSE);
    } else if (column.valueType <= 86) {
        CheckDlgButton(m_hwnd, IDC_COLUMN_USE_LABEL, column.useLabel ? BST_CHECKED : BST_UNCHECKED);
        EnableWindow(box, TRUE);
        EnableWindow(GetDlgItem(m_hwnd, IDC_COLUMN_HEADER), TRUE);
    }
}

int CColumnContentsDlg::SelectedCategory() const { return SelectedRow(m_categories); }

int CColumnContentsDlg::SelectedValue() const { return SelectedRow(m_values); }

// With no category selected, everything but the header is closed. Otherwise the category's flags
// open the edits. For example, text comments open both numbers and the box, and the box is ticked.
// CheckDlgButton sends no BN_CLICKED, so OnUseLabelClicked does not run here.
void CColumnContentsDlg::OnCategoryChanged()
{
    const HWND ok = GetDlgItem(m_hwnd, IDOK);
    const HWND image = GetDlgItem(m_hwnd, IDC_COLUMN_IMAGE);
    const HWND object = GetDlgItem(m_hwnd, IDC_COLUMN_OBJECT);
    const HWND box = GetDlgItem(m_hwnd, IDC_COLUMN_USE_LABEL);
    const int category = SelectedCategory();
    if (category < 0) {
        EnableWindow(ok, FALSE);
        EnableWindow(image, FALSE);
        EnableWindow(object, FALSE);
        EnableWindow(box, FALSE);
        CheckDlgButton(m_hwnd, IDC_COLUMN_USE_LABEL, BST_UNCHECKED);
        return;
    }
    EnableWindow(ok, TRUE);
    FillValues(category);
    const CategoryDef& def = kCategories[category];
    EnableWindow(image, def.imageNumber ? TRUE : FALSE);
    EnableWindow(object, def.objects ? TRUE : FALSE);
    EnableWindow(box, def.objects ? TRUE : FALSE);
    CheckDlgButton(m_hwnd, IDC_COLUMN_USE_LABEL, def.objects ? BST_CHECKED : BST_UNCHECKED);
    // Without the label the header is the one typed: its edit is open again after a
    // category whose box had closed it.
    if (!def.objects) EnableWindow(GetDlgItem(m_hwnd, IDC_COLUMN_HEADER), TRUE);
}

// Page gives the value's name only for the page-number type, and an empty header otherwise. Image
// values and object parameters give the value's name. Every other category ticks the box and
// builds a locked header: text comments give comments text, object number and results text, and
// the others give category name, object number and value name. For example, object "3" becomes
// category, "3", value.
void CColumnContentsDlg::SetHeaderByCategory()
{
    const int value = SelectedValue();
    if (value < 0 || m_shownCategory < 0) return;
    const SumValueItem& item = m_lists[static_cast<size_t>(m_shownCategory)][static_cast<size_t>(value)];
    const HWND header = GetDlgItem(m_hwnd, IDC_COLUMN_HEADER);
    const std::u16string objectText = WindowText(GetDlgItem(m_hwnd, IDC_COLUMN_OBJECT));
    switch (m_shownCategory) {
    case kPage:
        SetText(header, item.valueType == kSumPageNumber ? item.name : std::u16string());
        return;
    case kImageValues:
    case kObjectParameters:
        SetText(header, item.name);
        return;
    default:
        break;
    }
    EnableWindow(GetDlgItem(m_hwnd, IDC_COLUMN_USE_LABEL), TRUE);
    CheckDlgButton(m_hwnd, IDC_COLUMN_USE_LABEL, BST_CHECKED);
    if (m_shownCategory == kTextComments)
        SetText(header, ResText(m_resModule, kTextCommentsText) + u" " + objectText + u" " +
                            ResText(m_resModule, kResultsText));
    else
        SetText(header, m_categoryNames[static_cast<size_t>(m_shownCategory)] + u" " + objectText + u" " + item.name);
    EnableWindow(header, FALSE);
}

void CColumnContentsDlg::OnValueChanged()
{
    const HWND ok = GetDlgItem(m_hwnd, IDOK);
    // Losing the value selection closes OK; a new selection reopens it and rebuilds the header.
    if (SelectedValue() < 0) {
        EnableWindow(ok, FALSE);
        return;
    }
    EnableWindow(ok, TRUE);
    SetHeaderByCategory();
}

// Typing an object number rebuilds the header, so composed headers show the new number at once.
// Page, image-value and object-parameter headers do not include it.
void CColumnContentsDlg::OnObjectNumberChanged() { SetHeaderByCategory(); }

void CColumnContentsDlg::OnUseLabelClicked()
{
    const HWND header = GetDlgItem(m_hwnd, IDC_COLUMN_HEADER);
    // A ticked box always gives the comments form, whatever the category. Unticking replaces only
    // the edit's current selection with nothing, which the edit may undo, and reopens the edit for
    // typing.
    if (IsDlgButtonChecked(m_hwnd, IDC_COLUMN_USE_LABEL) == BST_CHECKED) {
        SetText(header, ResText(m_resModule, kTextCommentsText) + u" " +
                            WindowText(GetDlgItem(m_hwnd, IDC_COLUMN_OBJECT)) + u" " +
                            ResText(m_resModule, kResultsText));
        EnableWindow(header, FALSE);
    } else {
        SendMessageW(header, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u""));
        EnableWindow(header, TRUE);
    }
}

void CColumnContentsDlg::OnOK(HWND hwnd)
{
    const int category = SelectedCategory();
    const int value = SelectedValue();
    // category is checked as well because the value list can still show rows of the last category
    // after the category selection is lost.
    if (category < 0 || value < 0 || m_shownCategory < 0) {
        // Nothing chosen: the column stays as it was, and a new one is not added.
        EndDialog(hwnd, IDCANCEL);
        return;
    }
    const std::int32_t valueType = m_lists[static_cast<size_t>(m_shownCategory)][static_cast<size_t>(value)].valueType;
    const std::u16string header = WindowText(GetDlgItem(hwnd, IDC_COLUMN_HEADER));
    // A tag holds each number in one base-36 character: 1 to 35.
    const std::int32_t imageNumber = LeadingNumber(WindowText(GetDlgItem(hwnd, IDC_COLUMN_IMAGE)));
    if (imageNumber <= 0 || imageNumber > kMaxSumTagDigit) {
        MessageBoxA(hwnd, LoadResText(m_resModule, kBadImageText).c_str(),
                    LoadResText(m_resModule, kWarningCaption).c_str(), MB_OK | MB_ICONWARNING);
        SetFocus(GetDlgItem(hwnd, IDC_COLUMN_IMAGE));
        return;
    }
    const std::int32_t objectNumber = LeadingNumber(WindowText(GetDlgItem(hwnd, IDC_COLUMN_OBJECT)));
    if (objectNumber <= 0 || objectNumber > kMaxSumTagDigit) {
        MessageBoxA(hwnd, LoadResText(m_resModule, kBadObjectText).c_str(),
                    LoadResText(m_resModule, kWarningCaption).c_str(), MB_OK | MB_ICONWARNING);
        SetFocus(GetDlgItem(hwnd, IDC_COLUMN_OBJECT));
        return;
    }
    // m_column keeps the random id from the constructor. An edited column gets every field except
    // its id.
    m_column.valueType = valueType;
    m_column.header = header;
    m_column.imageNumber = imageNumber;
    m_column.objectNumber = objectNumber;
    m_column.useLabel = IsDlgButtonChecked(hwnd, IDC_COLUMN_USE_LABEL) == BST_CHECKED ? 1 : 0;
    if (m_edited) {
        m_edited->valueType = m_column.valueType;
        m_edited->header = m_column.header;
        m_edited->imageNumber = m_column.imageNumber;
        m_edited->objectNumber = m_column.objectNumber;
        m_edited->useLabel = m_column.useLabel;
    }
    EndDialog(hwnd, IDOK);
}

INT_PTR CALLBACK CColumnContentsDlg::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages arriving before WM_INITDIALOG find no stored pointer and return FALSE.
    if (message == WM_INITDIALOG) SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    auto* self = reinterpret_cast<CColumnContentsDlg*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (!self) return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        self->OnInitDialog(hwnd);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            self->OnOK(hwnd);
            return TRUE;
        case IDCANCEL:
            EndDialog(hwnd, IDCANCEL);
            return TRUE;
        case IDC_COLUMN_OBJECT:
            // Changes before m_hwnd is set are ignored. After that, every change, including text
            // set by SelectFromColumn, rebuilds the header.
            if (HIWORD(wParam) == EN_CHANGE && self->m_hwnd) self->OnObjectNumberChanged();
            return TRUE;
        case IDC_COLUMN_USE_LABEL:
            if (HIWORD(wParam) == BN_CLICKED) self->OnUseLabelClicked();
            return TRUE;
        default:
            return FALSE;
        }
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Only item changes from the two lists are handled, and only after OnInitDialog has set
        // m_hwnd.
        if (!header || header->code != LVN_ITEMCHANGED || !self->m_hwnd) return FALSE;
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
        // Only a change of selection counts; focus and text changes do not.
        if (!(change->uChanged & LVIF_STATE) || !((change->uNewState ^ change->uOldState) & LVIS_SELECTED))
            return FALSE;
        // Both selecting and deselecting a row reach the handlers, which re-read the current
        // selection and close OK when nothing is selected.
        if (header->idFrom == IDC_COLUMN_CATEGORIES) self->OnCategoryChanged();
        else if (header->idFrom == IDC_COLUMN_VALUES) self->OnValueChanged();
        return TRUE;
    }
    default:
        return FALSE;
    }
}
