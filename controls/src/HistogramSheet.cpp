/*
 * Runs a three-page property sheet over a histogram plot: general settings and table columns, the
 * axis, and the thresholds. Each page takes the site that owns the plot, axis and thresholds, plus
 * a GraphSheetState that all three pages share. OnInitDialog fills the controls from the site.
 * OnCommand and OnMessage mark the page modified when the user changes something. OnApply
 * validates the fields, writes them back to the site and invalidates the owner window so the plot
 * repaints. The threshold page edits a private copy of the thresholds and stores it in the site
 * only on Apply.
 */
#include "HistogramSheet.h"

#include "SheetDialogs.h"
#include "win/module.h"
#include "win/window.h"

namespace {

using namespace sheetdlg::hist;

constexpr UINT kCaptionId = 2139;
// ReadField bounds every typed temperature and threshold to the range -100000 to 100000.
constexpr float kLimit = 100000.0f;
// The percent field takes 0.1 to 100. OnApply turns it into a fraction by multiplying by 0.01, so
// 25 becomes 0.25.
constexpr float kPercentLow = 0.1f;
constexpr float kPercentHigh = 100.0f;

// Wraps a number with state kQelStatePlain and a zero last field. The threshold page treats any
// value whose state is not plain as having no usable number.
QelStatedValue Plain(double value) { return QelStatedValue{value, kQelStatePlain, 0}; }

}  // namespace

// ---- general ------------------------------------------------------------------------------

CHistogramGeneralPage::CHistogramGeneralPage(GraphSheetState& sheet, CHistogramSheetSite& site)
    : CSettingsPage(sheet, site.SheetResources(), sheetdlg::HistogramGeneralDialog(), 2136, 0), site_(site)
{
}

void CHistogramGeneralPage::OnInitDialog()
{
    CHistogramPlot& plot = site_.Plot();
    SetupPicker(plotColour_, kPlotColour, plot.PlotColor());
    SetupPicker(tableBackColour_, kTableBackColour, plot.Table().BackColor());
    SetupPicker(tableTextColour_, kTableTextColour, plot.Table().TextColor());
    SetupPicker(curveColour_, kCurveColour, site_.HistogramColor());
    SetItemText(kGeneralGroup, 608);
    SetItemText(kGridLines, 2112);
    SetItemText(kTable, 2113);
    SetItemText(kHideInactive, 2114);
    SetItemText(kClassWidth, 2216);
    SetItemText(kColumnsGroup, 2125);
    SetItemText(kColoursGroup, 2126);
    SetItemText(kPlotLabel, 2121);
    SetItemText(kTableBackLabel, 2122);
    SetItemText(kTableTextLabel, 2123);
    SetItemText(kCurveLabel, 5390);
    // The plot keeps these flags as integers, so any nonzero value shows as checked. OnApply
    // writes back exactly 1 or 0.
    SetChecked(kGridLines, plot.GridLines() != 0);
    SetChecked(kTable, plot.TableShown() != 0);
    SetChecked(kHideInactive, plot.HideInactive() != 0);
    SetChecked(kClassWidth, plot.ShowClassWidth() != 0);

    // Row i of the list stands for column i of the table. RowChecked, the notification check and
    // OnApply all rely on this.
    FillColumnList(kColumns, plot.Table());
}

bool CHistogramGeneralPage::RowChecked(int row) const { return ColumnRowChecked(kColumns, row); }

// Only the four checkboxes are handled here. Colour pickers go through HandlePickerMessage and the
// column list goes through WM_NOTIFY.
bool CHistogramGeneralPage::OnCommand(WORD id, WORD code, HWND)
{
    if (code == BN_CLICKED && (id == kGridLines || id == kTable || id == kHideInactive || id == kClassWidth)) {
        SetModified();
        return true;
    }
    return false;
}

bool CHistogramGeneralPage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (HandlePickerMessage(message, wParam, lParam, result)) return true;
    // Notifications from the column list count only once the page reports Initialised(). The page
    // is marked modified at the first row whose check differs from the table's current visibility.
    // The function still returns false so default handling goes on.
    if (message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->idFrom == kColumns &&
        Initialised()) {
        const CHistogramPlot& plot = site_.Plot();
        const auto rows = static_cast<int>(SendDlgItemMessageW(hwnd_, kColumns, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < rows; ++i) {
            if (RowChecked(i) != plot.Table().IsColumnShown(i)) {
                SetModified();
                break;
            }
        }
    }
    return false;
}

