/*
 * Builds the image settings property sheet, its palette-and-scale page, and the advanced palette
 * dialog that page opens. At initialisation the page copies the SDK's palette, special colours and
 * display flags into local state. The user changes that state through the list, Browse and the
 * advanced dialog, and the sheet is marked changed; nothing reaches the SDK until OnApply writes
 * it back in a fixed order. The strip and four swatches are subclassed static controls that
 * PaintProc routes to PaintControl, which derives their colours from the local state on each
 * paint. Init must run before DoModal, since it creates the pages and reads the output unit they
 * display.
 */
#include "ImageSettingsSheet.h"

#include <algorithm>

#include "EditNumber.h"
#include "IsothermPage.h"
#include "NewImgSettingsPage.h"
#include "ObjParPage.h"
#include "TextCmtPage.h"
#include "palette/PaletteFile.h"
#include "win/commdlg.h"
#include "win/text.h"
#include "com/atl.h"

namespace {

constexpr DWORD kText = WS_VISIBLE | SS_LEFT;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kGroup = WS_VISIBLE | BS_GROUPBOX;

// Positions in dialog units for the colour list, the painted strip, four swatches with their
// captions, the two buttons, and the max/min edits with unit labels. The captions shown here stay
// until OnInitDialog replaces them with resource texts.
const DLGCONTROL kPaletteControls[] = {
    {IDC_PS_COLORS_GROUP, WC_BUTTONW, 7, 4, 236, 106, u"Colors", 0, kGroup, WS_EX_TRANSPARENT},
    {IDC_PS_LIST, WC_LISTBOXW, 14, 16, 82, 88, nullptr, 0,
     WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_SORT | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0},
    {IDC_PS_STRIP, WC_STATICW, 102, 16, 14, 88, u"", 0, WS_VISIBLE, 0},
    {IDC_PS_OVER, WC_STATICW, 124, 16, 12, 9, u"", 0, WS_VISIBLE, 0},
    {IDC_PS_OVER_TEXT, WC_STATICW, 140, 17, 100, 8, u"Out of range, overflow", 0, kText, 0},
    {IDC_PS_SAT_OVER, WC_STATICW, 124, 29, 12, 9, u"", 0, WS_VISIBLE, 0},
    {IDC_PS_SAT_OVER_TEXT, WC_STATICW, 140, 30, 100, 8, u"Saturation, overflow", 0, kText, 0},
    {IDC_PS_SAT_UNDER, WC_STATICW, 124, 42, 12, 9, u"", 0, WS_VISIBLE, 0},
    {IDC_PS_SAT_UNDER_TEXT, WC_STATICW, 140, 43, 100, 8, u"Saturation, underflow", 0, kText, 0},
    {IDC_PS_UNDER, WC_STATICW, 124, 55, 12, 9, u"", 0, WS_VISIBLE, 0},
    {IDC_PS_UNDER_TEXT, WC_STATICW, 140, 56, 100, 8, u"Out of range, underflow", 0, kText, 0},
    {IDC_PS_BROWSE, WC_BUTTONW, 124, 88, 54, 14, u"&Browse...", 0, kPush, 0},
    {IDC_PS_ADVANCED, WC_BUTTONW, 183, 88, 54, 14, u"&Advanced...", 0, kPush, 0},
    {IDC_PS_SCALE_GROUP, WC_BUTTONW, 7, 114, 236, 34, u"Scale limits", 0, kGroup, WS_EX_TRANSPARENT},
    {IDC_PS_MAX_TEXT, WC_STATICW, 14, 129, 28, 8, u"&Max:", 0, kText, 0},
    {IDC_PS_MAX, WC_EDITW, 44, 127, 56, 12, nullptr, 0, kEdit, 0},
    {IDC_PS_MAX_UNIT, WC_STATICW, 104, 129, 20, 8, u"K", 0, kText, 0},
    {IDC_PS_MIN_TEXT, WC_STATICW, 128, 129, 28, 8, u"M&in:", 0, kText, 0},
    {IDC_PS_MIN, WC_EDITW, 158, 127, 56, 12, nullptr, 0, kEdit, 0},
    {IDC_PS_MIN_UNIT, WC_STATICW, 218, 129, 20, 8, u"K", 0, kText, 0},
};
// A child, control-style template so the page can sit inside the property sheet; the control count
// is taken from the array size.
const DLGTABLE kPaletteTemplate = {IDD_PALETTE_SCALE, 250, 156, WS_CHILD | DS_CONTROL, u"", 0, nullptr, 0,
                                   kPaletteControls,
                                   static_cast<UINT>(sizeof kPaletteControls / sizeof kPaletteControls[0])};

constexpr DWORD kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kRadio = WS_VISIBLE | BS_AUTORADIOBUTTON;

// The three distribution radios form one group, started by WS_GROUP on the first, so checking one
// clears the others. OK starts a new group.
const DLGCONTROL kAdvControls[] = {
    {IDC_AP_APPEARANCE, WC_BUTTONW, 7, 4, 146, 60, u"Appearance", 0, kGroup, WS_EX_TRANSPARENT},
    {IDC_AP_INVERT, WC_BUTTONW, 14, 16, 130, 10, u"&Invert", 0, kCheck, 0},
    {IDC_AP_OUT_OF_RANGE, WC_BUTTONW, 14, 28, 130, 10, u"&Show out of range colors", 0, kCheck, 0},
    {IDC_AP_SATURATION, WC_BUTTONW, 14, 40, 130, 10, u"S&how saturation colors", 0, kCheck, 0},
    {IDC_AP_HIGH_RES, WC_BUTTONW, 14, 52, 130, 10, u"&High-resolution", 0, kCheck, 0},
    {IDC_AP_DISTRIBUTION, WC_BUTTONW, 7, 68, 146, 48, u"Color distribution", 0, kGroup, WS_EX_TRANSPARENT},
    {IDC_AP_HISTOGRAM, WC_BUTTONW, 14, 80, 130, 10, u"&Histogram equalization", 0, kRadio | WS_GROUP | WS_TABSTOP, 0},
    {IDC_AP_SIGNAL_LINEAR, WC_BUTTONW, 14, 92, 130, 10, u"&Signal linear", 0, kRadio, 0},
    {IDC_AP_OUTPUT_LINEAR, WC_BUTTONW, 14, 104, 130, 10, u"&Output linear", 0, kRadio, 0},
    {IDOK, WC_BUTTONW, 47, 124, 50, 14, u"OK", 0, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0},
    {IDCANCEL, WC_BUTTONW, 103, 124, 50, 14, u"Cancel", 0, kPush, 0},
};
QEL_DLG_TABLE(kAdvTemplate, IDD_ADV_PALETTE, 160, 146, kAdvControls);

// Turns a special colour, selected by its index and stored in blue-green-red byte order, into a
// COLORREF.
COLORREF special_color(const CSpecialColors& special, int index)
{
    const std::array<BYTE, 3> bgr = special.Get(index);
    return qel::palette::BgrToColorRef(bgr.data());
}

// Gives the palette's first or last colour; when the palette cannot supply one, the result is 0,
// which is black.
COLORREF palette_color(const CPaletteColors& palette, bool last)
{
    BYTE bgr[3] = {};
    if (!(last ? palette.LastColor(bgr) : palette.FirstColor(bgr))) return 0;
    return qel::palette::BgrToColorRef(bgr);
}

// Where a text names one thing to put in (a path), the first "%s" takes it; a library's
// text is never used as a format.
std::string substitute(const std::string& text, const std::string& value)
{
    const size_t at = text.find("%s");
    // Without "%s", the value is appended after a space: text "Cannot load" and value "a.pal" give
    // "Cannot load a.pal".
    if (at == std::string::npos) return text + " " + value;
    return text.substr(0, at) + value + text.substr(at + 2);
}

// Any nonzero SDK flag counts as on.
bool short_flag(SHORT value) { return value != 0; }

}  // namespace

