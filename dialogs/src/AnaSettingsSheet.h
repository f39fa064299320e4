// The Analysis Settings sheet: the look, the object parameters and the position of one
// analysis of an SDK object, over a snapshot of every analysis so that "Set for all
// analysis" can reach the others. Changes go to the SDK on Apply or OK.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ColorPicker.h"
#include "QELSDK.h"
#include "SheetPage.h"
#include "anadata/AnaDataRecord.h"
#include "anadata/AnaDataSubscription.h"
#include "com/atl.h"

enum : WORD {
    IDD_ANA_LABEL = 106,
    IDC_AL_GROUP = 259,
    IDC_AL_LABEL = 225,
    IDC_AL_NO_LABEL = 209,
    IDC_AL_VALUE_TEXT = 292,
    IDC_AL_VALUE = 206,
    IDC_AL_FONT_TEXT = 311,
    IDC_AL_FONT = 202,
    IDC_AL_COLORS = 293,
    IDC_AL_SHAPE_TEXT = 294,
    IDC_AL_SHAPE_COLOR = 220,
    IDC_AL_SOLID = 212,
    IDC_AL_TEXT_TEXT = 257,
    IDC_AL_TEXT_COLOR = 222,
    IDC_AL_BACK_TEXT = 295,
    IDC_AL_BACK_COLOR = 223,
    IDC_AL_ALL = 211,

    IDD_ANA_OBJPAR = 9,
    IDC_AO_GROUP = 279,
    IDC_AO_CUSTOM = 211,
    IDC_AO_EMISS_TEXT = 280,
    IDC_AO_EMISS = 226,
    IDC_AO_DIST_TEXT = 290,
    IDC_AO_DIST = 227,
    IDC_AO_DIST_UNIT = 238,
    IDC_AO_REFL_TEXT = 296,
    IDC_AO_REFL = 205,
    IDC_AO_REFL_UNIT = 239,
    IDC_AO_ALL = 212,

    IDD_ANA_POS = 107,
    IDC_AP_POS_GROUP = 297,
    IDC_AP_X_TEXT = 298,
    IDC_AP_X = 210,
    IDC_AP_Y_TEXT = 299,
    IDC_AP_Y = 211,
    IDC_AP_SIZE_GROUP = 300,
    IDC_AP_W_TEXT = 301,
    IDC_AP_W = 212,
    IDC_AP_H_TEXT = 302,
    IDC_AP_H = 213,
};

struct AnaSettingsEntry {
    bool labelChanged = false;
    bool objParChanged = false;
    bool posChanged = false;
    qel::anadata::AnaDataRecord record;
};

// The "Show value" entries of an offered mask: "none", then one name a bit, lowest first.
std::vector<std::pair<std::string, std::uint32_t>> ValueMemberList(std::uint32_t offered);

class CAnaSettingsSheet {
public:
    // The analysis to show first; -1 for the selected one.
    CAnaSettingsSheet(HMODULE resources, long analysisId);
    ~CAnaSettingsSheet();
    CAnaSettingsSheet(const CAnaSettingsSheet&) = delete;
    CAnaSettingsSheet& operator=(const CAnaSettingsSheet&) = delete;

    // Takes a snapshot of every analysis; E_FAIL without any, the subscription's error
    // when it fails.
    HRESULT Init(IUnknown* sdk);
    INT_PTR DoModal(HWND owner);

    std::vector<AnaSettingsEntry>& Entries() { return entries_; }
    AnaSettingsEntry& Current() { return entries_[current_]; }
    IQelAnalysis3* Analysis() const { return analysis_; }
    IUnknown* Sdk() const { return sdk_; }
    SheetFrame& Frame() { return frame_; }

private:
    SheetFrame frame_;
    long requested_;
    CComPtr<IUnknown> sdk_;
    CComQIPtr<IQelAnalysis3> analysis_;
    // Ended by its own destructor, after the pages are gone.
    qel::anadata::CAnaDataSubscription subscription_;
    std::vector<AnaSettingsEntry> entries_;
    size_t current_ = 0;
    std::vector<std::unique_ptr<CSheetPage>> pages_;
};

// Shows the Analysis Settings sheet on an SDK object for that analysis (-1: the selected
// one), owned by the active window. Returns what Init returns: the sheet is shown only when
// it is not negative; result (when given) receives the sheet's answer.
HRESULT ShowAnaSettingsSheet(IUnknown* sdk, HMODULE resources, long analysisId, INT_PTR* result = nullptr);
