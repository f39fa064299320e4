/*
 * Builds the profile control's three-page settings sheet over a CProfileSheetSite. The general
 * page covers grid lines, the table, hiding inactive lines, the plot and table colours and the
 * shown table columns. The axis page covers the ranging mode, the fixed limits and the axis and
 * text colours. The lines page edits each line's pen through a line list editor. Each page fills
 * its controls from the site's plot, axis or lines in OnInitDialog, marks itself modified on user
 * changes, and in OnApply writes the values back and invalidates the sheet owner's window so the
 * control repaints.
 */
#include "ProfileSheet.h"

#include <algorithm>

#include "SheetDialogs.h"
#include "win/module.h"
#include "win/window.h"

namespace {

using namespace sheetdlg::prof;

// String id of the sheet's caption; it is loaded only when the site has a resource library.
constexpr UINT kCaptionId = 2140;
// Passed to ReadField as the bounds of each fixed limit, so an accepted limit lies within plus or
// minus 100000.
constexpr float kLimit = 100000.0f;

}  // namespace

// ---- general ------------------------------------------------------------------------------

CProfileGeneralPage::CProfileGeneralPage(GraphSheetState& sheet, CProfileSheetSite& site)
    : CSettingsPage(sheet, site.SheetResources(), sheetdlg::ProfileGeneralDialog(), 2136, 0), site_(site)
{
}

void CProfileGeneralPage::OnInitDialog()
{
    CProfilePlot& plot = site_.Plot();
    // The pickers start from the plot's current colours, and OnApply reads them back unchanged if
    // the user never touched them.
    SetupPicker(plotColour_, kPlotColour, plot.GetPlotColor());
    SetupPicker(tableBackColour_, kTableBackColour, plot.GetTableBackColor());
    SetupPicker(tableTextColour_, kTableTextColour, plot.GetTableTextColor());
    SetItemText(kGridLines, 2112);
    SetItemText(kTable, 2001);
    SetItemText(kHideInactive, 2003);
    SetItemText(kPlotLabel, 2121);
    SetItemText(kTableBackLabel, 2122);
    SetItemText(kTableTextLabel, 2123);
    SetItemText(kGeneralGroup, 608);
    SetItemText(kColumnsGroup, 2125);
    SetItemText(kColoursGroup, 2126);
    SetChecked(kGridLines, plot.gridLines != 0);
    // tableFlag is compared with BST_CHECKED rather than with 0, because the plot stores the
    // checkbox state itself and OnApply writes it back the same way.
    SetChecked(kTable, plot.tableFlag == BST_CHECKED);
    SetChecked(kHideInactive, plot.hideInactive != 0);

    // Row i of the list stands for column i of the table; OnMessage and OnApply both rely on this
    // order.
    FillColumnList(kColumns, plot.Table());
}

bool CProfileGeneralPage::RowChecked(int row) const { return ColumnRowChecked(kColumns, row); }

bool CProfileGeneralPage::OnCommand(WORD id, WORD code, HWND)
{
    // The checkboxes only mark the page changed; their states are read once, in OnApply.
    if (code == BN_CLICKED && (id == kGridLines || id == kTable || id == kHideInactive)) {
        SetModified();
        return true;
    }
    return false;
}

bool CProfileGeneralPage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (HandlePickerMessage(message, wParam, lParam, result)) return true;
    // Column list notifications that arrive before the page is initialised are ignored. After
    // that, the first row whose check differs from the plot's shown flag marks the page changed.
    // For example, unchecking row 3 while column 3 is shown marks it. Checking the row again does
    // not clear the mark.
    if (message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->idFrom == kColumns &&
        Initialised()) {
        const CProfilePlot& plot = site_.Plot();
        const auto rows = static_cast<int>(SendDlgItemMessageW(hwnd_, kColumns, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < rows; ++i) {
            if (RowChecked(i) != plot.IsColumnShown(i)) {
                SetModified();
                break;
            }
        }
        return false;  // the list's own answers stay the default ones
    }
    return false;
}

