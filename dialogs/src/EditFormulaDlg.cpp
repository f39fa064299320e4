/*
 * Runs the formula editor dialog. It has edit boxes for a formula's label and expression, a keypad
 * of owner-drawn keys that insert text at the caret, a precision list and a degrees/radians
 * choice. Each key is described once in kKeys, and OnCommand and OnDrawItem look keys up there by
 * control id. The digit, word and sign faces are drawn into three image lists by MakeStrips during
 * init and freed on destruction. OnOK validates the label and the expression, refuses a formula
 * that IsCircular finds reaching itself through other formulas, and only then writes into the
 * AnaEntry held by reference.
 */
#include "EditFormulaDlg.h"

#include <cstring>
#include <set>

#include "ButtonIcon.h"
#include "EditNumber.h"
#include "FormulaParser.h"
#include "FormulaDlgs.h"
#include "QelError.h"
#include "win/text.h"

namespace {

// Faces: the strips of the keypad, a key drawn with text, or the plain push button that
// shows the analysis icon ("A" without the resource library).
enum Face { kDigits, kWords, kSigns, kText, kPlain };

// image is the index of the key's face in its strip. Keys with the kText face draw their character
// as text instead.
struct Key {
    WORD id;
    Face face;
    int image;
    const char* text;  // what it inserts; null for the keys that act
    bool function;     // the caret goes back between the parentheses
};

// Sign keys use strip indices 0 to 5 and 8 to 18. Indices 6 and 7 hold the "." and "," faces,
// while the decimal and list keys draw their character from the locale as text.
const Key kKeys[] = {
    {1013, kDigits, 0, "0", false}, {1010, kDigits, 1, "1", false}, {1011, kDigits, 2, "2", false},
    {1012, kDigits, 3, "3", false}, {1007, kDigits, 4, "4", false}, {1008, kDigits, 5, "5", false},
    {1009, kDigits, 6, "6", false}, {1001, kDigits, 7, "7", false}, {1002, kDigits, 8, "8", false},
    {1003, kDigits, 9, "9", false},
    {IDC_KEY_DECIMAL, kText, 6, nullptr, false}, {IDC_KEY_LIST, kText, 7, nullptr, false},
    {1020, kSigns, 0, "(", false}, {1021, kSigns, 1, ")", false}, {1016, kSigns, 2, "/", false},
    {1017, kSigns, 3, "*", false}, {1018, kSigns, 4, "-", false}, {1019, kSigns, 5, "+", false},
    {1029, kSigns, 8, "log()", true}, {1030, kSigns, 9, "ln()", true}, {1032, kSigns, 10, "^", false},
    {1031, kSigns, 11, "abs()", true}, {IDC_KEY_PI, kSigns, 12, "3.14159", false},
    {1025, kSigns, 13, "sin()", true}, {1026, kSigns, 14, "cos()", true}, {1027, kSigns, 15, "tan()", true},
    {IDC_KEY_IF, kSigns, 16, nullptr, false}, {1034, kSigns, 17, "max()", true}, {1035, kSigns, 18, "min()", true},
    {IDC_KEY_BACK, kWords, 0, nullptr, false}, {IDC_KEY_CLEAR, kWords, 1, nullptr, false},
    {IDC_KEY_ADD, kPlain, 0, nullptr, false},
};

// A linear search that returns null for ids that are not keys, such as IDOK or the edit boxes.
const Key* findKey(WORD id)
{
    for (const Key& k : kKeys)
        if (k.id == id) return &k;
    return nullptr;
}

// The faces the strips show, in image order.
const char16_t* const kDigitFaces[] = {u"0", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9"};
// The nth face fills the nth cell of its strip, so this order must match the image indices in
// kKeys. The last sign face is empty and gives a blank cell.
const char16_t* const kWordFaces[] = {u"Backspace", u"C"};
const char16_t* const kSignFaces[] = {u"(", u")", u"/", u"*", u"-", u"+", u".", u",", u"log", u"ln",
                                      u"x^y", u"abs", u"\u03C0", u"sin", u"cos", u"tan", u"if", u"max", u"min", u""};

// The background of each strip. makeStrip later replaces every pixel of exactly this colour with
// the button face colour.
constexpr COLORREF kMaskColour = RGB(192, 192, 192);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
// OnDrawItem insets the text and the focus rectangle by twice this value.
constexpr int kEdge = 2;  // the system's edge width and height

// Key grid: columns are 24 units apart starting at 7, and rows are 22 apart starting at 76. Keys
// are 22 by 20, and wide keys are 46 wide, which spans two columns. Example: column 3, row 2 lies
// at 79, 120.
constexpr short kx(int column) { return static_cast<short>(7 + 24 * column); }
constexpr short ky(int row) { return static_cast<short>(76 + 22 * row); }
constexpr DWORD kKeyStyle = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;

#define KEY(id, c, r) {id, WC_BUTTONW, kx(c), ky(r), 22, 20, u"", 0, kKeyStyle, 0}
#define WIDE_KEY(id, c, r) {id, WC_BUTTONW, kx(c), ky(r), 46, 20, u"", 0, kKeyStyle, 0}

// Every key id here must also appear in kKeys, because OnCommand and OnDrawItem look keys up
// there.
const DLGCONTROL kControls[] = {
    {IDC_EF_LABEL_GROUP, WC_BUTTONW, 7, 4, 246, 30, u"", 0, WS_VISIBLE | BS_GROUPBOX, 0},
    {IDC_EF_LABEL, WC_EDITW, 14, 16, 232, 12, nullptr, 0, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0},
    {IDC_EF_EXPRESSION_GROUP, WC_BUTTONW, 7, 38, 246, 30, u"", 0, WS_VISIBLE | BS_GROUPBOX, 0},
    {IDC_EF_EXPRESSION, WC_EDITW, 14, 50, 232, 12, nullptr, 0, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL,
     0},
    WIDE_KEY(IDC_KEY_BACK, 0, 0), WIDE_KEY(IDC_KEY_CLEAR, 2, 0), KEY(1020, 4, 0), KEY(1021, 5, 0),
    KEY(IDC_KEY_IF, 6, 0),
    {IDC_KEY_ADD, WC_BUTTONW, kx(7), ky(0), 22, 20, u"A", 0, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_ICON, 0},
    KEY(1001, 0, 1), KEY(1002, 1, 1), KEY(1003, 2, 1), KEY(1016, 3, 1), KEY(1025, 4, 1), KEY(1026, 5, 1),
    KEY(1027, 6, 1), KEY(IDC_KEY_PI, 7, 1),
    KEY(1007, 0, 2), KEY(1008, 1, 2), KEY(1009, 2, 2), KEY(1017, 3, 2), KEY(1029, 4, 2), KEY(1030, 5, 2),
    KEY(1031, 6, 2), KEY(1032, 7, 2),
    KEY(1010, 0, 3), KEY(1011, 1, 3), KEY(1012, 2, 3), KEY(1018, 3, 3), KEY(1034, 4, 3), KEY(1035, 5, 3),
    KEY(1013, 0, 4), KEY(IDC_KEY_DECIMAL, 1, 4), KEY(IDC_KEY_LIST, 2, 4), KEY(1019, 3, 4),
    {IDC_EF_PRECISION_TEXT, WC_STATICW, 205, 78, 48, 10, u"", 0, WS_VISIBLE, 0},
    {IDC_EF_PRECISION, WC_COMBOBOXW, 205, 90, 48, 80, nullptr, 0, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
     0},
    {IDC_EF_DEGREES, WC_BUTTONW, 205, 110, 48, 10, u"", 0, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0},
    {IDC_EF_RADIANS, WC_BUTTONW, 205, 122, 48, 10, u"", 0, WS_VISIBLE | BS_AUTORADIOBUTTON, 0},
    {IDOK, WC_BUTTONW, 205, 150, 48, 14, u"", 0, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0},
    {IDCANCEL, WC_BUTTONW, 205, 168, 48, 14, u"", 0, WS_VISIBLE | WS_TABSTOP, 0},
};

#undef KEY
#undef WIDE_KEY

QEL_DLG_TABLE(kTemplate, IDD_EDIT_FORMULA, 260, 188, kControls);

// Parses the expression and, for each reference of kind 1, returns true when its object name
// matches an own label. Otherwise it follows a formula of that name recursively through its stored
// expression (not localised). entered marks the formulas already followed and is never cleared, so
// each formula is followed at most once and a cycle among other formulas cannot recurse forever.
// An expression that fails to parse counts as not reaching. Example: if F refers to G and G's
// stored expression refers to F, then G is entered, its reference matches F, and the result is
// true.
bool reachesOwn(const std::string& expression, bool localised, const std::vector<std::string>& own,
                const std::vector<std::pair<std::string, std::string>>& formulas, std::vector<bool>& entered)
{
    CFormulaParser check;
    if (check.SetExpression(expression, localised) != 0) return false;
    for (const CFormulaParser::Reference& ref : check.References()) {
        if (ref.kind != 1) continue;
        for (const std::string& label : own)
            if (EqualNoCase(ref.objectName, label)) return true;
        for (size_t i = 0; i < formulas.size(); ++i) {
            if (entered[i] || !EqualNoCase(ref.objectName, formulas[i].first)) continue;
            entered[i] = true;
            if (reachesOwn(formulas[i].second, false, own, formulas, entered)) return true;
        }
    }
    return false;
}

// Two single-pixel edges: raised (light at the top left) or sunken (dark there).
void drawEdge(HDC dc, RECT rc, bool raised)
{
    const COLORREF topLeft = raised ? kWhite : GetSysColor(COLOR_BTNSHADOW);
    const COLORREF bottomRight = raised ? GetSysColor(COLOR_BTNSHADOW) : kWhite;
    HPEN light = CreatePen(PS_SOLID, 1, topLeft);
    HPEN dark = CreatePen(PS_SOLID, 1, bottomRight);
    HGDIOBJ old = SelectObject(dc, light);
    MoveToEx(dc, rc.left, rc.bottom - 1, nullptr);
    LineTo(dc, rc.left, rc.top);
    LineTo(dc, rc.right - 1, rc.top);
    SelectObject(dc, dark);
    MoveToEx(dc, rc.right - 1, rc.top, nullptr);
    LineTo(dc, rc.right - 1, rc.bottom - 1);
    LineTo(dc, rc.left - 1, rc.bottom - 1);
    SelectObject(dc, old);
    DeleteObject(light);
    DeleteObject(dark);
}

void drawFocus(HDC dc, RECT rc)
{
    HPEN dots = CreatePen(PS_DOT, 1, GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ oldPen = SelectObject(dc, dots);
    // NULL_BRUSH leaves the inside unfilled, so only the dotted outline is drawn.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, rc.left, rc.top, rc.right, rc.bottom);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(dots);
}

void fillRect(HDC dc, const RECT& rc, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
}

// A strip of faces drawn in one colour on the mask colour, which then becomes the button
// face: the keys are always drawn on it, so the list needs no mask of its own.
HIMAGELIST makeStrip(int cx, int cy, const char16_t* const* faces, int count, COLORREF colour, LONG fontHeight,
                     const std::vector<COLORREF>& colours = {})
{
    // Draws all count faces side by side into one top-down 32-bit DIB that is cx*count wide
    // (negative height), then adds it to an image list that splits it into count images of cx by
    // cy. When colours is given, it sets the text colour per face. Returns null when the list or
    // the DIB cannot be made.
    HIMAGELIST list = ImageList_Create(cx, cy, ILC_COLOR24 | ILC_MASK, count, 0);
    if (!list) return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = cx * count;
    info.bmiHeader.biHeight = -cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP strip = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Every object made so far is freed before returning null.
    if (!strip || !bits) {
        if (strip) DeleteObject(strip);
        DeleteDC(dc);
        ImageList_Destroy(list);
        return nullptr;
    }
    HGDIOBJ oldBitmap = SelectObject(dc, strip);
    RECT all{0, 0, cx * count, cy};
    fillRect(dc, all, kMaskColour);
    LOGFONTW font{};
    font.lfHeight = fontHeight;
    font.lfWeight = FW_BOLD;
    // sizeof includes the terminating zero, so the face name is copied with its terminator.
    std::memcpy(font.lfFaceName, u"MS Shell Dlg", sizeof(u"MS Shell Dlg"));
    HFONT hfont = CreateFontIndirectW(&font);
    HGDIOBJ oldFont = SelectObject(dc, hfont);
    SetBkMode(dc, TRANSPARENT);
    for (int i = 0; i < count; ++i) {
        SetTextColor(dc, static_cast<size_t>(i) < colours.size() ? colours[static_cast<size_t>(i)] : colour);
        RECT cell{i * cx, 0, (i + 1) * cx, cy};
        DrawTextW(dc, faces[i], -1, &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    SelectObject(dc, oldFont);
    DeleteObject(hfont);
    SelectObject(dc, oldBitmap);
    // 32-bit pixels are blue, green, red, unused.
    auto* px = static_cast<DWORD*>(bits);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // The mask colour 192,192,192 has equal red, green and blue, so it has the same value in
    // either byte order.
    const DWORD mask = 0xC0C0C0u;
    // A COLORREF keeps red in its low byte, while this pixel keeps red at bit 16, so red is
    // shifted there. Example: a face colour of RGB(240,240,240) gives 0xF0F0F0.
    const DWORD faceBgr = (static_cast<DWORD>(GetRValue(face)) << 16) | (static_cast<DWORD>(GetGValue(face)) << 8) |
                          GetBValue(face);
    // Only pixels that exactly match the mask colour change. Pixels of any other value, such as
    // blended text edges, stay as drawn.
    for (size_t i = 0, n = static_cast<size_t>(cx) * count * cy; i < n; ++i)
        if ((px[i] & 0xFFFFFFu) == mask) px[i] = faceBgr;
    // The image list copies the bitmap, so the strip and the DC are released here.
    ImageList_Add(list, strip, nullptr);
    DeleteObject(strip);
    DeleteDC(dc);
    return list;
}

}  // namespace

bool IsCircular(const std::string& expression, bool localised, const std::vector<std::string>& ownLabels,
                const std::vector<std::pair<std::string, std::string>>& formulas)
{
    // Each call gets a fresh vector of flags, one per formula, all false.
    std::vector<bool> entered(formulas.size(), false);
    return reachesOwn(expression, localised, ownLabels, formulas, entered);
}

// Keeps references to the collection and the entry, so both must outlive the dialog. The entry is
// written only by OnOK.
CEditFormulaDlg::CEditFormulaDlg(CAnaCollection& collection, AnaEntry& entry, Mode mode, HMODULE resources)
    : CFormulaDlgBase(resources), collection_(collection), entry_(entry), mode_(mode)
{
}

CEditFormulaDlg::~CEditFormulaDlg() { FreeStrips(); }

const DLGTABLE& CEditFormulaDlg::Template() { return kTemplate; }

std::string CEditFormulaDlg::KeyText(WORD id)
{
    const Key* key = findKey(id);
    // Returns an empty string for action keys and for ids that are not keys.
    return key && key->text ? key->text : "";
}

void CEditFormulaDlg::MakeStrips()
{
    // Freeing first means a second call does not leave the old lists behind. Word cells are 66
    // wide to fit "Backspace". The signs are red, except "." and "," at indices 6 and 7, which are
    // blue.
    FreeStrips();
    digits_ = makeStrip(32, 32, kDigitFaces, 10, kBlue, -14);
    words_ = makeStrip(66, 32, kWordFaces, 2, kRed, -11);
    std::vector<COLORREF> signColours(20, kRed);
    signColours[6] = signColours[7] = kBlue;
    signs_ = makeStrip(32, 32, kSignFaces, 20, kRed, -14, signColours);
}

void CEditFormulaDlg::FreeStrips()
{
    // Each handle is set to null after it is destroyed, so a later call, such as the destructor's,
    // does nothing.
    for (HIMAGELIST* list : {&digits_, &words_, &signs_}) {
        if (*list) ImageList_Destroy(*list);
        *list = nullptr;
    }
}

void CEditFormulaDlg::OnInitDialog()
{
    const CIntlSettings intl;
    // The separators are read once, at init. The decimal and list keys both insert and show these
    // characters.
    decimal_ = intl.DecimalSeparator();
    list_ = intl.ListSeparator();
    // The entry's label at opening, kept for the circularity check in OnOK after the user edits
    // the field.
    openingLabel_ = entry_.label;
    CenterWindow();
    SendDlgItemMessageA(hwnd_, IDC_EF_LABEL, EM_LIMITTEXT, 63, 0);
    SendDlgItemMessageA(hwnd_, IDC_EF_EXPRESSION, EM_LIMITTEXT, 255, 0);
    SetDlgItemTextA(hwnd_, IDC_EF_LABEL, entry_.label.c_str());
    SetDlgItemTextA(hwnd_, IDC_EF_EXPRESSION, entry_.expression.c_str());
    MakeStrips();
    SetButtonIcon(GetDlgItem(hwnd_, IDC_KEY_ADD), resources(), 184);
    SetText(IDC_EF_LABEL_GROUP, 504);
    SetText(IDC_EF_EXPRESSION_GROUP, 593);
    SetText(IDC_EF_DEGREES, 5212);
    SetText(IDC_EF_RADIANS, 5213);
    SetText(IDOK, 576);
    SetText(IDCANCEL, 577);
    SetText(IDC_EF_PRECISION_TEXT, 5371);
    SetWindowTextA(hwnd_, LoadText(mode_ == kNew ? 5366 : 5367).c_str());
    // Item i has the text of i, so the selection index equals the precision. A stored precision
    // outside 0 to 5 leaves no item selected.
    for (int i = 0; i <= 5; ++i) {
        const std::string item = win::FormatA("%d", i);
        SendDlgItemMessageA(hwnd_, IDC_EF_PRECISION, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }
    if (entry_.precision >= 0 && entry_.precision <= 5)
        SendDlgItemMessageA(hwnd_, IDC_EF_PRECISION, CB_SETCURSEL, static_cast<WPARAM>(entry_.precision), 0);
    CheckRadioButton(hwnd_, IDC_EF_DEGREES, IDC_EF_RADIANS, entry_.radians ? IDC_EF_RADIANS : IDC_EF_DEGREES);
    SetFocus(GetDlgItem(hwnd_, IDC_EF_EXPRESSION));
}

void CEditFormulaDlg::Insert(const std::string& text, bool function)
{
    const HWND edit = GetDlgItem(hwnd_, IDC_EF_EXPRESSION);
    // Replaces the selection with an undoable edit. For a function key such as "sin()", when no
    // selection remains afterwards, the caret steps back one character so it lands between the
    // parentheses.
    SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
    if (function) {
        DWORD start = 0, end = 0;
        SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        if (start == end && start > 0) SendMessageA(edit, EM_SETSEL, start - 1, start - 1);
    }
    SetFocus(edit);
}

void CEditFormulaDlg::Backspace()
{
    const HWND edit = GetDlgItem(hwnd_, IDC_EF_EXPRESSION);
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // With no selection, the character before the caret is selected first, and then the selection
    // is replaced with nothing. At the very start of the text the empty selection is replaced,
    // which changes nothing. An existing selection is simply deleted.
    if (start == end) {
        if (start > 0) --start;
        SendMessageA(edit, EM_SETSEL, start, end);
        SendMessageA(edit, EM_SCROLLCARET, 0, 0);
    }
    SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(""));
    SetFocus(edit);
}

void CEditFormulaDlg::Clear()
{
    const HWND edit = GetDlgItem(hwnd_, IDC_EF_EXPRESSION);
    // Selecting 0 to -1 covers the whole text, and replacing it through EM_REPLACESEL keeps Clear
    // undoable.
    SendMessageA(edit, EM_SETSEL, 0, -1);
    SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(""));
    SetFocus(edit);
}

bool CEditFormulaDlg::OnCommand(WORD id, WORD code, HWND)
{
    // IDOK and IDCANCEL act on any notification code. Keys act only on BN_CLICKED and swallow
    // other codes, and ids that are not keys return false to the base class.
    if (id == IDOK) {
        OnOK();
        return true;
    }
    if (id == IDCANCEL) {
        End(IDCANCEL);
        return true;
    }
    const Key* key = findKey(id);
    if (!key) return false;
    if (code != BN_CLICKED) return true;
    switch (id) {
    case IDC_KEY_DECIMAL: Insert(std::string(1, decimal_), false); break;
    case IDC_KEY_LIST: Insert(std::string(1, list_), false); break;
    case IDC_KEY_BACK: Backspace(); break;
    case IDC_KEY_CLEAR: Clear(); break;
    case IDC_KEY_IF: {
        // The If and Add dialogs are modal on the active window, and their result is inserted only
        // on OK.
        CFormulaIfDlg dlg(collection_, resources());
        if (dlg.DoModal(GetActiveWindow()) == IDOK) Insert(dlg.Result(), false);
        break;
    }
    case IDC_KEY_ADD: {
        CAddAnalysisDlg dlg(collection_, resources());
        if (dlg.DoModal(GetActiveWindow()) == IDOK) Insert(dlg.Result(), false);
        break;
    }
    default:
        // Plain keys insert their text, and function keys also place the caret between the
        // parentheses.
        Insert(key->text, key->function);
        break;
    }
    return true;
}

void CEditFormulaDlg::OnOK()
{
    const std::string label = ItemText(IDC_EF_LABEL).substr(0, 63);
    // The label must be non-empty and must contain no square brackets.
    if (label.empty() || label.size() > 64 || label.find_first_of("[]") != std::string::npos) {
        ShowError(QERR_BAD_LABEL);
        FocusAll(IDC_EF_LABEL);
        return;
    }
    const std::string expression = ItemText(IDC_EF_EXPRESSION).substr(0, 255);
    CFormulaParser check;
    // The typed expression is parsed in its localised form, while the other formulas are parsed as
    // stored.
    if (expression.empty() || check.SetExpression(expression, true) != 0) {
        ShowError(QERR_BAD_FORMULA);
        FocusAll(IDC_EF_EXPRESSION);
        return;
    }
    // The formula goes by the label it had and by the one typed now: a reference to either
    // would make it depend on itself.
    std::vector<std::string> own{openingLabel_};
    if (!EqualNoCase(label, openingLabel_)) own.push_back(label);
    std::vector<std::pair<std::string, std::string>> formulas;
    // The edited formula is left out by id, so its old expression takes no part. An entry with id
    // -1 leaves out nothing.
    for (const AnaEntry* f : collection_.Formulas())
        if (f->id != entry_.id || entry_.id == -1) formulas.emplace_back(f->label, f->invariant);
    if (IsCircular(expression, true, own, formulas)) {
        ShowError(QERR_CIRCULAR_FORMULA);
        FocusAll(IDC_EF_EXPRESSION);
        return;
    }
    entry_.expression = expression;
    // invariant holds the expression converted by ToStoredForm, while expression keeps the text as
    // typed.
    entry_.invariant = expression;
    ToStoredForm(entry_.invariant);
    entry_.label = label;
    entry_.radians = IsDlgButtonChecked(hwnd_, IDC_EF_RADIANS) == BST_CHECKED ? 1 : 0;
    // Without a choice the formula keeps the precision it shows (a new one shows 1).
    const LRESULT precision = SendDlgItemMessageA(hwnd_, IDC_EF_PRECISION, CB_GETCURSEL, 0, 0);
    // Example: a new entry with precision -1 and no choice made gets 1.
    if (precision >= 0 && precision <= 5) entry_.precision = static_cast<short>(precision);
    else if (entry_.precision < 0 || entry_.precision > 5) entry_.precision = 1;
    End(IDOK);
}

bool CEditFormulaDlg::OnDrawItem(const DRAWITEMSTRUCT& item)
{
    // Draws only the keys in kKeys that are buttons and returns false for any other item. The face
    // colour is filled first, then the content, then the edge (raised normally, sunken while
    // pushed) and the dotted focus rectangle, inset by twice kEdge.
    const Key* key = findKey(static_cast<WORD>(item.CtlID));
    if (!key || item.CtlType != ODT_BUTTON) return false;
    const HDC dc = item.hDC;
    const RECT rc = item.rcItem;
    const bool pushed = (item.itemState & ODS_SELECTED) != 0;
    fillRect(dc, rc, GetSysColor(COLOR_BTNFACE));
    RECT inner{rc.left + 2 * kEdge, rc.top + 2 * kEdge, rc.right - 2 * kEdge, rc.bottom - 2 * kEdge};
    if (key->face == kText) {
        // The separator byte goes through unsigned char, so a byte above 127 becomes the code
        // point of the same value, not a code-page conversion.
        const char16_t face[2] = {static_cast<char16_t>(static_cast<unsigned char>(
                                      key->id == IDC_KEY_DECIMAL ? decimal_ : list_)),
                                  0};
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        SetTextColor(dc, key->id == IDC_KEY_DECIMAL ? kBlue : kRed);
        DrawTextW(dc, face, 1, &inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        drawEdge(dc, rc, !pushed);
        if (item.itemState & ODS_FOCUS) drawFocus(dc, inner);
        return true;
    }
    // The Add key is a plain push button, not owner-drawn, so only digit, word and sign keys reach
    // this choice.
    HIMAGELIST list = key->face == kDigits ? digits_ : key->face == kWords ? words_ : signs_;
    int cx = 0, cy = 0;
    if (list && ImageList_GetIconSize(list, &cx, &cy)) {
        // The image is centred in the key and shifted one pixel right and down while pushed.
        // Example: a key 44 wide with a 32-wide image starts 6 pixels in, or 7 when pushed.
        const int x = rc.left + (rc.right - rc.left - cx) / 2 + (pushed ? 1 : 0);
        const int y = rc.top + (rc.bottom - rc.top - cy) / 2 + (pushed ? 1 : 0);
        ImageList_Draw(list, key->image, dc, x, y, ILD_TRANSPARENT);
    }
    drawEdge(dc, rc, !pushed);
    if (item.itemState & ODS_FOCUS) drawFocus(dc, inner);
    return true;
}