// What a palette file's special colours mean beside the scale: 1 and 2 the camera's range,
// 3 and 4 the scale's (exchanged for an inverted palette).
SwatchColors GetSwatchColors(const CPaletteColors& palette, const CSpecialColors& special,
                             const AdvPaletteSettings& settings)
{
    SwatchColors out{};
    // With saturation shown, the inner swatches take special colours 3 and 4, swapped when
    // inverted. Without it, they repeat the palette's first and last colours, so they match the
    // ends of the strip.
    if (settings.showSaturation) {
        out.satUnderflow = special_color(special, settings.invert ? 4 : 3);
        out.satOverflow = special_color(special, settings.invert ? 3 : 4);
    } else {
        out.satUnderflow = palette_color(palette, false);
        out.satOverflow = palette_color(palette, true);
    }
    // When out-of-range colours are off, the outer swatches copy the inner pair, so the saturation
    // pair must be settled first.
    if (settings.showOutOfRange) {
        out.underflow = special_color(special, 1);
        out.overflow = special_color(special, 2);
    } else {
        out.underflow = out.satUnderflow;
        out.overflow = out.satOverflow;
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// Advanced Palette Settings

CAdvPaletteDlg::CAdvPaletteDlg(AdvPaletteSettings& settings, HMODULE resources)
    : CFormulaDlgBase(resources), settings_(settings), copy_(settings)
{
}

const DLGTABLE& CAdvPaletteDlg::Template() { return kAdvTemplate; }

void CAdvPaletteDlg::OnInitDialog()
{
    CenterWindow();
    // Resource text 5187 is the caption; if it loads empty, the English default is kept.
    const std::string caption = LoadText(5187);
    SetWindowTextA(hwnd_, caption.empty() ? "Advanced Palette Settings" : caption.c_str());
    const struct {
        int id;
        UINT text;
    } texts[] = {{IDC_AP_APPEARANCE, 5188}, {IDC_AP_INVERT, 5321},       {IDC_AP_OUT_OF_RANGE, 1304},
                 {IDC_AP_SATURATION, 1310}, {IDC_AP_HIGH_RES, 1309},     {IDC_AP_DISTRIBUTION, 5189},
                 {IDC_AP_HISTOGRAM, 5190},  {IDC_AP_SIGNAL_LINEAR, 5191}, {IDC_AP_OUTPUT_LINEAR, 5192},
                 {IDOK, 576},               {IDCANCEL, 577}};
    // Each control keeps its template caption unless its resource text loads non-empty.
    for (const auto& t : texts)
        if (!LoadText(t.text).empty()) SetText(t.id, t.text);
    CheckDlgButton(hwnd_, IDC_AP_INVERT, settings_.invert ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd_, IDC_AP_OUT_OF_RANGE, settings_.showOutOfRange ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd_, IDC_AP_SATURATION, settings_.showSaturation ? BST_CHECKED : BST_UNCHECKED);
    // High resolution can be chosen only when the palette page marked it as offered. Otherwise the
    // box is shown unchecked and disabled, while settings_.highRes keeps its value.
    if (settings_.highResOffered) {
        CheckDlgButton(hwnd_, IDC_AP_HIGH_RES, settings_.highRes ? BST_CHECKED : BST_UNCHECKED);
    } else {
        CheckDlgButton(hwnd_, IDC_AP_HIGH_RES, BST_UNCHECKED);
        EnableWindow(GetDlgItem(hwnd_, IDC_AP_HIGH_RES), FALSE);
    }
    // colorDistr maps 0 to output linear, 1 to histogram and 2 to signal linear; any other value
    // leaves all three radios clear.
    const int radio = settings_.colorDistr == 0   ? IDC_AP_OUTPUT_LINEAR
                      : settings_.colorDistr == 1 ? IDC_AP_HISTOGRAM
                      : settings_.colorDistr == 2 ? IDC_AP_SIGNAL_LINEAR
                                                  : 0;
    if (radio) CheckDlgButton(hwnd_, radio, BST_CHECKED);
    SetFocus(GetDlgItem(hwnd_, IDC_AP_INVERT));
}

bool CAdvPaletteDlg::OnCommand(WORD id, WORD code, HWND)
{
    if (code != BN_CLICKED) return false;
    const bool on = IsDlgButtonChecked(hwnd_, id) == BST_CHECKED;
    // Each click writes straight into the caller's settings, so the palette page sees the choices
    // as they are made. copy_ holds the values from construction for use on Cancel.
    switch (id) {
    case IDC_AP_INVERT: settings_.invert = on; break;
    case IDC_AP_OUT_OF_RANGE: settings_.showOutOfRange = on; break;
    case IDC_AP_SATURATION: settings_.showSaturation = on; break;
    case IDC_AP_HIGH_RES: settings_.highRes = on; break;
    case IDC_AP_HISTOGRAM: settings_.colorDistr = 1; break;
    case IDC_AP_SIGNAL_LINEAR: settings_.colorDistr = 2; break;
    case IDC_AP_OUTPUT_LINEAR: settings_.colorDistr = 0; break;
    case IDOK:
        End(IDOK);
        return true;
    case IDCANCEL:
        // Cancel restores the copy taken at construction, which also puts changed back to its
        // value at that time.
        if (settings_.changed) settings_ = copy_;
        End(IDCANCEL);
        return true;
    default:
        return false;
    }
    // Only the setting cases reach here, because OK, Cancel and unknown ids return earlier;
    // pressing OK alone does not mark a change.
    settings_.changed = 1;
    return true;
}

// ---------------------------------------------------------------------------------------
// The colours page

CPaletteScalePage::CPaletteScalePage(CImageSettingsSheet& sheet)
    : CSheetPage(sheet.Frame(), kPaletteTemplate, 5164), sheet_(sheet)
{
}

const DLGTABLE& CPaletteScalePage::Template() { return kPaletteTemplate; }

void CPaletteScalePage::OnInitDialog()
{
    const struct {
        int id;
        UINT text;
    } texts[] = {{IDC_PS_COLORS_GROUP, 1302}, {IDC_PS_OVER_TEXT, 1307},  {IDC_PS_SAT_OVER_TEXT, 1305},
                 {IDC_PS_SAT_UNDER_TEXT, 1306}, {IDC_PS_UNDER_TEXT, 1308}, {IDC_PS_BROWSE, 5186},
                 {IDC_PS_ADVANCED, 5163},     {IDC_PS_SCALE_GROUP, 5174}, {IDC_PS_MAX_TEXT, 1312},
                 {IDC_PS_MIN_TEXT, 1313}};
    for (const auto& t : texts) SetText(t.id, t.text);
    // The strip and the swatches are painted by the page.
    for (int id : {IDC_PS_STRIP, IDC_PS_OVER, IDC_PS_SAT_OVER, IDC_PS_SAT_UNDER, IDC_PS_UNDER}) {
        const HWND control = Item(id);
        // Each control is subclassed: its previous procedure is stored in painted_, keyed by
        // window, and the page pointer goes into GWLP_USERDATA. PaintProc reads both to find the
        // page and the procedure to chain to.
        painted_[control] = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CPaletteScalePage::PaintProc)));
        SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    // The list is filled before the current palette is read, so that SelectCurrentFile can find
    // its title.
    FillPaletteList();

    CComQIPtr<IQelPalette> palette(sheet_.Sdk());
    SHORT inverted = 0;
    if (palette) {
        palette->get_Invert(&inverted);
        CComBSTR name;
        LONG error = 0;
        const HRESULT hr = palette->GetFileName(&name, &error);
        // When the SDK gives no file name, the palette is copied from its lookup tables instead:
        // count colours of three bytes each, plus 24 bytes of special colours. The file name is
        // then cleared, so OnApply does not try to reload a file.
        if (FAILED(hr) || error != 0) {
            LONG count = 0;
            if (SUCCEEDED(palette->get_NumberOfColors(&count)) && count > 0) {
                std::vector<BYTE> colors(static_cast<size_t>(count) * 3);
                if (SUCCEEDED(palette->GetPalLUT(reinterpret_cast<LONG_PTR>(colors.data()), &error)) && error == 0)
                    palette_.SetColors(colors.data(), count);
                std::array<BYTE, 24> specials{};
                if (SUCCEEDED(palette->GetSpecialColorLUT(reinterpret_cast<LONG_PTR>(specials.data()), &error)) &&
                    error == 0)
                    special_.SetBytes(specials);
                palette_.SetFileName({});
            }
        } else if (name.Length() > 0) {
            const std::string file = win::WideToAnsi(std::u16string(name.m_str, name.Length()));
            if (LoadPaletteFile(JoinPath(palette_.GetFolder(), file))) {
                SelectCurrentFile();
                if (inverted) palette_.Invert();
            }
        }
    }
    BuildColorBar();

    // Settings start from their defaults, and each flag is taken only when its getter succeeds.
    settings_ = AdvPaletteSettings{};
    if (palette) {
        SHORT value = 0;
        settings_.invert = short_flag(inverted);
        if (SUCCEEDED(palette->get_PresentationOfUf(&value))) settings_.showOutOfRange = short_flag(value);
        if (SUCCEEDED(palette->get_SourceSaturation(&value))) settings_.showSaturation = short_flag(value);
        if (SUCCEEDED(palette->get_HighResolution(&value))) settings_.highRes = short_flag(value);
    }
    // High resolution is offered only for a palette loaded from a file, as that file's kind flag
    // says; a palette built from the SDK tables never offers it.
    settings_.highResOffered = palette_.GetFileName().empty() ? 0 : palette_.KindFlag();
    if (IQelImage* image = sheet_.Image()) {
        SHORT distribution = 0;
        if (SUCCEEDED(image->get_ColorDistr(&distribution))) settings_.colorDistr = distribution;
    }
    FillScale();
    // Both change flags are reset and initialised_ is set only after FillScale, so that OnCommand
    // ignores the EN_CHANGE notifications caused by filling the edits.
    paletteChanged_ = false;
    scaleEdited_ = false;
    initialised_ = true;
}