LRESULT CProfileGeneralPage::OnApply()
{
    CProfilePlot& plot = site_.Plot();
    plot.SetPlotColor(plotColour_.GetColor());
    plot.SetTableBackColor(tableBackColour_.GetColor());
    plot.SetTableTextColor(tableTextColour_.GetColor());
    plot.gridLines = IsChecked(kGridLines) ? 1 : 0;
    plot.tableFlag = IsChecked(kTable) ? BST_CHECKED : BST_UNCHECKED;
    plot.hideInactive = IsChecked(kHideInactive) ? 1 : 0;
    const auto rows = static_cast<int>(SendDlgItemMessageW(hwnd_, kColumns, LVM_GETITEMCOUNT, 0, 0));
    // Every row of the list is written back as its column's shown flag, so the list's order must
    // match the table's columns.
    for (int i = 0; i < rows; ++i) plot.SetColumnShown(i, RowChecked(i));
    // The whole owner window is invalidated and erased, so the control redraws with the new
    // settings.
    InvalidateRect(site_.SheetOwner(), nullptr, TRUE);
    return PSNRET_NOERROR;
}

// ---- axis ---------------------------------------------------------------------------------

CProfileAxisPage::CProfileAxisPage(GraphSheetState& sheet, CProfileSheetSite& site)
    : CSettingsPage(sheet, site.SheetResources(), sheetdlg::ProfileAxisDialog(), 2137, 1), site_(site)
{
}

void CProfileAxisPage::OnInitDialog()
{
    const CProfilePlot& plot = site_.Plot();
    const CProfileAxis& axis = site_.Axis();
    SetupPicker(axesColour_, kAxesColour, plot.GetAxesColor());
    SetupPicker(textColour_, kTextColour, plot.GetTextColor());
    SetItemText(kIrScale, 2128);
    SetItemText(kAuto, 2129);
    SetItemText(kFixed, 2130);
    SetItemText(kAxisGroup, 2131);
    SetItemText(kColoursGroup2, 2126);
    SetItemText(kMaxLabel, 1312);
    SetItemText(kMinLabel, 1313);
    SetItemText(kAxesColourLabel, 2133);
    SetItemText(kTextColourLabel, 2134);
    SetItemText(kMaxUnit, axis.UnitText());
    SetItemText(kMinUnit, axis.UnitText());
    SetNumberText(kMin, axis.Minimum().value);
    SetNumberText(kMax, axis.Maximum().value);
    // Maps the axis mode to the radio state: fixed gives 2, auto gives 1, and every other mode
    // value gives 0, the IR scale.
    state_ = axis.Mode() == AXIS_FIXED ? 2 : axis.Mode() == AXIS_AUTO ? 1 : 0;
    SetChecked(kIrScale, state_ == 0);
    SetChecked(kAuto, state_ == 1);
    SetChecked(kFixed, state_ == 2);
    EnableItem(kMin, state_ == 2);
    EnableItem(kMax, state_ == 2);
}

// Marks the page changed only after initialisation and only when the choice really changes;
// clicking the radio already chosen does nothing more than re-enable the fields.
void CProfileAxisPage::Choose(int state)
{
    if (Initialised() && state != state_) SetModified();
    state_ = state;
    EnableItem(kMin, state == 2);
    EnableItem(kMax, state == 2);
}

bool CProfileAxisPage::OnCommand(WORD id, WORD code, HWND)
{
    if (code == BN_CLICKED && (id == kIrScale || id == kAuto || id == kFixed)) {
        Choose(id == kIrScale ? 0 : id == kAuto ? 1 : 2);
        return true;
    }
    // Any edit of either limit marks the page changed, even though the limits are used only in the
    // fixed state.
    if (code == EN_CHANGE && (id == kMin || id == kMax)) {
        SetModified();
        return true;
    }
    return false;
}

bool CProfileAxisPage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    return HandlePickerMessage(message, wParam, lParam, result);
}

