// The profile's settings sheet: general settings and table columns, the value axis and
// colours, and the lines with their editor.
#pragma once

#include "LineListEditor.h"
#include "ProfilePlot.h"
#include "SettingsSheets.h"
#include "SheetPages.h"

// Reads and writes the plot's flags, colours and the table's shown columns.
class CProfileGeneralPage final : public CSettingsPage {
public:
    CProfileGeneralPage(GraphSheetState& sheet, CProfileSheetSite& site);

protected:
    void OnInitDialog() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;
    LRESULT OnApply() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    // Whether row `row` of the column list is checked; row and column index coincide.
    bool RowChecked(int row) const;
    CProfileSheetSite& site_;
    CColorPickerBtn plotColour_, tableBackColour_, tableTextColour_;
};

// Reads and writes the axis mode and fixed limits, and the plot's axes and text colours.
class CProfileAxisPage final : public CSettingsPage {
public:
    CProfileAxisPage(GraphSheetState& sheet, CProfileSheetSite& site);
    // 0 IR scale, 1 auto, 2 fixed.
    int RadioState() const { return state_; }

protected:
    void OnInitDialog() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;
    LRESULT OnApply() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void Choose(int state);
    CProfileSheetSite& site_;
    CColorPickerBtn axesColour_, textColour_;
    // Radio state; it is 0 until OnInitDialog reads the axis mode, and Choose changes it.
    int state_ = 0;
};

// Edits each line's active, reversed, colour and style settings.
class CProfileLinesPage final : public CSettingsPage {
public:
    CProfileLinesPage(GraphSheetState& sheet, CProfileSheetSite& site);
    CLineListEditor& Editor() { return editor_; }

protected:
    void OnInitDialog() override;
    LRESULT OnApply() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    CProfileSheetSite& site_;
    // Holds the entries and creates the list the user sees in place of the template's control.
    CLineListEditor editor_;
};

class CProfileSettingsSheet {
public:
    explicit CProfileSettingsSheet(CProfileSheetSite& site);
    // Runs the sheet modally over the active window; the property sheet's result.
    INT_PTR Show();

private:
    CProfileSheetSite& site_;
    // Declared before the pages so it is constructed before they take references to it.
    GraphSheetState state_;
    CProfileGeneralPage general_;
    CProfileAxisPage axis_;
    CProfileLinesPage lines_;
};