// Every setting is written back whether or not it changed. The exception is the curve colour:
// SetHistogramColor is called only when the picked colour differs from the site's.
LRESULT CHistogramGeneralPage::OnApply()
{
    CHistogramPlot& plot = site_.Plot();
    plot.SetPlotColor(plotColour_.GetColor());
    plot.Table().SetBackColor(tableBackColour_.GetColor());
    plot.Table().SetTextColor(tableTextColour_.GetColor());
    if (curveColour_.GetColor() != site_.HistogramColor()) site_.SetHistogramColor(curveColour_.GetColor());
    plot.SetGridLines(IsChecked(kGridLines) ? 1 : 0);
    plot.SetTableShown(IsChecked(kTable) ? 1 : 0);
    plot.SetHideInactive(IsChecked(kHideInactive) ? 1 : 0);
    plot.SetShowClassWidth(IsChecked(kClassWidth) ? 1 : 0);
    // The row count comes from the list view, not the table, and each row i sets the shown state
    // of table column i.
    const auto rows = static_cast<int>(SendDlgItemMessageW(hwnd_, kColumns, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < rows; ++i) plot.Table().SetColumnShown(i, RowChecked(i));
    InvalidateRect(site_.SheetOwner(), nullptr, TRUE);
    return PSNRET_NOERROR;
}

// ---- axes ---------------------------------------------------------------------------------

CHistogramAxisPage::CHistogramAxisPage(GraphSheetState& sheet, CHistogramSheetSite& site)
    : CSettingsPage(sheet, site.SheetResources(), sheetdlg::HistogramAxisDialog(), 2137, 1), site_(site)
{
}

void CHistogramAxisPage::OnInitDialog()
{
    const CHistogramPlot& plot = site_.Plot();
    const CHistogramAxis& axis = site_.Axis();
    SetupPicker(scaleColour_, kScaleColour, plot.ScaleColor());
    SetupPicker(textColour_, kTextColour, plot.TextColor());
    SetItemText(kTempGroup, 2131);
    SetItemText(kIrScale, 2128);
    SetItemText(kAuto, 2129);
    SetItemText(kFixed, 2130);
    SetItemText(kMaxLabel, 1312);
    SetItemText(kMinLabel, 1313);
    SetItemText(kPercentGroup, 2132);
    SetItemText(kPercentAuto, 2212);
    SetItemText(kPercentFixed, 2213);
    SetItemText(kPercentUnit, 2135);
    SetItemText(kAxisColoursGroup, 2126);
    SetItemText(kScaleLabel, 2133);
    SetItemText(kTextLabel, 2134);
    SetItemText(kMaxUnit, axis.UnitText());
    SetItemText(kMinUnit, axis.UnitText());
    SetNumberText(kMin, axis.Minimum().value);
    SetNumberText(kMax, axis.Maximum().value);
    // PercentMax is stored as a fraction and shown as a percent, so 0.25 appears as 25.
    SetNumberText(kPercentMax, static_cast<double>(axis.PercentMax()) * 100.0);
    // Maps the axis mode to the radio index: fixed gives 2, auto gives 1, and any other mode gives
    // 0, the IR scale. The Min and Max edits stay enabled only in fixed mode.
    temperature_ = axis.Mode() == HAXIS_FIXED ? 2 : axis.Mode() == HAXIS_AUTO ? 1 : 0;
    SetChecked(kIrScale, temperature_ == 0);
    SetChecked(kAuto, temperature_ == 1);
    SetChecked(kFixed, temperature_ == 2);
    EnableItem(kMin, temperature_ == 2);
    EnableItem(kMax, temperature_ == 2);
    // Only a PercentFixed() of exactly 1 counts as fixed; any other value shows as auto.
    percentage_ = axis.PercentFixed() == 1 ? 1 : 0;
    SetChecked(kPercentAuto, percentage_ == 0);
    SetChecked(kPercentFixed, percentage_ == 1);
    EnableItem(kPercentMax, percentage_ == 1);
}

bool CHistogramAxisPage::OnCommand(WORD id, WORD code, HWND)
{
    if (code == BN_CLICKED && (id == kIrScale || id == kAuto || id == kFixed)) {
        const int chosen = id == kIrScale ? 0 : id == kAuto ? 1 : 2;
        // SetModified is called only when the choice actually changes. The enable state is
        // refreshed on every click.
        if (chosen != temperature_) SetModified();
        temperature_ = chosen;
        EnableItem(kMin, chosen == 2);
        EnableItem(kMax, chosen == 2);
        return true;
    }
    if (code == BN_CLICKED && (id == kPercentAuto || id == kPercentFixed)) {
        const int chosen = id == kPercentFixed ? 1 : 0;
        if (chosen != percentage_) SetModified();
        percentage_ = chosen;
        EnableItem(kPercentMax, chosen == 1);
        return true;
    }
    if (code == EN_CHANGE && (id == kMin || id == kMax || id == kPercentMax)) {
        SetModified();
        return true;
    }
    return false;
}

bool CHistogramAxisPage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    return HandlePickerMessage(message, wParam, lParam, result);
}