void CPaletteScalePage::OnSetActive()
{
    // Limits typed and not applied yet stay as typed; otherwise the scale is shown as the
    // SDK has it now.
    if (scaleEdited_) return;
    // initialised_ is cleared while the edits are refilled, so that notifications from this text
    // do not mark the scale as edited.
    initialised_ = false;
    FillScale();
    initialised_ = true;
}

void CPaletteScalePage::FillScale()
{
    if (IQelImage* image = sheet_.Image()) {
        float min = 0, max = 0;
        SHORT type = 0;
        LONG error = 0;
        // If GetScale fails or reports an error, the edits keep their previous text; the unit
        // labels are still refreshed from the unit the sheet read at Init.
        if (SUCCEEDED(image->GetScale(&min, &max, &type, &error)) && error == 0) {
            SetDlgItemTextA(hwnd_, IDC_PS_MAX, FormatNumber(max, 1).c_str());
            SetDlgItemTextA(hwnd_, IDC_PS_MIN, FormatNumber(min, 1).c_str());
        }
    }
    SetDlgItemTextA(hwnd_, IDC_PS_MAX_UNIT, sheet_.OutputUnit().c_str());
    SetDlgItemTextA(hwnd_, IDC_PS_MIN_UNIT, sheet_.OutputUnit().c_str());
}

