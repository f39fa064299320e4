/*
 * Keeps an editable copy of the image's isotherms and sends it to the SDK on Apply. FillList reads
 * each isotherm through IQelIsotherm into entries_, keyed by id, and adds a list row whose lParam
 * holds that id; every later lookup goes from row to id to entry. FillControls shows the selected
 * entry, and the command and notify handlers edit that entry in place. Limits typed in the edits
 * are only checked and stored by Validate, which runs before another row is shown, when the page
 * is left, and on Apply. OnApply sends the queued deletions first, then each remaining row's
 * appearance, and its z-order and limits when those were changed.
 */
#include "IsothermPage.h"

#include <algorithm>

#include "ButtonIcon.h"
#include "EditNumber.h"
#include "ImageSettingsSheet.h"
#include "palette/IsothermPalette.h"
#include "win/commdlg.h"
#include "win/text.h"

namespace {

constexpr DWORD kText = WS_VISIBLE | SS_LEFT;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kGroup = WS_VISIBLE | BS_GROUPBOX;
constexpr DWORD kRadio = WS_VISIBLE | BS_AUTORADIOBUTTON;

// Positions and sizes are in dialog units; the three radio buttons form one group, starting at
// Solid.
const DLGCONTROL kControls[] = {
    {IDC_ISO_GROUP, WC_BUTTONW, 7, 4, 110, 146, u"Isotherm", 0, kGroup, WS_EX_TRANSPARENT},
    {IDC_ISO_LIST, WC_LISTVIEWW, 14, 16, 96, 108, nullptr, 0,
     WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0},
    {IDC_ISO_UP, WC_BUTTONW, 14, 130, 30, 14, u"Up", 0, kPush | BS_ICON, 0},
    {IDC_ISO_DOWN, WC_BUTTONW, 47, 130, 30, 14, u"Down", 0, kPush | BS_ICON, 0},
    {IDC_ISO_DELETE, WC_BUTTONW, 80, 130, 30, 14, u"Del", 0, kPush | BS_ICON, 0},
    {IDC_ISO_TYPE_GROUP, WC_BUTTONW, 123, 4, 120, 90, u"Type", 0, kGroup, WS_EX_TRANSPARENT},
    {IDC_ISO_SOLID, WC_BUTTONW, 130, 18, 56, 10, u"&Solid", 0, kRadio | WS_GROUP | WS_TABSTOP, 0},
    {IDC_ISO_CONTRAST, WC_BUTTONW, 130, 36, 56, 10, u"&Contrast", 0, kRadio, 0},
    {IDC_ISO_PALETTE, WC_BUTTONW, 130, 54, 56, 10, u"&Palette", 0, kRadio, 0},
    {IDC_ISO_SOLID_COLOR, WC_BUTTONW, 188, 16, 36, 14, u"", 0, WS_VISIBLE | WS_TABSTOP | WS_GROUP, 0},
    {IDC_ISO_CONTRAST_COLOR, WC_BUTTONW, 188, 34, 36, 14, u"", 0, WS_VISIBLE | WS_TABSTOP, 0},
    {IDC_ISO_OPEN, WC_BUTTONW, 188, 52, 36, 14, u"&Open...", 0, kPush, 0},
    {IDC_ISO_STRIP, WC_STATICW, 228, 16, 10, 72, u"", 0, WS_VISIBLE, 0},
    {IDC_ISO_TEMP_GROUP, WC_BUTTONW, 123, 98, 120, 52, u"Temperature", 0, kGroup, WS_EX_TRANSPARENT},
    {IDC_ISO_MAX_TEXT, WC_STATICW, 130, 113, 28, 8, u"&Max:", 0, kText, 0},
    {IDC_ISO_MAX, WC_EDITW, 160, 111, 56, 12, nullptr, 0, kEdit, 0},
    {IDC_ISO_MAX_UNIT, WC_STATICW, 220, 113, 20, 8, u"K", 0, kText, 0},
    {IDC_ISO_MIN_TEXT, WC_STATICW, 130, 131, 28, 8, u"M&in:", 0, kText, 0},
    {IDC_ISO_MIN, WC_EDITW, 160, 129, 56, 12, nullptr, 0, kEdit, 0},
    {IDC_ISO_MIN_UNIT, WC_STATICW, 220, 131, 20, 8, u"K", 0, kText, 0},
};
const DLGTABLE kTemplate = {IDD_ISOTHERM, 250, 156, WS_CHILD | DS_CONTROL, u"", 0, nullptr, 0, kControls,
                            static_cast<UINT>(sizeof kControls / sizeof kControls[0])};

// COLORREF is 0x00BBGGRR, so 0x0000FF is red; an isotherm's contrast number is its position here
// plus one.
const ColorTableEntry kContrast[] = {
    {0x0000FF, "Red"},
    {0xFF0000, "Blue"},
    {0x00FF00, "Green"},
    {0x00FFFF, "Yellow"},
};

// Types 2 and 3 carry an upper limit and types 1 and 3 a lower one, so type 3 has both edits
// enabled.
bool has_max(LONG type) { return type == 2 || type == 3; }
bool has_min(LONG type) { return type == 1 || type == 3; }

}  // namespace