LRESULT CHistogramAxisPage::OnApply()
{
    CHistogramAxis& axis = site_.Axis();
    LONG mode = 0;
    QelStatedValue minimum, maximum;
    // The current bounds are fetched so that auto and IR-scale modes can store them back
    // unchanged. Only fixed mode replaces them with the typed values.
    axis.Get(mode, minimum, maximum);
    float low = 0, high = 0;
    if (temperature_ == 2) {
        // A true result from ReadField rejects the page before anything is written, so a failed
        // Apply leaves the plot and axis untouched.
        if (ReadField(kMin, -kLimit, kLimit, low) || ReadField(kMax, -kLimit, kLimit, high))
            return PSNRET_INVALID_NOCHANGEPAGE;
        // Equal bounds are rejected too. For example, min 30 and max 30 moves focus to Min and
        // reports QERR_NUM_ABOVE_MAX.
        if (!(low < high)) {
            FocusField(kMin);
            ShowError(QERR_NUM_ABOVE_MAX);
            return PSNRET_INVALID_NOCHANGEPAGE;
        }
    }
    float percent = 0;
    // The percent field is read only in fixed percent mode. Otherwise fraction stays 0, but it is
    // never stored because SetPercentMax runs only when fixed.
    if (percentage_ == 1 && ReadField(kPercentMax, kPercentLow, kPercentHigh, percent))
        return PSNRET_INVALID_NOCHANGEPAGE;
    const float fraction = percent * 0.01f;

    CHistogramPlot& plot = site_.Plot();
    plot.SetScaleColor(scaleColour_.GetColor());
    plot.SetTextColor(textColour_.GetColor());
    if (temperature_ == 1) {
        axis.Set(HAXIS_AUTO, minimum, maximum);
    } else if (temperature_ == 2) {
        axis.Set(HAXIS_FIXED, Plain(low), Plain(high));
    } else {
        // IR-scale mode keeps the stored bounds, and ReadIRScale runs after the mode has been set.
        axis.Set(HAXIS_IRSCALE, minimum, maximum);
        axis.ReadIRScale();
    }
    axis.SetPercentFixed(percentage_);
    if (percentage_ == 1) axis.SetPercentMax(fraction);
    site_.RefreshCurves();
    InvalidateRect(site_.SheetOwner(), nullptr, TRUE);
    return PSNRET_NOERROR;
}

// ---- thresholds ---------------------------------------------------------------------------

CHistogramThresholdPage::CHistogramThresholdPage(GraphSheetState& sheet, CHistogramSheetSite& site)
    : CSettingsPage(sheet, site.SheetResources(), sheetdlg::HistogramThresholdDialog(), 2115, 2), site_(site)
{
}

// Enables the step edit only in step mode and the two band edits only in band mode. The colour
// pickers are enabled separately, in OnCommand.
void CHistogramThresholdPage::EnableByMode() const
{
    const LONG mode = thresholds_.mode;
    EnableItem(kStepValue, mode == HTHRESH_STEP);
    EnableItem(kBandLow, mode == HTHRESH_BAND);
    EnableItem(kBandHigh, mode == HTHRESH_BAND);
}

void CHistogramThresholdPage::OnInitDialog()
{
    // thresholds_ is a working copy, and the site sees changes only when OnApply assigns it back.
    thresholds_ = site_.Thresholds();
    SetupPicker(stepColour_, kStepColour, thresholds_.stepColor);
    SetupPicker(bandColour_, kBandColour, thresholds_.bandColor);
    SetItemText(kMethodGroup, 2211);
    SetItemText(kNone, 2116);
    SetItemText(kStep, 2117);
    SetItemText(kBand, 2118);
    SetItemText(kThresholdColoursGroup, 2126);
    SetItemText(kStepColourLabel, 2214);
    SetItemText(kBandColourLabel, 2215);
    const std::u16string& unit = site_.Axis().UnitText();
    SetItemText(kStepUnit, unit);
    SetItemText(kBandLowUnit, unit);
    SetItemText(kBandHighUnit, unit);
    SetChecked(kNone, thresholds_.mode == HTHRESH_NONE);
    SetChecked(kStep, thresholds_.mode == HTHRESH_STEP);
    SetChecked(kBand, thresholds_.mode == HTHRESH_BAND);
    EnableByMode();

    // Non-plain values are replaced by defaults spread over the axis span. For example, an axis of
    // 20 to 80 gives a step of 50 and a band of 40 to 60.
    const double minimum = site_.Axis().Minimum().value;
    const double span = site_.Axis().Maximum().value - minimum;
    if (thresholds_.step.state != kQelStatePlain) thresholds_.step = Plain(minimum + span / 2);
    // If either band end is not plain, both ends are reset, so the band stays an ordered pair.
    if (thresholds_.bandLow.state != kQelStatePlain || thresholds_.bandHigh.state != kQelStatePlain) {
        thresholds_.bandLow = Plain(minimum + span / 3);
        thresholds_.bandHigh = Plain(minimum + span * 2 / 3);
    }
    SetNumberText(kStepValue, thresholds_.step.value);
    SetNumberText(kBandLow, thresholds_.bandLow.value);
    SetNumberText(kBandHigh, thresholds_.bandHigh.value);
}

