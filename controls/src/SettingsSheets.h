// The settings sheets of the two graph controls, as the controls open them (their menu's
// Settings... command and a double click on the plot).
//
// A sheet edits the control's own plot, axis and lines or thresholds in place, and only
// when a page applies (OK or Apply); Cancel leaves them as they were. The sheet does not
// know the control classes: the control hands it a site that gives the objects edited and
// carries out the few steps that belong to the control itself.
#pragma once

#include <string>
#include <vector>

#include "ProfileLine.h"
#include "win/gdi.h"
#include "win/types.h"

class CProfilePlot;
class CProfileAxis;
class CHistogramPlot;
class CHistogramAxis;
struct ThresholdState;

// What the profile's sheet edits.
class CProfileSheetSite {
public:
    virtual ~CProfileSheetSite() = default;
    // The control's window: the sheet's owner, invalidated after every apply.
    virtual HWND SheetOwner() const = 0;
    // The resource library the texts come from.
    virtual HMODULE SheetResources() const = 0;
    virtual CProfilePlot& Plot() = 0;
    virtual CProfileAxis& Axis() = 0;
    // The control's lines in list order, as they are now (an update of the viewer may come
    // in while the sheet runs, so the pages ask again when they apply).
    virtual ProfileLineList& Lines() = 0;
};

// What the histogram's sheet edits, and the control's own steps its pages take.
class CHistogramSheetSite {
public:
    virtual ~CHistogramSheetSite() = default;
    virtual HWND SheetOwner() const = 0;
    virtual HMODULE SheetResources() const = 0;
    virtual CHistogramPlot& Plot() = 0;
    virtual CHistogramAxis& Axis() = 0;
    virtual ThresholdState& Thresholds() = 0;
    // The colour every curve is drawn in, and recolouring them all.
    virtual COLORREF HistogramColor() const = 0;
    virtual void SetHistogramColor(COLORREF color) = 0;
    // The threshold modes as the control's menu sets them (thresholds already replaced).
    virtual void ClearThresholds() = 0;
    virtual void SetStepMode() = 0;
    virtual void SetBandMode() = 0;
    // Asks every curve for its data again (after the axis changed).
    virtual void RefreshCurves() = 0;
};

// Runs the sheet modally over the active window; the property sheet's result (1 after OK).
// The caller marks the control dirty and redraws it afterwards, whatever the result.
INT_PTR ShowProfileSettings(CProfileSheetSite& site);
INT_PTR ShowHistogramSettings(CHistogramSheetSite& site);

// Opens the sheet over the site as the user would, and writes each of its pages, as the
// page shows when first opened, to a PNG file: `<stem>-<page index>.png`. The paths written,
// in page order; empty when the sheet could not be run. Installs a script of its own, so
// the calling thread must not have one.
std::vector<std::u16string> WriteProfileSettingsPng(CProfileSheetSite& site, const std::u16string& stem);
std::vector<std::u16string> WriteHistogramSettingsPng(CHistogramSheetSite& site, const std::u16string& stem);