void CPaletteScalePage::FillPaletteList()
{
    const HWND list = Item(IDC_PS_LIST);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    fileOfTitle_.clear();
    const std::string pattern = JoinPath(palette_.GetFolder(), "*.pal");
    // LB_DIR lists the *.pal files of the palette folder, and with DDL_DIRECTORY its subfolders as
    // well. Each entry is then read back and removed, and it is put back under its title only if
    // the file parses as a palette.
    SendMessageA(list, LB_DIR, DDL_DIRECTORY, reinterpret_cast<LPARAM>(pattern.c_str()));
    const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    // From the end, so that removing an entry leaves the ones still to look at in place.
    for (int i = count - 1; i >= 0; --i) {
        char text[MAX_PATH] = "";
        const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        // Names too long for the buffer are dropped from the list.
        if (length < 0 || length >= static_cast<LRESULT>(sizeof text)) {
            SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(i), 0);
            continue;
        }
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(i), 0);
        const std::string name = text;
        CPaletteFile::Content content;
        CSpecialColors special;
        // Entries that do not read as a palette, such as folder entries, stay removed.
        if (!CPaletteFile::ReadA(JoinPath(palette_.GetFolder(), name).c_str(), content, &special)) continue;
        const std::string title = GetPathTitle(name);
        // When two files share a title, the one met first from the end of the list keeps it and
        // the other is dropped. fileOfTitle_ maps each shown title back to its file name.
        if (fileOfTitle_.count(title)) continue;
        fileOfTitle_[title] = name;
        // LB_INSERTSTRING places the entry at index i without sorting, so the title takes back the
        // slot the file name was removed from.
        SendMessageA(list, LB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(title.c_str()));
    }
}