// Exposes the same table the contrast picker offers and that contrast numbers index.
std::span<const ColorTableEntry> ContrastColors() { return kContrast; }

CIsothermPage::CIsothermPage(CImageSettingsSheet& sheet) : CSheetPage(sheet.Frame(), kTemplate, 1424), sheet_(sheet) {}

const DLGTABLE& CIsothermPage::Template() { return kTemplate; }

void CIsothermPage::OnInitDialog()
{
    const struct {
        int id;
        UINT text;
    } texts[] = {{IDC_ISO_GROUP, 550},     {IDC_ISO_TYPE_GROUP, 1433}, {IDC_ISO_SOLID, 5181}, {IDC_ISO_CONTRAST, 5182},
                 {IDC_ISO_PALETTE, 5183},  {IDC_ISO_OPEN, 5184},       {IDC_ISO_TEMP_GROUP, 5320},
                 {IDC_ISO_MAX_TEXT, 5165}, {IDC_ISO_MIN_TEXT, 5166}};
    // The numbers are string ids in the sheet's resources.
    for (const auto& t : texts) SetText(t.id, t.text);
    for (const auto& [id, icon] :
         {std::pair{IDC_ISO_UP, 183u}, std::pair{IDC_ISO_DOWN, 182u}, std::pair{IDC_ISO_DELETE, 181u}})
        SetButtonIcon(Item(id), frame_.resources, icon);
    const HWND list = Item(IDC_ISO_LIST);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    RECT rc{};
    GetWindowRect(list, &rc);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    std::u16string heading = u"Column";
    column.pszText = heading.data();
    // The single column is the list's window width less 10 pixels, for example 130 for a list 140
    // pixels wide.
    column.cx = rc.right - rc.left == 9 ? 0 : rc.right - rc.left - 10;
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));

    solid_.SubclassWindow(Item(IDC_ISO_SOLID_COLOR));
    solid_.SetCustomText(LoadText(5148));
    contrast_.SubclassWindow(Item(IDC_ISO_CONTRAST_COLOR));
    // The picker offers exactly the kContrast colours, so OnNotify can map a chosen colour back to
    // its number by value.
    contrast_.SetColorTable(std::vector<ColorTableEntry>(std::begin(kContrast), std::end(kContrast)));

    const HWND strip = Item(IDC_ISO_STRIP);
    // The strip's old window procedure is kept so PaintProc can pass every message except WM_PAINT
    // on to it; until the user data is set just below, PaintProc sees no page and falls back to
    // DefWindowProcW.
    stripProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(strip, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CIsothermPage::PaintProc)));
    SetWindowLongPtrW(strip, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    SetDlgItemTextA(hwnd_, IDC_ISO_MAX_UNIT, sheet_.OutputUnit().c_str());
    SetDlgItemTextA(hwnd_, IDC_ISO_MIN_UNIT, sheet_.OutputUnit().c_str());
    FillList();
    FillControls();
    // Filling triggers no edits, but the flags are cleared anyway so the page starts with nothing
    // to apply.
    changed_ = limitsEdited_ = orderChanged_ = typed_ = false;
    Unchanged();
}

