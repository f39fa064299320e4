// The Image Settings sheet: every setting of the current IR image of an SDK object, in
// pages that keep their own copies and hand them to the SDK on Apply or OK. Its first
// page, the colours page, chooses the palette (from the palette folder or any file), how
// the colours beyond the scale are shown, and fixed scale limits.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FormulaDlgBase.h"
#include "PaletteBar.h"
#include "PaletteStore.h"
#include "QELSDK.h"
#include "SheetPage.h"
#include "com/atl.h"

enum : WORD {
    IDD_PALETTE_SCALE = 228,
    IDC_PS_COLORS_GROUP = 272,
    IDC_PS_LIST = 233,
    IDC_PS_STRIP = 236,
    IDC_PS_OVER_TEXT = 273,
    IDC_PS_OVER = 237,
    IDC_PS_SAT_OVER_TEXT = 274,
    IDC_PS_SAT_OVER = 238,
    IDC_PS_SAT_UNDER_TEXT = 275,
    IDC_PS_SAT_UNDER = 239,
    IDC_PS_UNDER_TEXT = 276,
    IDC_PS_UNDER = 240,
    IDC_PS_BROWSE = 234,
    IDC_PS_ADVANCED = 244,
    IDC_PS_SCALE_GROUP = 263,
    IDC_PS_MAX_TEXT = 264,
    IDC_PS_MAX = 203,
    IDC_PS_MIN_TEXT = 265,
    IDC_PS_MIN = 204,
    IDC_PS_MAX_UNIT = 246,
    IDC_PS_MIN_UNIT = 247,

    IDD_ADV_PALETTE = 234,
    IDC_AP_APPEARANCE = 277,
    IDC_AP_INVERT = 235,
    IDC_AP_OUT_OF_RANGE = 212,
    IDC_AP_SATURATION = 215,
    IDC_AP_HIGH_RES = 214,
    IDC_AP_DISTRIBUTION = 278,
    IDC_AP_HISTOGRAM = 217,
    IDC_AP_SIGNAL_LINEAR = 218,
    IDC_AP_OUTPUT_LINEAR = 219,
};

// How the palette is shown, as the Advanced Palette Settings dialog edits it.
struct AdvPaletteSettings {
    LONG changed = 0;
    LONG invert = 0;
    LONG showOutOfRange = 0;
    LONG showSaturation = 0;
    LONG highResOffered = 0;
    LONG highRes = 0;
    SHORT colorDistr = 0;  // 0 output linear, 1 histogram equalisation, 2 signal linear
};

// The colours of the four swatches beside the strip.
struct SwatchColors {
    COLORREF overflow;        // out of range, above
    COLORREF satOverflow;     // saturation, above
    COLORREF satUnderflow;    // saturation, below
    COLORREF underflow;       // out of range, below
};
SwatchColors GetSwatchColors(const CPaletteColors& palette, const CSpecialColors& special,
                             const AdvPaletteSettings& settings);

class CImageSettingsSheet;

class CAdvPaletteDlg : public CFormulaDlgBase {
public:
    CAdvPaletteDlg(AdvPaletteSettings& settings, HMODULE resources);
    static const DLGTABLE& Template();

protected:
    const DLGTABLE& Table() const override { return Template(); }
    void OnInitDialog() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;

private:
    AdvPaletteSettings& settings_;
    AdvPaletteSettings copy_;
};

class CPaletteScalePage : public CSheetPage {
public:
    explicit CPaletteScalePage(CImageSettingsSheet& sheet);
    static const DLGTABLE& Template();

    // Reads a palette file into the page: colours, special colours, the offer of high
    // resolution, and the file's folder and name. False (nothing changed) when it does not
    // read.
    bool LoadPaletteFile(const std::string& path);

protected:
    void OnInitDialog() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;
    void OnSetActive() override;
    LRESULT OnApply() override;

private:
    static LRESULT CALLBACK PaintProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void PaintControl(int id, HDC dc, const RECT& rc);
    void FillPaletteList();
    void SelectCurrentFile();
    void BuildColorBar();
    void Repaint() const;
    void FillScale();
    void OnListSelection(bool pressOk);
    void OnBrowse();
    void OnAdvanced();
    std::string FileOfEntry(int index) const;

    CImageSettingsSheet& sheet_;
    CPaletteColors palette_{SK_PALETTE_PATH};
    CSpecialColors special_;
    CPaletteBar bar_;
    AdvPaletteSettings settings_;
    // The file behind each title the list shows (names keep their own case).
    std::map<std::string, std::string> fileOfTitle_;
    bool paletteChanged_ = false;
    bool scaleEdited_ = false;
    bool initialised_ = false;
    std::map<HWND, WNDPROC> painted_;
};

class CImageSettingsSheet {
public:
    explicit CImageSettingsSheet(HMODULE resources);
    ~CImageSettingsSheet();
    CImageSettingsSheet(const CImageSettingsSheet&) = delete;
    CImageSettingsSheet& operator=(const CImageSettingsSheet&) = delete;

    // Takes the SDK object's interfaces and units, and the start parameter (-1 from the
    // menus, the hint's wParam otherwise); COM failures leave the pages to find what they
    // can. Returns 0.
    long Init(IUnknown* sdk, long startParam);
    // Shows the sheet modally on that page (clamped to the pages there are); the sheet's
    // answer: 1 after OK or an Apply, 0 after Cancel, -1 when it cannot be made.
    INT_PTR DoModal(HWND owner, UINT startPage);

    IUnknown* Sdk() const { return sdk_; }
    IQelImage* Image() const { return image_; }
    template <typename I>
    CComQIPtr<I> Ask() const
    {
        return CComQIPtr<I>(sdk_.p);
    }
    const std::string& OutputUnit() const { return outputUnit_; }
    SHORT TempUnit() const { return tempUnit_; }
    long StartParam() const { return startParam_; }
    // Reads the output unit and temperature unit again (after the preferred output changed).
    void ReadUnits();
    SheetFrame& Frame() { return frame_; }

private:
    SheetFrame frame_;
    CComPtr<IUnknown> sdk_;
    CComPtr<IQelAnalysis> analysis_;
    CComPtr<IQelImage> image_;
    std::string outputUnit_;
    SHORT tempUnit_ = 0;
    long startParam_ = -1;
    std::vector<std::unique_ptr<CSheetPage>> pages_;
};

// Shows the Image Settings sheet on an SDK object, starting at that page (0 the colours
// page); the start parameter goes to the text-comment page. Owned by the active window.
// Returns what the sheet answers: 1 after OK or an Apply, 0 after Cancel, -1 when it
// cannot be made.
INT_PTR ShowImageSettingsSheet(IUnknown* sdk, HMODULE resources, UINT startPage, long startParam);
