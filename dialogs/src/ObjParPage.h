// The object parameter page of the Image Settings sheet (emissivity, reflected and
// atmospheric temperature, relative humidity, distance) and its More dialog (external
// optics, atmospheric transmission, reference value).
#pragma once

#include "FormulaDlgBase.h"
#include "QELSDK.h"
#include "SheetPage.h"
#include "com/atl.h"

class CImageSettingsSheet;

enum : WORD {
    IDD_OBJPAR = 225,
    IDC_OP_GROUP = 279,
    IDC_OP_EMISS_TEXT = 280,
    IDC_OP_EMISS = 226,
    IDC_OP_REFL_TEXT = 282,
    IDC_OP_REFL = 205,
    IDC_OP_REFL_UNIT = 252,
    IDC_OP_ATM_TEXT = 281,
    IDC_OP_ATM = 206,
    IDC_OP_ATM_UNIT = 251,
    IDC_OP_HUM_TEXT = 289,
    IDC_OP_HUM = 207,
    IDC_OP_HUM_UNIT = 288,
    IDC_OP_DIST_TEXT = 290,
    IDC_OP_DIST = 227,
    IDC_OP_DIST_UNIT = 254,
    IDC_OP_MORE = 213,

    IDD_OBJPAR_MORE = 233,
    IDC_OM_EXT_GROUP = 285,
    IDC_OM_EXT_TEMP_TEXT = 269,
    IDC_OM_EXT_TEMP = 208,
    IDC_OM_EXT_TEMP_UNIT = 253,
    IDC_OM_EXT_TRANS_TEXT = 286,
    IDC_OM_EXT_TRANS = 209,
    IDC_OM_ATM_GROUP = 291,
    IDC_OM_COMPUTED_TEXT = 287,
    IDC_OM_COMPUTED = 228,
    IDC_OM_FIXED = 229,
    IDC_OM_FIXED_VALUE = 230,
    IDC_OM_REF_GROUP = 283,
    IDC_OM_REF_TEXT = 284,
    IDC_OM_REF = 223,
};

// What the More dialog keeps between its openings until the page applies it.
struct ObjParMoreData {
    struct Value {
        LONG edited = 0;
        double value = 0;
    };
    LONG changed = 0;
    LONG fixedTransmission = 0;
    LONG extOptInUse = 0;
    Value transmission;  // the fixed atmospheric transmission
    Value extOptTemp;
    Value extOptTrans;
    Value refValue;
};

class CObjParMoreDlg : public CFormulaDlgBase {
public:
    CObjParMoreDlg(ObjParMoreData& data, IUnknown* sdk, HMODULE resources);
    static const DLGTABLE& Template();

protected:
    const DLGTABLE& Table() const override { return Template(); }
    void OnInitDialog() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;

private:
    void OnOK();
    // Reads an edit within limits (no check when the limits cannot be read); false with
    // the message shown and the edit focused.
    bool Read(int id, HRESULT (STDMETHODCALLTYPE IQelImage3::*limits)(double*, double*, LONG*), double min,
              double max, double& value);

    ObjParMoreData& data_;
    ObjParMoreData copy_;
    CComQIPtr<IQelImage3> image_;
    bool filling_ = false;
    bool refKnown_ = false;  // the SDK gave a reference value when the dialog opened
};

class CObjParPage : public CSheetPage {
public:
    explicit CObjParPage(CImageSettingsSheet& sheet);
    static const DLGTABLE& Template();

protected:
    void OnInitDialog() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;
    bool OnKillActive() override;
    LRESULT OnApply() override;

private:
    bool Validate();

    CImageSettingsSheet& sheet_;
    ObjParMoreData more_;
    bool edited_[5] = {};  // emissivity, atmospheric, reflected, distance, humidity
    bool filling_ = false;
};