// The sheet's output unit can change while this page is hidden, so the unit labels are set again
// on each activation.
void CIsothermPage::OnSetActive()
{
    // The list was filled once, when the page was made: what was changed here and not
    // applied yet stays as it is.
    SetDlgItemTextA(hwnd_, IDC_ISO_MAX_UNIT, sheet_.OutputUnit().c_str());
    SetDlgItemTextA(hwnd_, IDC_ISO_MIN_UNIT, sheet_.OutputUnit().c_str());
    SetFocus(Item(IDC_ISO_LIST));
}

void CIsothermPage::FillList()
{
    const HWND list = Item(IDC_ISO_LIST);
    // filling_ makes OnCommand ignore EN_CHANGE and OnNotify ignore LVN_ITEMCHANGED while the
    // controls are set from code.
    filling_ = true;
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    entries_.clear();
    CComQIPtr<IQelIsotherm> iso(sheet_.Sdk());
    SHORT count = 0;
    LONG error = 0;
    // A call counts as good only when the HRESULT succeeds and the SDK's own error code is 0.
    if (iso && SUCCEEDED(iso->GetCount(&count, &error)) && error == 0) {
        // Rows are added from the highest SDK index down; OnApply's z-order of n - 1 - i relies on
        // this order.
        for (int i = count - 1; i >= 0; --i) {
            IsoEntry e;
            // Any failed read stops the loop; rows already added stay in the list.
            if (FAILED(iso->GetIdFromIndex(static_cast<SHORT>(i), &e.id, &error)) || error) break;
            if (e.id == -1) continue;
            CComBSTR label;
            if (FAILED(iso->GetInfo(e.id, &e.type, &label, &e.low, &e.high, &error)) || error) break;
            if (label.m_str) e.label = win::WideToAnsi(std::u16string(label.m_str, label.Length()));
            if (FAILED(iso->GetAppearance(e.id, &e.appearance, &error)) || error) break;
            LONG color = 0;
            if (FAILED(iso->GetColor(e.id, &color, &error)) || error) break;
            e.color = static_cast<COLORREF>(color);
            if (e.appearance == ISO_PALETTE) {
                CComBSTR path;
                // Only a failed HRESULT stops here; a nonzero error code just leaves the path
                // empty, and ReadPalette then uses the built-in palette.
                if (FAILED(iso->GetPalFileName(e.id, &path, &error))) break;
                if (error == 0 && path.m_str) e.palettePath = win::WideToAnsi(std::u16string(path.m_str, path.Length()));
            } else if (e.appearance == ISO_CONTRAST) {
                if (FAILED(iso->GetContrastColor(e.id, &e.contrast, &error)) || error) break;
            }
            // Appends the row at the end of the list.
            const int row = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
            std::u16string text = win::AnsiToWide(e.label);
            LVITEMW item{};
            item.mask = LVIF_TEXT | LVIF_PARAM;
            item.iItem = row;
            item.pszText = text.data();
            item.lParam = e.id;
            SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
            entries_[e.id] = e;
        }
    }
    // Runs while filling_ is still true, so selecting the first row does not go through OnNotify;
    // OnInitDialog calls FillControls itself.
    if (SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) > 0) SelectRow(0);
    filling_ = false;
}

