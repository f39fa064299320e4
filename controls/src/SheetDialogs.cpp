/*
 * Builds the six settings-page dialog templates as compile-time tables. Each page is an array of
 * control rows (id, window class, position and size, placeholder text, style) put together from a
 * few shared style sets. A DLGTABLE wraps each array with the template number, the common page
 * size, the page style and the control count. The accessors hand out references to these
 * namespace-scope constants, so callers may keep them for the program's lifetime. Control ids come
 * from the header's hist and prof namespaces and only need to be distinct within one page, which
 * is why values repeat across pages.
 */
#include "SheetDialogs.h"

#include "win/commctrl.h"

namespace sheetdlg {

namespace {

// Pages are child windows of the sheet, and DS_CONTROL makes a page's controls part of the sheet's
// own Tab and mnemonic handling; without WS_VISIBLE a page stays hidden until the sheet selects
// it.
constexpr DWORD kPageStyle = WS_CHILD | DS_CONTROL;
// Group boxes take no WS_TABSTOP because they never hold focus.
constexpr DWORD kGroup = WS_VISIBLE | BS_GROUPBOX;
// Auto check boxes toggle themselves on click; pages only read and set their state, through
// BM_GETCHECK and BM_SETCHECK.
constexpr DWORD kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
// WS_GROUP starts a radio group: the arrow keys cycle through the buttons that follow until the
// next control with WS_GROUP, and only this first button is a Tab stop, so Tab enters the group
// once.
constexpr DWORD kRadioFirst = WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON;
constexpr DWORD kRadio = WS_VISIBLE | BS_AUTORADIOBUTTON;
constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
// ES_AUTOHSCROLL lets a typed number run past the field's visible width instead of stopping at its
// right edge.
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
// The colour buttons become owner-drawn when their page takes them over.
constexpr DWORD kPicker = WS_VISIBLE | WS_TABSTOP;
// A single-selection report list whose headers ignore clicks; its check boxes are added at run
// time by the page's FillColumnList.
constexpr DWORD kCheckList = WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER;

using namespace hist;

// ---- histogram ------------------------------------------------------------------------

constexpr DLGCONTROL kHistogramGeneral[] = {
    {kGeneralGroup, WC_BUTTONW, 7, 7, 120, 72, u"General", 0, kGroup, 0},
    {kGridLines, WC_BUTTONW, 14, 20, 108, 10, u"Grid lines", 0, kCheck, 0},
    {kTable, WC_BUTTONW, 14, 34, 108, 10, u"Histogram table", 0, kCheck, 0},
    {kHideInactive, WC_BUTTONW, 14, 48, 108, 10, u"Hide inactive histograms", 0, kCheck, 0},
    {kClassWidth, WC_BUTTONW, 14, 62, 108, 10, u"View class width", 0, kCheck, 0},
    {kColumnsGroup, WC_BUTTONW, 134, 7, 119, 150, u"Table columns", 0, kGroup, 0},
    {kColumns, WC_LISTVIEWW, 141, 20, 105, 130, u"", 0, kCheckList, 0},
    {kColoursGroup, WC_BUTTONW, 7, 85, 120, 72, u"Colours", 0, kGroup, 0},
    {kPlotLabel, WC_STATICW, 14, 99, 60, 8, u"Plot area:", 0, kLabel, 0},
    {kPlotColour, WC_BUTTONW, 78, 96, 42, 13, u"", 0, kPicker, 0},
    {kTableBackLabel, WC_STATICW, 14, 113, 60, 8, u"Table background:", 0, kLabel, 0},
    {kTableBackColour, WC_BUTTONW, 78, 110, 42, 13, u"", 0, kPicker, 0},
    {kTableTextLabel, WC_STATICW, 14, 127, 60, 8, u"Table text:", 0, kLabel, 0},
    {kTableTextColour, WC_BUTTONW, 78, 124, 42, 13, u"", 0, kPicker, 0},
    {kCurveLabel, WC_STATICW, 14, 141, 60, 8, u"Histogram:", 0, kLabel, 0},
    {kCurveColour, WC_BUTTONW, 78, 138, 42, 13, u"", 0, kPicker, 0},
};

// Here and on the axis pages the first edit after a run of radios carries WS_GROUP, which closes
// the radio group so the arrow keys stay among the radios. The unit labels start empty and take
// their text when the page sets itself up.
constexpr DLGCONTROL kHistogramThreshold[] = {
    {kMethodGroup, WC_BUTTONW, 7, 7, 246, 82, u"Method", 0, kGroup, 0},
    {kNone, WC_BUTTONW, 14, 20, 80, 10, u"None", 0, kRadioFirst, 0},
    {kStep, WC_BUTTONW, 14, 40, 80, 10, u"Step", 0, kRadio, 0},
    {kBand, WC_BUTTONW, 14, 60, 80, 10, u"Band", 0, kRadio, 0},
    {kStepValue, WC_EDITW, 100, 38, 50, 12, u"", 0, kEdit | WS_GROUP, 0},
    {kStepUnit, WC_STATICW, 154, 40, 40, 8, u"", 0, kLabel, 0},
    {kBandLow, WC_EDITW, 100, 58, 50, 12, u"", 0, kEdit, 0},
    {kBandLowUnit, WC_STATICW, 154, 60, 20, 8, u"", 0, kLabel, 0},
    {kBandHigh, WC_EDITW, 178, 58, 50, 12, u"", 0, kEdit, 0},
    {kBandHighUnit, WC_STATICW, 232, 60, 18, 8, u"", 0, kLabel, 0},
    {kThresholdColoursGroup, WC_BUTTONW, 7, 96, 246, 50, u"Colours", 0, kGroup, 0},
    {kStepColourLabel, WC_STATICW, 14, 111, 80, 8, u"Step:", 0, kLabel, 0},
    {kStepColour, WC_BUTTONW, 100, 108, 42, 13, u"", 0, kPicker, 0},
    {kBandColourLabel, WC_STATICW, 14, 128, 80, 8, u"Band:", 0, kLabel, 0},
    {kBandColour, WC_BUTTONW, 100, 125, 42, 13, u"", 0, kPicker, 0},
};

// Two separate radio groups, temperature (IR-Scale, Auto, Fixed) and percentage (Auto, Fixed),
// each opened by kRadioFirst and closed by the WS_GROUP on the next edit field, so choosing one
// mode never clears the other.
constexpr DLGCONTROL kHistogramAxis[] = {
    {kTempGroup, WC_BUTTONW, 7, 7, 246, 62, u"Temperature axis", 0, kGroup, 0},
    {kIrScale, WC_BUTTONW, 14, 20, 70, 10, u"IR-Scale", 0, kRadioFirst, 0},
    {kAuto, WC_BUTTONW, 14, 34, 70, 10, u"Auto", 0, kRadio, 0},
    {kFixed, WC_BUTTONW, 14, 48, 70, 10, u"Fixed", 0, kRadio, 0},
    {kMaxLabel, WC_STATICW, 100, 22, 40, 8, u"Max:", 0, kLabel, 0},
    {kMax, WC_EDITW, 142, 20, 50, 12, u"", 0, kEdit | WS_GROUP, 0},
    {kMaxUnit, WC_STATICW, 196, 22, 40, 8, u"", 0, kLabel, 0},
    {kMinLabel, WC_STATICW, 100, 42, 40, 8, u"Min:", 0, kLabel, 0},
    {kMin, WC_EDITW, 142, 40, 50, 12, u"", 0, kEdit, 0},
    {kMinUnit, WC_STATICW, 196, 42, 40, 8, u"", 0, kLabel, 0},
    {kPercentGroup, WC_BUTTONW, 7, 74, 246, 36, u"Percentage axis", 0, kGroup, 0},
    {kPercentAuto, WC_BUTTONW, 14, 86, 70, 10, u"Auto", 0, kRadioFirst, 0},
    {kPercentFixed, WC_BUTTONW, 14, 98, 70, 10, u"Fixed", 0, kRadio, 0},
    {kPercentMax, WC_EDITW, 142, 94, 50, 12, u"", 0, kEdit | WS_GROUP, 0},
    {kPercentUnit, WC_STATICW, 196, 96, 50, 8, u"% max", 0, kLabel, 0},
    {kAxisColoursGroup, WC_BUTTONW, 7, 116, 246, 48, u"Colours", 0, kGroup, 0},
    {kScaleLabel, WC_STATICW, 14, 130, 100, 8, u"Scale and grid lines:", 0, kLabel, 0},
    {kScaleColour, WC_BUTTONW, 142, 127, 42, 13, u"", 0, kPicker, 0},
    {kTextLabel, WC_STATICW, 14, 147, 100, 8, u"Text:", 0, kLabel, 0},
    {kTextColour, WC_BUTTONW, 142, 144, 42, 13, u"", 0, kPicker, 0},
};

// ---- profile --------------------------------------------------------------------------

constexpr DLGCONTROL kProfileGeneral[] = {
    {prof::kGeneralGroup, WC_BUTTONW, 7, 7, 120, 58, u"General", 0, kGroup, 0},
    {prof::kGridLines, WC_BUTTONW, 14, 20, 108, 10, u"Grid lines", 0, kCheck, 0},
    {prof::kTable, WC_BUTTONW, 14, 34, 108, 10, u"Profile table", 0, kCheck, 0},
    {prof::kHideInactive, WC_BUTTONW, 14, 48, 108, 10, u"Hide inactive profiles", 0, kCheck, 0},
    {prof::kColumnsGroup, WC_BUTTONW, 134, 7, 119, 136, u"Table columns", 0, kGroup, 0},
    {prof::kColumns, WC_LISTVIEWW, 141, 20, 105, 116, u"", 0, kCheckList, 0},
    {prof::kColoursGroup, WC_BUTTONW, 7, 71, 120, 72, u"Colours", 0, kGroup, 0},
    {prof::kPlotLabel, WC_STATICW, 14, 88, 60, 8, u"Plot area:", 0, kLabel, 0},
    {prof::kPlotColour, WC_BUTTONW, 78, 85, 42, 13, u"", 0, kPicker, 0},
    {prof::kTableBackLabel, WC_STATICW, 14, 106, 60, 8, u"Table background:", 0, kLabel, 0},
    {prof::kTableBackColour, WC_BUTTONW, 78, 103, 42, 13, u"", 0, kPicker, 0},
    {prof::kTableTextLabel, WC_STATICW, 14, 124, 60, 8, u"Table text:", 0, kLabel, 0},
    {prof::kTableTextColour, WC_BUTTONW, 78, 121, 42, 13, u"", 0, kPicker, 0},
};

// The same layout as the histogram's temperature group, with the profile's ids and no percentage
// group.
constexpr DLGCONTROL kProfileAxis[] = {
    {prof::kAxisGroup, WC_BUTTONW, 7, 7, 246, 62, u"Value axis", 0, kGroup, 0},
    {prof::kIrScale, WC_BUTTONW, 14, 20, 70, 10, u"IR-Scale", 0, kRadioFirst, 0},
    {prof::kAuto, WC_BUTTONW, 14, 34, 70, 10, u"Auto", 0, kRadio, 0},
    {prof::kFixed, WC_BUTTONW, 14, 48, 70, 10, u"Fixed", 0, kRadio, 0},
    {prof::kMaxLabel, WC_STATICW, 100, 22, 40, 8, u"Max:", 0, kLabel, 0},
    {prof::kMax, WC_EDITW, 142, 20, 50, 12, u"", 0, kEdit | WS_GROUP, 0},
    {prof::kMaxUnit, WC_STATICW, 196, 22, 40, 8, u"", 0, kLabel, 0},
    {prof::kMinLabel, WC_STATICW, 100, 42, 40, 8, u"Min:", 0, kLabel, 0},
    {prof::kMin, WC_EDITW, 142, 40, 50, 12, u"", 0, kEdit, 0},
    {prof::kMinUnit, WC_STATICW, 196, 42, 40, 8, u"", 0, kLabel, 0},
    {prof::kColoursGroup2, WC_BUTTONW, 7, 76, 246, 50, u"Colours", 0, kGroup, 0},
    {prof::kAxesColourLabel, WC_STATICW, 14, 91, 100, 8, u"Axes and grid lines:", 0, kLabel, 0},
    {prof::kAxesColour, WC_BUTTONW, 142, 88, 42, 13, u"", 0, kPicker, 0},
    {prof::kTextColourLabel, WC_STATICW, 14, 108, 100, 8, u"Text:", 0, kLabel, 0},
    {prof::kTextColour, WC_BUTTONW, 142, 105, 42, 13, u"", 0, kPicker, 0},
};

// The lines page's list is made by its editor; the template keeps only a hidden stand-in.
constexpr DLGCONTROL kProfileLines[] = {
    {prof::kLines, WC_LISTVIEWW, 7, 7, 246, 150, u"", 0, WS_BORDER | LVS_REPORT, 0},
};

// Takes the length from the array's type at compile time, so each template's count always follows
// its table; kProfileLines gives 1.
template <size_t N>
constexpr UINT Count(const DLGCONTROL (&)[N])
{
    return static_cast<UINT>(N);
}

// One size for all six templates: the widest rows end at 253 across (7 + 246, or 134 + 119) and
// the tallest group at 164 down (116 + 48), leaving a margin of about 7 inside 260 by 170.
constexpr short kWidth = 260;
constexpr short kHeight = 170;

// Each table joins a template number, the shared size, the page style, a placeholder title and the
// page's controls with their count; the numbers match the ones the header gives each accessor.
constexpr DLGTABLE k106 = {106, kWidth, kHeight, kPageStyle, u"General", 0, nullptr, 0, kHistogramGeneral,
                           Count(kHistogramGeneral)};
constexpr DLGTABLE k107 = {107, kWidth, kHeight, kPageStyle, u"Thresholds", 0, nullptr, 0, kHistogramThreshold,
                           Count(kHistogramThreshold)};
constexpr DLGTABLE k108 = {108, kWidth, kHeight, kPageStyle, u"Axes", 0, nullptr, 0, kHistogramAxis,
                           Count(kHistogramAxis)};
constexpr DLGTABLE k142 = {142, kWidth, kHeight, kPageStyle, u"General", 0, nullptr, 0, kProfileGeneral,
                           Count(kProfileGeneral)};
constexpr DLGTABLE k147 = {147, kWidth, kHeight, kPageStyle, u"Axis", 0, nullptr, 0, kProfileAxis,
                           Count(kProfileAxis)};
constexpr DLGTABLE k152 = {152, kWidth, kHeight, kPageStyle, u"Lines", 0, nullptr, 0, kProfileLines,
                           Count(kProfileLines)};

}  // namespace

// Each accessor returns one fixed constant; nothing is built at run time.
const DLGTABLE& HistogramGeneralDialog() { return k106; }
const DLGTABLE& HistogramThresholdDialog() { return k107; }
const DLGTABLE& HistogramAxisDialog() { return k108; }
const DLGTABLE& ProfileGeneralDialog() { return k142; }
const DLGTABLE& ProfileAxisDialog() { return k147; }
const DLGTABLE& ProfileLinesDialog() { return k152; }

}  // namespace sheetdlg