void CPaletteScalePage::SelectCurrentFile()
{
    const std::string& name = palette_.GetFileName();
    if (name.empty()) return;
    const std::string title = GetPathTitle(name);
    const HWND list = Item(IDC_PS_LIST);
    // The search starts from the top (-1) and looks for an exact, case-insensitive match of the
    // title; if there is no match, the selection is left as it is.
    const LRESULT index = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(title.c_str()));
    if (index != LB_ERR) SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

std::string CPaletteScalePage::FileOfEntry(int index) const
{
    char text[MAX_PATH] = "";
    const HWND list = Item(IDC_PS_LIST);
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0 || length >= static_cast<LRESULT>(sizeof text)) return {};
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    const auto it = fileOfTitle_.find(text);
    // A title missing from the map, such as "iron", falls back to "iron.pal"; an over-long entry
    // gives an empty name.
    return it == fileOfTitle_.end() ? std::string(text) + ".pal" : it->second;
}

bool CPaletteScalePage::LoadPaletteFile(const std::string& path)
{
    // Special colours are read into a cleared local and copied to special_ only when the load
    // succeeds, so a failed file leaves the previous ones. highResOffered then follows the newly
    // loaded file.
    CSpecialColors special;
    special.Clear();
    if (!palette_.LoadFile(path, &special)) return false;
    special_ = special;
    settings_.highResOffered = palette_.KindFlag();
    return true;
}