// -1 when no row is selected.
int CIsothermPage::SelectedRow() const
{
    return static_cast<int>(
        SendMessageW(Item(IDC_ISO_LIST), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

LONG CIsothermPage::IdOfRow(int row) const
{
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    // -1 when the row does not exist; -1 is also the value shownId_ holds when nothing is shown.
    if (!SendMessageW(Item(IDC_ISO_LIST), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return -1;
    return static_cast<LONG>(item.lParam);
}

std::string CIsothermPage::TextOfRow(int row) const
{
    // Labels longer than 259 characters come back cut short.
    char16_t text[260] = u"";
    LVITEMW item{};
    item.iSubItem = 0;
    item.pszText = text;
    item.cchTextMax = 260;
    SendMessageW(Item(IDC_ISO_LIST), LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return win::WideToAnsi(text);
}

// Rewrites both text and id, which lets Move swap two rows without touching entries_.
void CIsothermPage::SetRow(int row, LONG id, const std::string& text) const
{
    std::u16string wide = win::AnsiToWide(text);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = row;
    item.pszText = wide.data();
    item.lParam = id;
    SendMessageW(Item(IDC_ISO_LIST), LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

// Sets both the selected and focused states and scrolls the row into view.
void CIsothermPage::SelectRow(int row) const
{
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(Item(IDC_ISO_LIST), LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    SendMessageW(Item(IDC_ISO_LIST), LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

// The entry the controls currently show, or null when none is shown.
IsoEntry* CIsothermPage::Shown()
{
    const auto it = entries_.find(shownId_);
    return it == entries_.end() ? nullptr : &it->second;
}

void CIsothermPage::FillControls()
{
    const int row = SelectedRow();
    const auto it = row < 0 ? entries_.end() : entries_.find(IdOfRow(row));
    filling_ = true;
    // With no selection, or a row whose id has no entry, every edit control is disabled and
    // cleared.
    if (it == entries_.end()) {
        shownId_ = -1;
        for (int id : {IDC_ISO_UP, IDC_ISO_DOWN, IDC_ISO_DELETE, IDC_ISO_SOLID, IDC_ISO_CONTRAST, IDC_ISO_PALETTE,
                       IDC_ISO_SOLID_COLOR, IDC_ISO_CONTRAST_COLOR, IDC_ISO_OPEN, IDC_ISO_MAX, IDC_ISO_MIN})
            Enable(id, false);
        for (int id : {IDC_ISO_SOLID, IDC_ISO_CONTRAST, IDC_ISO_PALETTE}) Check(id, false);
        SetDlgItemTextA(hwnd_, IDC_ISO_MAX, "");
        SetDlgItemTextA(hwnd_, IDC_ISO_MIN, "");
        Show(IDC_ISO_STRIP, false);
        filling_ = false;
        typed_ = false;
        return;
    }
    const IsoEntry& e = it->second;
    shownId_ = e.id;
    Enable(IDC_ISO_MAX, has_max(e.type));
    Enable(IDC_ISO_MIN, has_min(e.type));
    // Limits are shown with one decimal; an edit that does not apply to the type is emptied.
    SetDlgItemTextA(hwnd_, IDC_ISO_MAX, has_max(e.type) ? FormatNumber(e.high, 1).c_str() : "");
    SetDlgItemTextA(hwnd_, IDC_ISO_MIN, has_min(e.type) ? FormatNumber(e.low, 1).c_str() : "");
    for (int id : {IDC_ISO_SOLID, IDC_ISO_CONTRAST, IDC_ISO_PALETTE, IDC_ISO_DELETE}) Enable(id, true);
    // Up and Down are enabled only when there are at least two rows to swap.
    const bool several = SendMessageW(Item(IDC_ISO_LIST), LVM_GETITEMCOUNT, 0, 0) >= 2;
    Enable(IDC_ISO_UP, several);
    Enable(IDC_ISO_DOWN, several);
    ShowAppearance(e);
    filling_ = false;
    typed_ = false;
}

void CIsothermPage::ShowAppearance(const IsoEntry& e)
{
    Check(IDC_ISO_SOLID, e.appearance == ISO_SOLID);
    Check(IDC_ISO_CONTRAST, e.appearance == ISO_CONTRAST);
    Check(IDC_ISO_PALETTE, e.appearance == ISO_PALETTE);
    Enable(IDC_ISO_SOLID_COLOR, e.appearance == ISO_SOLID);
    Enable(IDC_ISO_CONTRAST_COLOR, e.appearance == ISO_CONTRAST);
    Enable(IDC_ISO_OPEN, e.appearance == ISO_PALETTE);
    Show(IDC_ISO_STRIP, e.appearance == ISO_PALETTE);
    if (e.appearance == ISO_SOLID) solid_.SetColor(e.color);
    // A contrast number outside 1 to 4 leaves the picker showing its previous colour.
    if (e.appearance == ISO_CONTRAST && e.contrast >= 1 && e.contrast <= 4)
        contrast_.SetColor(kContrast[e.contrast - 1].color);
    if (e.appearance == ISO_PALETTE) ReadPalette(e);
}

void CIsothermPage::ReadPalette(const IsoEntry& e)
{
    // With no path or a file that does not load, the strip shows the built-in isotherm palette.
    if (e.palettePath.empty() || !palette_.LoadFile(e.palettePath, nullptr)) {
        const std::span<const BYTE> builtIn = qel::palette::IsothermPalette();
        palette_.SetColors(builtIn.data(), qel::palette::kIsothermPaletteColors);
    }
    RECT rc{};
    GetClientRect(Item(IDC_ISO_STRIP), &rc);
    // The bar is as wide as the strip and has one row per palette colour, with at least 1 of each;
    // its rows are filled only when Resize succeeds.
    if (bar_.Resize(std::max<LONG>(rc.right, 1), std::max<LONG>(palette_.GetCount(), 1))) bar_.FillRows(palette_.GetColors());
    InvalidateRect(Item(IDC_ISO_STRIP), nullptr, TRUE);
}

LRESULT CALLBACK CIsothermPage::PaintProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<CIsothermPage*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self || !self->stripProc_) return DefWindowProcW(hwnd, message, wParam, lParam);
    const WNDPROC previous = self->stripProc_;
    if (message == WM_PAINT) {
        PAINTSTRUCT ps{};
        const HDC dc = BeginPaint(hwnd, &ps);
        RECT rc{};
        GetClientRect(hwnd, &rc);
        self->bar_.Draw(dc, rc.right, rc.bottom);
        EndPaint(hwnd, &ps);
        return 0;
    }
    // The original procedure is restored on the strip's last message, and stripProc_ is cleared so
    // any later call here goes to DefWindowProcW.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        self->stripProc_ = nullptr;
    }
    return CallWindowProcW(previous, hwnd, message, wParam, lParam);
}

void CIsothermPage::SetChanged()
{
    changed_ = true;
    Changed();
}

bool CIsothermPage::Validate()
{
    IsoEntry* e = Shown();
    // Nothing to check when no limits were typed, nothing is shown, or the type has no limits.
    if (!typed_ || !e || !(has_max(e->type) || has_min(e->type))) return true;
    CEditNumber number;
    // The entry's values are the starting values; GetFloatInRange returns a nonzero code when the
    // text is refused.
    float high = static_cast<float>(e->high), low = static_cast<float>(e->low);
    long code = 0;
    int failed = 0;
    if (has_max(e->type)) {
        code = number.GetFloatInRange(Item(IDC_ISO_MAX), -99999.0f, 99999.0f, high);
        failed = IDC_ISO_MAX;
    }
    // The minimum is read only if the maximum was accepted; failed names the last edit read, which
    // gets the focus.
    if (code == 0 && has_min(e->type)) {
        code = number.GetFloatInRange(Item(IDC_ISO_MIN), -99999.0f, 99999.0f, low);
        failed = IDC_ISO_MIN;
    }
    // An interval needs its maximum strictly above its minimum: a maximum of 30 with a minimum of
    // 30 is refused, with the maximum focused.
    if (code == 0 && e->type == 3 && !(high > low)) {
        code = CEditNumber::kInvalid;
        failed = IDC_ISO_MAX;
    }
    if (code != 0) {
        ShowPageAndFocus(failed);
        ShowError(code);
        return false;
    }
    // Only accepted values reach the entry, and typed_ is cleared so they are not read again.
    if (has_max(e->type)) e->high = high;
    if (has_min(e->type)) e->low = low;
    typed_ = false;
    return true;
}

// A step of -1 moves the row up and +1 moves it down; a move past either end only selects the row
// again.
void CIsothermPage::Move(int step)
{
    const int row = SelectedRow();
    const int count = static_cast<int>(SendMessageW(Item(IDC_ISO_LIST), LVM_GETITEMCOUNT, 0, 0));
    if (row < 0) return;
    const int other = row + step;
    SetFocus(Item(IDC_ISO_LIST));
    if (other < 0 || other >= count) {
        SelectRow(row);
        return;
    }
    const LONG id = IdOfRow(row), otherId = IdOfRow(other);
    const std::string text = TextOfRow(row), otherText = TextOfRow(other);
    SetRow(row, otherId, otherText);
    SetRow(other, id, text);
    SelectRow(other);
    orderChanged_ = true;
    SetChanged();
}

void CIsothermPage::DeleteSelected()
{
    const int row = SelectedRow();
    if (row < 0) return;
    const LONG id = IdOfRow(row);
    // The id is kept in deleted_ until Apply; limits typed for the deleted row are dropped without
    // being checked.
    deleted_.push_back(id);
    entries_.erase(id);
    shownId_ = -1;
    typed_ = false;
    SendMessageW(Item(IDC_ISO_LIST), LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
    const int count = static_cast<int>(SendMessageW(Item(IDC_ISO_LIST), LVM_GETITEMCOUNT, 0, 0));
    // The row above becomes selected, or the new first row when the first was deleted.
    if (count > 0) SelectRow(std::max(row - 1, 0));
    FillControls();
    SetChanged();
}

bool CIsothermPage::OnCommand(WORD id, WORD code, HWND)
{
    IsoEntry* e = Shown();
    switch (id) {
    case IDC_ISO_UP:
    case IDC_ISO_DOWN:
        if (code == BN_CLICKED) Move(id == IDC_ISO_UP ? -1 : 1);
        return true;
    case IDC_ISO_DELETE:
        if (code == BN_CLICKED) DeleteSelected();
        return true;
    case IDC_ISO_SOLID:
    case IDC_ISO_CONTRAST:
    case IDC_ISO_PALETTE:
        // Clicks with no isotherm shown change nothing.
        if (code != BN_CLICKED || !e) return true;
        e->appearance = id == IDC_ISO_SOLID ? ISO_SOLID : id == IDC_ISO_CONTRAST ? ISO_CONTRAST : ISO_PALETTE;
        // Switching to contrast always starts from contrast colour 1.
        if (id == IDC_ISO_CONTRAST) e->contrast = 1;
        ShowAppearance(*e);
        SetChanged();
        return true;
    case IDC_ISO_OPEN:
        if (code == BN_CLICKED && e) {
            const std::string filter = PaletteFilter(frame_.resources);
            // The dialog starts in the palette folder, and names typed without an extension get
            // .pal.
            const std::string folder = CPalettePath(SK_PALETTE_PATH).GetFolder();
            char file[MAX_PATH] = "";
            OPENFILENAMEA ofn{};
            ofn.lStructSize = sizeof ofn;
            ofn.hwndOwner = hwnd_;
            ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
            ofn.nFilterIndex = 1;
            ofn.lpstrFile = file;
            ofn.nMaxFile = sizeof file;
            ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
            ofn.Flags = OFN_HIDEREADONLY;
            ofn.lpstrDefExt = "pal";
            // Only a confirmed choice changes the entry; the file itself is sent through
            // LoadPalette on Apply.
            if (GetOpenFileNameA(&ofn)) {
                e->palettePath = file;
                ReadPalette(*e);
                SetChanged();
            }
        }
        return true;
    case IDC_ISO_MAX:
    case IDC_ISO_MIN:
        // Text set by FillControls is ignored through filling_; only typing marks the limits as
        // edited.
        if (code == EN_CHANGE && !filling_) {
            limitsEdited_ = true;
            typed_ = true;
            SetChanged();
        }
        return true;
    default:
        return false;
    }
}

bool CIsothermPage::OnNotify(const NMHDR& header, LRESULT& result)
{
    result = 0;
    if (header.idFrom == IDC_ISO_SOLID_COLOR || header.idFrom == IDC_ISO_CONTRAST_COLOR) {
        // Only a confirmed choice from a picker is handled.
        if (header.code != CPN_SELENDOK) return false;
        IsoEntry* e = Shown();
        if (!e) return true;
        if (header.idFrom == IDC_ISO_SOLID_COLOR && e->appearance == ISO_SOLID) e->color = solid_.GetColor();
        if (header.idFrom == IDC_ISO_CONTRAST_COLOR && e->appearance == ISO_CONTRAST) {
            // The number is found by matching the chosen colour's value; a colour that is not in
            // the table leaves the number as it was.
            for (size_t i = 0; i < std::size(kContrast); ++i)
                if (kContrast[i].color == contrast_.GetColor()) e->contrast = static_cast<LONG>(i + 1);
        }
        SetChanged();
        return true;
    }
    if (header.idFrom != IDC_ISO_LIST) return false;
    // The Delete key in the list deletes the selected isotherm, like the Del button.
    if (header.code == LVN_KEYDOWN) {
        if (reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey == VK_DELETE) DeleteSelected();
        return true;
    }
    if (header.code != LVN_ITEMCHANGED || filling_ || reselecting_) return false;
    const auto& nm = reinterpret_cast<const NMLISTVIEW&>(header);
    // Only a row that has just become selected is handled; losing a selection is ignored.
    if (!(nm.uChanged & LVIF_STATE) || !(nm.uNewState & LVIS_SELECTED) || (nm.uOldState & LVIS_SELECTED)) return false;
    if (IdOfRow(nm.iItem) == shownId_) return false;
    // Limits typed for the isotherm shown are checked and kept before another is shown;
    // refused, the selection goes back to it.
    if (!Validate()) {
        // reselecting_ keeps the LVN_ITEMCHANGED sent by SelectRow from running Validate again.
        reselecting_ = true;
        const HWND list = Item(IDC_ISO_LIST);
        for (int row = 0, n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); row < n; ++row)
            if (IdOfRow(row) == shownId_) SelectRow(row);
        reselecting_ = false;
        return true;
    }
    FillControls();
    return true;
}

bool CIsothermPage::OnKillActive()
{
    // Leaving the page checks typed limits only when something on it has changed.
    if (!changed_) return true;
    return Validate();
}

LRESULT CIsothermPage::OnApply()
{
    if (!changed_) return PSNRET_NOERROR;
    if (!Validate()) return PSNRET_INVALID_NOCHANGEPAGE;
    CComQIPtr<IQelIsotherm> iso(sheet_.Sdk());
    // Without the isotherm interface nothing is sent and the flags stay set.
    if (!iso) return PSNRET_NOERROR;
    // A failed call is told and keeps the sheet open on this page with what is left to
    // send; ids already deleted leave the list of deletions.
    const auto refuse = [&](long code) {
        ShowPageAndFocus(IDC_ISO_LIST);
        ShowError(code);
        return static_cast<LRESULT>(PSNRET_INVALID_NOCHANGEPAGE);
    };
    // Deletions go first, one at a time; each id leaves deleted_ only after the SDK accepts it, so
    // a later Apply does not send it again.
    while (!deleted_.empty()) {
        LONG error = 0;
        const HRESULT hr = iso->Delete(deleted_.front(), &error);
        if (const long code = SdkFailure(hr, error)) return refuse(code);
        deleted_.erase(deleted_.begin());
    }
    const int n = static_cast<int>(SendMessageW(Item(IDC_ISO_LIST), LVM_GETITEMCOUNT, 0, 0));
    // Each row still in the list sends its appearance and colour; z-order and limits go to every
    // row once any were changed. With three rows, row 0 gets z-order 2 and row 2 gets 0.
    for (int i = 0; i < n; ++i) {
        const auto it = entries_.find(IdOfRow(i));
        if (it == entries_.end()) continue;
        const IsoEntry& e = it->second;
        LONG error = 0;
        HRESULT hr = iso->SetAppearance(e.id, e.appearance, &error);
        if (const long code = SdkFailure(hr, error)) return refuse(code);
        if (e.appearance == ISO_SOLID) {
            hr = iso->SetColor(e.id, static_cast<LONG>(e.color), &error);
        } else if (e.appearance == ISO_CONTRAST) {
            hr = iso->SetContrastColor(e.id, e.contrast, &error);
        } else if (e.appearance == ISO_PALETTE && !e.palettePath.empty()) {
            CComBSTR path(win::AnsiToWide(e.palettePath));
            hr = iso->LoadPalette(e.id, path, &error);
        }
        if (const long code = SdkFailure(hr, error)) return refuse(code);
        if (orderChanged_) {
            hr = iso->SetZOrder(e.id, n - 1 - i, &error);
            if (const long code = SdkFailure(hr, error)) return refuse(code);
        }
        if (limitsEdited_) {
            hr = iso->SetTemp(e.id, e.low, e.high, &error);
            if (const long code = SdkFailure(hr, error)) return refuse(code);
        }
    }
    // The flags are cleared only after every call succeeded, so a refused Apply leaves them set
    // and the next Apply sends every row again.
    changed_ = limitsEdited_ = orderChanged_ = false;
    return PSNRET_NOERROR;
}
