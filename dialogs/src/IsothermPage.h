// The isotherm page of the Image Settings sheet: the image's isotherms, topmost first, to
// reorder, delete, draw in a solid colour, a contrast colour or a palette, and to give new
// temperature limits. Everything goes to the SDK on Apply or OK.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ColorPicker.h"
#include "PaletteBar.h"
#include "PaletteStore.h"
#include "SheetPage.h"

class CImageSettingsSheet;

enum : WORD {
    IDD_ISOTHERM = 235,
    IDC_ISO_GROUP = 267,
    IDC_ISO_LIST = 231,
    IDC_ISO_UP = 245,
    IDC_ISO_DOWN = 234,
    IDC_ISO_DELETE = 233,
    IDC_ISO_TYPE_GROUP = 268,
    IDC_ISO_SOLID = 217,
    IDC_ISO_SOLID_COLOR = 213,
    IDC_ISO_CONTRAST = 218,
    IDC_ISO_CONTRAST_COLOR = 215,
    IDC_ISO_PALETTE = 219,
    IDC_ISO_OPEN = 214,
    IDC_ISO_STRIP = 236,
    IDC_ISO_TEMP_GROUP = 269,
    IDC_ISO_MAX_TEXT = 270,
    IDC_ISO_MAX = 203,
    IDC_ISO_MIN_TEXT = 271,
    IDC_ISO_MIN = 204,
    IDC_ISO_MAX_UNIT = 246,
    IDC_ISO_MIN_UNIT = 247,
};

// How an isotherm is drawn.
enum : LONG { ISO_SOLID = 0, ISO_CONTRAST = 2, ISO_PALETTE = 3 };

struct IsoEntry {
    LONG id = 0;
    LONG type = 0;  // 1 above, 2 below, 3 interval
    std::string label;
    std::string palettePath;
    double high = 0;
    double low = 0;
    LONG appearance = ISO_SOLID;
    LONG contrast = 1;  // 1 to 4
    COLORREF color = 0;
};

// The four contrast colours, numbered from 1.
std::span<const ColorTableEntry> ContrastColors();

class CIsothermPage : public CSheetPage {
public:
    explicit CIsothermPage(CImageSettingsSheet& sheet);
    static const DLGTABLE& Template();

protected:
    void OnInitDialog() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;
    bool OnNotify(const NMHDR& header, LRESULT& result) override;
    void OnSetActive() override;
    bool OnKillActive() override;
    LRESULT OnApply() override;

private:
    static LRESULT CALLBACK PaintProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void FillList();
    void FillControls();
    void ShowAppearance(const IsoEntry& entry);
    void ReadPalette(const IsoEntry& entry);
    // Checks the limits typed for the isotherm shown and keeps them in its entry; false
    // (with the message shown and the edit focused) when they are refused.
    bool Validate();
    int SelectedRow() const;
    LONG IdOfRow(int row) const;
    std::string TextOfRow(int row) const;
    void SetRow(int row, LONG id, const std::string& text) const;
    void SelectRow(int row) const;
    void Move(int step);
    void DeleteSelected();
    void SetChanged();
    IsoEntry* Shown();

    CImageSettingsSheet& sheet_;
    std::map<LONG, IsoEntry> entries_;
    std::vector<LONG> deleted_;
    bool changed_ = false;
    bool limitsEdited_ = false;
    bool orderChanged_ = false;
    // Limits typed since the controls were filled, not yet taken into the entry.
    bool typed_ = false;
    bool filling_ = false;
    bool reselecting_ = false;
    LONG shownId_ = -1;
    CPaletteColors palette_;
    CPaletteBar bar_;
    CColorPickerBtn solid_;
    CColorPickerBtn contrast_;
    WNDPROC stripProc_ = nullptr;
};