void CPaletteScalePage::BuildColorBar()
{
    RECT rc{};
    GetClientRect(Item(IDC_PS_STRIP), &rc);
    // The bitmap is the strip's client width by one row per palette colour, at least 1 by 1, so an
    // empty palette or a zero-width strip still gets a valid size. Rows are filled only when
    // Resize succeeds.
    if (bar_.Resize(std::max<LONG>(rc.right, 1), std::max<LONG>(palette_.GetCount(), 1)))
        bar_.FillRows(palette_.GetColors());
}

void CPaletteScalePage::Repaint() const
{
    // All five painted controls are invalidated together, because the swatch colours depend on the
    // palette, the specials and the settings at once.
    for (int id : {IDC_PS_STRIP, IDC_PS_OVER, IDC_PS_SAT_OVER, IDC_PS_SAT_UNDER, IDC_PS_UNDER})
        InvalidateRect(Item(id), nullptr, TRUE);
}

LRESULT CALLBACK CPaletteScalePage::PaintProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<CPaletteScalePage*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // A control that is not in painted_, or that has no page pointer, falls back to
    // DefWindowProcW.
    const auto it = self ? self->painted_.find(hwnd) : decltype(self->painted_)::iterator{};
    if (!self || it == self->painted_.end()) return DefWindowProcW(hwnd, message, wParam, lParam);
    const WNDPROC previous = it->second;
    // WM_PAINT is handled entirely here; the original procedure never paints these controls.
    if (message == WM_PAINT) {
        PAINTSTRUCT ps{};
        const HDC dc = BeginPaint(hwnd, &ps);
        RECT rc{};
        GetClientRect(hwnd, &rc);
        self->PaintControl(GetDlgCtrlID(hwnd), dc, rc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    // On WM_NCDESTROY the original procedure is put back and the entry erased before the message
    // is passed on, so painted_ holds only live controls.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        self->painted_.erase(it);
    }
    return CallWindowProcW(previous, hwnd, message, wParam, lParam);
}

void CPaletteScalePage::PaintControl(int id, HDC dc, const RECT& rc)
{
    if (id == IDC_PS_STRIP) {
        bar_.Draw(dc, rc.right, rc.bottom);
        return;
    }
    // Swatch colours are worked out on every paint from the current palette, specials and
    // settings, so no stored colour needs updating after a change. Any id other than the three
    // named ones paints the underflow colour.
    const SwatchColors colors = GetSwatchColors(palette_, special_, settings_);
    const COLORREF colour = id == IDC_PS_OVER       ? colors.overflow
                            : id == IDC_PS_SAT_OVER ? colors.satOverflow
                            : id == IDC_PS_SAT_UNDER ? colors.satUnderflow
                                                     : colors.underflow;
    const HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
}

void CPaletteScalePage::OnListSelection(bool pressOk)
{
    const int index = static_cast<int>(SendMessageA(Item(IDC_PS_LIST), LB_GETCURSEL, 0, 0));
    if (index < 0) return;
    // A file that fails to load leaves the page as it was and not marked changed.
    if (!LoadPaletteFile(JoinPath(palette_.GetFolder(), FileOfEntry(index)))) return;
    // A freshly loaded palette is in file order, so the invert setting is applied to it again.
    if (settings_.invert) palette_.Invert();
    BuildColorBar();
    Repaint();
    paletteChanged_ = true;
    Changed();
    // A double click also presses the sheet's OK button once the change has been recorded.
    if (pressOk) PropSheet_PressButton(Sheet(), PSBTN_OK);
}