bool CHistogramThresholdPage::OnCommand(WORD id, WORD code, HWND)
{
    if (code == BN_CLICKED && (id == kNone || id == kStep || id == kBand)) {
        const LONG chosen = id == kNone ? HTHRESH_NONE : id == kStep ? HTHRESH_STEP : HTHRESH_BAND;
        if (chosen != thresholds_.mode) SetModified();
        // The mode goes into the working copy at once, so OnApply validates only the fields of the
        // chosen mode.
        thresholds_.mode = chosen;
        EnableByMode();
        EnableItem(kStepColour, chosen == HTHRESH_STEP);
        EnableItem(kBandColour, chosen == HTHRESH_BAND);
        return true;
    }
    if (code == EN_CHANGE && (id == kStepValue || id == kBandLow || id == kBandHigh)) {
        SetModified();
        return true;
    }
    return false;
}

bool CHistogramThresholdPage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    return HandlePickerMessage(message, wParam, lParam, result);
}

LRESULT CHistogramThresholdPage::OnApply()
{
    // Only the fields of the current mode are parsed. The stored values of the other mode are kept
    // as they are in the copy.
    if (thresholds_.mode == HTHRESH_STEP) {
        float step = 0;
        if (ReadField(kStepValue, -kLimit, kLimit, step)) return PSNRET_INVALID_NOCHANGEPAGE;
        thresholds_.step = Plain(step);
    } else if (thresholds_.mode == HTHRESH_BAND) {
        float low = 0, high = 0;
        // High is read before low, so an out-of-range high is reported first. Equal ends fail the
        // order check below.
        if (ReadField(kBandHigh, -kLimit, kLimit, high) || ReadField(kBandLow, -kLimit, kLimit, low))
            return PSNRET_INVALID_NOCHANGEPAGE;
        if (!(low < high)) {
            // No message: the band's order is plain to see once the field is selected.
            FocusField(kBandLow);
            return PSNRET_INVALID_NOCHANGEPAGE;
        }
        thresholds_.bandLow = Plain(low);
        thresholds_.bandHigh = Plain(high);
    }
    // Colours are taken from the pickers in every mode, including none.
    thresholds_.stepColor = stepColour_.GetColor();
    thresholds_.bandColor = bandColour_.GetColor();
    site_.Thresholds() = thresholds_;
    if (thresholds_.mode == HTHRESH_STEP) site_.SetStepMode();
    else if (thresholds_.mode == HTHRESH_BAND) site_.SetBandMode();
    else site_.ClearThresholds();
    InvalidateRect(site_.SheetOwner(), nullptr, TRUE);
    return PSNRET_NOERROR;
}

// ---- the sheet ----------------------------------------------------------------------------

CHistogramSheet::CHistogramSheet(CHistogramSheetSite& site)
    : site_(site), general_(state_, site), axis_(state_, site), threshold_(state_, site)
{
}

INT_PTR CHistogramSheet::Show()
{
    // If the site has no resource module, the caption stays empty.
    WCHAR caption[260] = {};
    if (site_.SheetResources()) LoadStringW(site_.SheetResources(), kCaptionId, caption, 260);
    // The page structures live on this stack frame. The PSH_MODELESS flag is not set, so
    // PropertySheetW does not return until the sheet closes.
    const PROPSHEETPAGEW pages[] = {general_.Page(), axis_.Page(), threshold_.Page()};
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_USECALLBACK;
    header.hwndParent = GetActiveWindow();
    header.hInstance = site_.SheetResources();
    header.pszCaption = caption;
    // Must match the number of entries in pages. Start page 0 is the general page.
    header.nPages = 3;
    header.nStartPage = 0;
    header.ppsp = pages;
    return PropertySheetW(&header);
}

// The sheet and its pages live only for this modal call. They keep references to site, so the site
// must outlive it.
INT_PTR ShowHistogramSettings(CHistogramSheetSite& site)
{
    CHistogramSheet sheet(site);
    return sheet.Show();
}