LRESULT CProfileAxisPage::OnApply()
{
    CProfileAxis& axis = site_.Axis();
    LONG mode = 0;
    QelStatedValue minimum, maximum;
    // Starts from the axis's current limits, so the IR scale and auto modes store the old limits
    // unchanged.
    axis.Get(mode, minimum, maximum);
    if (state_ == 2) {
        float low = 0, high = 0;
        // If the minimum fails, the maximum is not read; either failure keeps the page open.
        if (ReadField(kMin, -kLimit, kLimit, low) || ReadField(kMax, -kLimit, kLimit, high))
            return PSNRET_INVALID_NOCHANGEPAGE;
        // The limits must strictly increase. For example, low 30 and high 30 puts the focus on the
        // minimum, shows QERR_NUM_ABOVE_MAX and keeps the page open.
        if (!(low < high)) {
            FocusField(kMin);
            ShowError(QERR_NUM_ABOVE_MAX);
            return PSNRET_INVALID_NOCHANGEPAGE;
        }
        minimum = QelStatedValue{low, kQelStatePlain, 0};
        maximum = QelStatedValue{high, kQelStatePlain, 0};
    }
    CProfilePlot& plot = site_.Plot();
    plot.SetAxesColor(axesColour_.GetColor());
    plot.SetTextColor(textColour_.GetColor());
    const LONG newMode = state_ == 0 ? AXIS_IRSCALE : state_ == 1 ? AXIS_AUTO : AXIS_FIXED;
    axis.Set(newMode, minimum, maximum);
    // The range is recomputed at once, so the new mode's limits are in place before the
    // invalidated control repaints.
    axis.ComputeRange(site_.Lines());
    InvalidateRect(site_.SheetOwner(), nullptr, TRUE);
    return PSNRET_NOERROR;
}

// ---- lines --------------------------------------------------------------------------------

CProfileLinesPage::CProfileLinesPage(GraphSheetState& sheet, CProfileSheetSite& site)
    : CSettingsPage(sheet, site.SheetResources(), sheetdlg::ProfileLinesDialog(), 2138, 2), site_(site)
{
}

void CProfileLinesPage::OnInitDialog()
{
    std::vector<LineListEntry> entries;
    for (const auto& line : site_.Lines()) {
        // Entry i describes line i; OnApply matches them by index and stops at the same missing
        // line.
        if (!line) break;  // a missing line ends the list
        LineListEntry entry;
        entry.active = line->Pen().active ? 1 : 0;
        entry.label = line->GetLabel();
        entry.color = line->Pen().Color();
        entry.style = line->Pen().Style();
        entry.reversed = line->Pen().reversed ? 1 : 0;
        entries.push_back(std::move(entry));
    }
    editor_.SetEntries(std::move(entries));
    // The template's list only keeps the place: the editor makes the list the user sees,
    // under the same id, so the stand-in goes first.
    if (const HWND placeholder = GetDlgItem(hwnd_, kLines)) DestroyWindow(placeholder);
    editor_.Create(resources_, hwnd_);
}

bool CProfileLinesPage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // The editor sees every message first; kLineEditorChanged is its notice that an entry changed.
    if (editor_.ProcessMessage(message, wParam, lParam, result)) return true;
    if (message == kLineEditorChanged) {
        SetModified();
        result = 0;
        return true;
    }
    return false;
}

LRESULT CProfileLinesPage::OnApply()
{
    ProfileLineList& lines = site_.Lines();
    const std::vector<LineListEntry>& entries = editor_.Entries();
    const size_t count = std::min(lines.size(), entries.size());
    for (size_t i = 0; i < count; ++i) {
        if (!lines[i]) break;
        CLinePen& pen = lines[i]->Pen();
        pen.active = entries[i].active;
        pen.reversed = entries[i].reversed;
        pen.Set(entries[i].color, -1, entries[i].style);
    }
    InvalidateRect(site_.SheetOwner(), nullptr, TRUE);
    return PSNRET_NOERROR;
}

// ---- the sheet ----------------------------------------------------------------------------

CProfileSettingsSheet::CProfileSettingsSheet(CProfileSheetSite& site)
    : site_(site), general_(state_, site), axis_(state_, site), lines_(state_, site)
{
}

INT_PTR CProfileSettingsSheet::Show()
{
    WCHAR caption[260] = {};
    if (site_.SheetResources()) LoadStringW(site_.SheetResources(), kCaptionId, caption, 260);
    // The pages appear in the order general, axis, lines, and nPages must match this array's three
    // entries.
    const PROPSHEETPAGEW pages[] = {general_.Page(), axis_.Page(), lines_.Page()};
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_USECALLBACK;
    // The sheet is modal over whichever window is active at the call.
    header.hwndParent = GetActiveWindow();
    header.hInstance = site_.SheetResources();
    header.pszCaption = caption;
    header.nPages = 3;
    header.nStartPage = 0;
    header.ppsp = pages;
    return PropertySheetW(&header);
}

INT_PTR ShowProfileSettings(CProfileSheetSite& site)
{
    // The sheet, and the pages built on its state, live only for the modal call.
    CProfileSettingsSheet sheet(site);
    return sheet.Show();
}