void CPaletteScalePage::OnBrowse()
{
    const std::string filter = PaletteFilter(frame_.resources);
    char file[MAX_PATH] = "";
    const std::string folder = palette_.GetFolder();
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hwnd_;
    // An empty filter resource means no filter; the dialog opens in the palette folder when one is
    // set.
    ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.Flags = OFN_HIDEREADONLY;
    ofn.lpstrDefExt = "pal";
    if (!GetOpenFileNameA(&ofn)) return;
    const std::string path = file;
    // A load failure shows text 5353, with the path put in place of its first "%s", under caption
    // text 628, and the page stays unchanged.
    if (!LoadPaletteFile(path)) {
        const std::string text = substitute(LoadText(5353), path);
        const std::string caption = LoadText(628);
        MessageBoxA(hwnd_, text.c_str(), caption.c_str(), MB_OK);
        return;
    }
    // The list is rebuilt, and the loaded file's title is selected if the palette folder lists it.
    FillPaletteList();
    SelectCurrentFile();
    if (settings_.invert) palette_.Invert();
    BuildColorBar();
    Repaint();
    paletteChanged_ = true;
    Changed();
    SetFocus(Item(IDC_PS_LIST));
}

void CPaletteScalePage::OnAdvanced()
{
    // The dialog edits settings_ directly. Invert is compared with its earlier value because a
    // change to it must also flip the local palette and rebuild the strip, while the other
    // settings affect only the swatches.
    const LONG invertBefore = settings_.invert;
    CAdvPaletteDlg dlg(settings_, frame_.resources);
    dlg.DoModal(GetActiveWindow());
    // changed is set by any setting click and put back on Cancel; it is cleared only by a
    // successful OnApply.
    if (settings_.changed) {
        paletteChanged_ = true;
        Changed();
    }
    if (settings_.invert != invertBefore) {
        palette_.Invert();
        BuildColorBar();
    }
    Repaint();
}

bool CPaletteScalePage::OnCommand(WORD id, WORD code, HWND)
{
    switch (id) {
    case IDC_PS_LIST:
        if (code == LBN_SELCHANGE) OnListSelection(false);
        if (code == LBN_DBLCLK) OnListSelection(true);
        return true;
    case IDC_PS_BROWSE:
        if (code == BN_CLICKED) OnBrowse();
        return true;
    case IDC_PS_ADVANCED:
        if (code == BN_CLICKED) OnAdvanced();
        return true;
    case IDC_PS_MAX:
    case IDC_PS_MIN:
        // An edit to either limit marks both the palette and the scale as changed, but only after
        // initialisation, so that text set by the code is not counted.
        if (code == EN_CHANGE && initialised_) {
            paletteChanged_ = true;
            scaleEdited_ = true;
            Changed();
        }
        return true;
    default:
        return false;
    }
}

LRESULT CPaletteScalePage::OnApply()
{
    CComQIPtr<IQelPalette> palette(sheet_.Sdk());
    IQelImage* image = sheet_.Image();
    // A failed call is told and keeps the sheet open on this page with its changes, so
    // that the user can try again or cancel.
    const auto refuse = [&](long code) {
        ShowError(code);
        return static_cast<LRESULT>(PSNRET_INVALID_NOCHANGEPAGE);
    };
    // Palette changes go first: the file is reloaded by path if one is named, then invert,
    // out-of-range, saturation, high resolution and the image's colour distribution are written.
    // The first failure stops the rest and leaves the flags set.
    if (paletteChanged_ && palette) {
        LONG error = 0;
        HRESULT hr = S_OK;
        if (!palette_.GetFileName().empty()) {
            const std::string path = JoinPath(palette_.GetFolder(), palette_.GetFileName());
            CComBSTR wide(win::AnsiToWide(path));
            hr = palette->LoadFromFile(wide, &error);
            if (const long code = SdkFailure(hr, error)) return refuse(code);
        }
        if (FAILED(hr = palette->put_Invert(static_cast<SHORT>(settings_.invert ? 1 : 0)))) return refuse(SdkFailure(hr, 0));
        if (FAILED(hr = palette->put_PresentationOfUf(static_cast<SHORT>(settings_.showOutOfRange ? 1 : 0))))
            return refuse(SdkFailure(hr, 0));
        if (FAILED(hr = palette->put_SourceSaturation(static_cast<SHORT>(settings_.showSaturation ? 1 : 0))))
            return refuse(SdkFailure(hr, 0));
        // Offered, the value is sent either way, so that turning it off reaches the SDK.
        if (settings_.highResOffered &&
            FAILED(hr = palette->put_HighResolution(static_cast<SHORT>(settings_.highRes ? 1 : 0))))
            return refuse(SdkFailure(hr, 0));
        if (image && FAILED(hr = image->put_ColorDistr(settings_.colorDistr))) return refuse(SdkFailure(hr, 0));
    }
    if (scaleEdited_ && image) {
        CEditNumber number;
        float max = 0, min = 0;
        // Both limits must parse within ±100000, max checked before min, and the first edit to
        // fail is remembered for focus.
        long code = number.GetFloatInRange(Item(IDC_PS_MAX), -100000.0f, 100000.0f, max);
        int failed = IDC_PS_MAX;
        if (code == 0) {
            code = number.GetFloatInRange(Item(IDC_PS_MIN), -100000.0f, 100000.0f, min);
            failed = IDC_PS_MIN;
        }
        // Equal or reversed limits, such as max 20 and min 30, are refused as invalid.
        if (code == 0 && !(min < max)) code = CEditNumber::kInvalid;
        if (code != 0) {
            ShowError(code);
            // A bad entry, unlike an SDK failure, also brings the page to the front with the
            // failing edit focused.
            Unchanged();
            ShowPageAndFocus(failed);
            return PSNRET_INVALID_NOCHANGEPAGE;
        }
        LONG error = 0;
        const HRESULT hr = image->SetScale(min, max, 2, &error);
        if (const long failure = SdkFailure(hr, error)) return refuse(failure);
    }
    // The flags are cleared only after every SDK call has succeeded, so a refused apply can be
    // retried with the same changes.
    paletteChanged_ = false;
    scaleEdited_ = false;
    settings_.changed = 0;
    return PSNRET_NOERROR;
}

