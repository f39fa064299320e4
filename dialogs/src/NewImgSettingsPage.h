// The settings for new images page of the Image Settings sheet: what the SDK object keeps
// of the current settings when it opens its next image, how that image's scale limits are
// chosen, and the preferred output.
#pragma once

#include "SheetPage.h"

class CImageSettingsSheet;

enum : WORD {
    IDD_NEWIMG = 108,
    IDC_NI_GROUP = 261,
    IDC_NI_ANALYSIS = 222,
    IDC_NI_PALETTE = 212,
    IDC_NI_OBJPAR = 209,
    IDC_NI_FROM_IMAGE = 219,
    IDC_NI_AUTO = 220,
    IDC_NI_FIXED = 255,
    IDC_NI_MAX_TEXT = 264,
    IDC_NI_MAX = 203,
    IDC_NI_MIN_TEXT = 265,
    IDC_NI_MIN = 204,
    IDC_NI_MAX_UNIT = 246,
    IDC_NI_MIN_UNIT = 247,
    IDC_NI_OUTPUT_GROUP = 262,
    IDC_NI_TEMPERATURE = 217,
    IDC_NI_SIGNAL = 218,
};

class CNewImgSettingsPage : public CSheetPage {
public:
    explicit CNewImgSettingsPage(CImageSettingsSheet& sheet);
    static const DLGTABLE& Template();

protected:
    void OnInitDialog() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;
    LRESULT OnApply() override;

private:
    void FillScale();
    void SetScaleType(SHORT type);

    CImageSettingsSheet& sheet_;
    bool changed_ = false;
    bool outputChanged_ = false;
    bool filling_ = false;
    SHORT scaleType_ = 0;
    float min_ = 0;
    float max_ = 0;
};
