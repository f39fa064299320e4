// The histogram's settings sheet: general settings and table columns, the two axes, and
// the thresholds.
#pragma once

#include "HistogramPlot.h"
#include "SettingsSheets.h"
#include "SheetPages.h"

// Page for the plot flags, the table's visible columns and four colours: plot, table background,
// table text and histogram curve.
class CHistogramGeneralPage final : public CSettingsPage {
public:
    CHistogramGeneralPage(GraphSheetState& sheet, CHistogramSheetSite& site);

protected:
    void OnInitDialog() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;
    LRESULT OnApply() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    // Reports the check state of list row i, which stands for table column i.
    bool RowChecked(int row) const;
    CHistogramSheetSite& site_;
    CColorPickerBtn plotColour_, tableBackColour_, tableTextColour_, curveColour_;
};

// Page for the axis mode (IR scale, auto or fixed bounds), the percent maximum, and the scale and
// text colours.
class CHistogramAxisPage final : public CSettingsPage {
public:
    CHistogramAxisPage(GraphSheetState& sheet, CHistogramSheetSite& site);

protected:
    void OnInitDialog() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;
    LRESULT OnApply() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    CHistogramSheetSite& site_;
    CColorPickerBtn scaleColour_, textColour_;
    int temperature_ = 0;  // 0 IR scale, 1 auto, 2 fixed
    int percentage_ = 0;   // 0 auto, 1 fixed
};

// Page for the threshold mode (none, step or band), its values and its two colours.
class CHistogramThresholdPage final : public CSettingsPage {
public:
    CHistogramThresholdPage(GraphSheetState& sheet, CHistogramSheetSite& site);

protected:
    void OnInitDialog() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;
    LRESULT OnApply() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void EnableByMode() const;
    CHistogramSheetSite& site_;
    CColorPickerBtn stepColour_, bandColour_;
    // Working copy taken in OnInitDialog and copied back to the site on Apply.
    ThresholdState thresholds_;
};

// Owns the three pages and the state they share, and shows them as one modal sheet.
class CHistogramSheet {
public:
    explicit CHistogramSheet(CHistogramSheetSite& site);
    INT_PTR Show();

private:
    CHistogramSheetSite& site_;
    // Declared before the pages so that it is built before their constructors receive a reference
    // to it; members are initialised in declaration order.
    GraphSheetState state_;
    CHistogramGeneralPage general_;
    CHistogramAxisPage axis_;
    CHistogramThresholdPage threshold_;
};