// ---------------------------------------------------------------------------------------
// The sheet

CImageSettingsSheet::CImageSettingsSheet(HMODULE resources) { frame_.resources = resources; }

CImageSettingsSheet::~CImageSettingsSheet() = default;

long CImageSettingsSheet::Init(IUnknown* sdk, long startParam)
{
    sdk_ = sdk;
    startParam_ = startParam;
    analysis_ = CComQIPtr<IQelAnalysis>(sdk).p;
    image_ = CComQIPtr<IQelImage>(sdk).p;
    // Units are read before the pages are created. The push order below sets the tab order and the
    // index that startPage selects.
    ReadUnits();
    pages_.clear();
    pages_.push_back(std::make_unique<CPaletteScalePage>(*this));
    pages_.push_back(std::make_unique<CIsothermPage>(*this));
    pages_.push_back(std::make_unique<CTextCmtPage>(*this));
    pages_.push_back(std::make_unique<CObjParPage>(*this));
    pages_.push_back(std::make_unique<CNewImgSettingsPage>(*this));
    return 0;
}

void CImageSettingsSheet::ReadUnits()
{
    if (!image_) return;
    CComBSTR unit;
    // A failed call or a null string keeps the previous unit text.
    if (SUCCEEDED(image_->get_OutputUnitStr(&unit)) && unit.m_str)
        outputUnit_ = win::WideToAnsi(std::u16string(unit.m_str, unit.Length()));
    SHORT tempUnit = 0;
    if (SUCCEEDED(image_->get_TempUnit(&tempUnit))) tempUnit_ = tempUnit;
}

INT_PTR CImageSettingsSheet::DoModal(HWND owner, UINT startPage)
{
    // Without Init there are no pages, and -1 is returned.
    if (pages_.empty()) return -1;
    std::vector<PROPSHEETPAGEW> pages;
    // Each page supplies its PROPSHEETPAGEW; the local vector lives until PropertySheetW returns.
    for (const auto& page : pages_) pages.push_back(page->Page());
    char caption[256] = "";
    LoadStringA(frame_.resources, 1463, caption, sizeof caption);
    // Caption 1463 comes from the resources, with an English default when it is empty, and is
    // converted to UTF-16 for the wide header.
    const std::u16string title = win::AnsiToWide(caption[0] ? caption : "Image Settings");
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOCONTEXTHELP;
    header.hwndParent = owner;
    header.hInstance = frame_.resources;
    header.pszCaption = title.c_str();
    header.nPages = static_cast<UINT>(pages.size());
    // startPage is clamped to the last page, so 9 with five pages opens page 4.
    header.nStartPage = std::min<UINT>(startPage, header.nPages - 1);
    header.ppsp = pages.data();
    frame_.centreOnce = true;
    return PropertySheetW(&header);
}

INT_PTR ShowImageSettingsSheet(IUnknown* sdk, HMODULE resources, UINT startPage, long startParam)
{
    // The sheet exists only for the modal call, and the result is the value PropertySheetW
    // returns.
    CImageSettingsSheet sheet(resources);
    sheet.Init(sdk, startParam);
    return sheet.DoModal(GetActiveWindow(), startPage);
}
