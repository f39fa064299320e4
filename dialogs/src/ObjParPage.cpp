/*
 * Edits the image's object parameters on a page and its secondary parameters in a modal More
 * dialog, both through the SDK's IQelImage and IQelImage3 interfaces. The page describes each of
 * its five edits once in kFields, with getter, setter and limits getter as member pointers and a
 * display scale, and keeps one edited_ flag per entry. Validate range-checks edited fields when
 * the page is left and on apply, and OnApply sends them in kSendOrder. The More dialog works on
 * the page's ObjParMoreData, which survives between openings; it keeps a copy for Cancel and
 * writes nothing to the SDK itself. The page sends its edited values on apply and then resets it,
 * so the next opening reloads from the SDK.
 */
#include "ObjParPage.h"

#include "EditNumber.h"
#include "ImageSettingsSheet.h"
#include "resmodule/ValueFormatter.h"
#include "win/text.h"

namespace {

constexpr DWORD kText = WS_VISIBLE | SS_LEFT;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kGroup = WS_VISIBLE | BS_GROUPBOX;

const DLGCONTROL kPageControls[] = {
    {IDC_OP_GROUP, WC_BUTTONW, 7, 4, 236, 112, u"Object Parameters", 0, kGroup, WS_EX_TRANSPARENT},
    {IDC_OP_EMISS_TEXT, WC_STATICW, 14, 20, 100, 8, u"&Emissivity:", 0, kText, 0},
    {IDC_OP_EMISS, WC_EDITW, 120, 18, 60, 12, nullptr, 0, kEdit, 0},
    {IDC_OP_REFL_TEXT, WC_STATICW, 14, 38, 100, 8, u"&Reflected temperature:", 0, kText, 0},
    {IDC_OP_REFL, WC_EDITW, 120, 36, 60, 12, nullptr, 0, kEdit, 0},
    {IDC_OP_REFL_UNIT, WC_STATICW, 184, 38, 40, 8, u"K", 0, kText, 0},
    {IDC_OP_ATM_TEXT, WC_STATICW, 14, 56, 100, 8, u"&Atmospheric temperature:", 0, kText, 0},
    {IDC_OP_ATM, WC_EDITW, 120, 54, 60, 12, nullptr, 0, kEdit, 0},
    {IDC_OP_ATM_UNIT, WC_STATICW, 184, 56, 40, 8, u"K", 0, kText, 0},
    {IDC_OP_HUM_TEXT, WC_STATICW, 14, 74, 100, 8, u"Relative &humidity:", 0, kText, 0},
    {IDC_OP_HUM, WC_EDITW, 120, 72, 60, 12, nullptr, 0, kEdit, 0},
    {IDC_OP_HUM_UNIT, WC_STATICW, 184, 74, 40, 8, u"%", 0, kText, 0},
    {IDC_OP_DIST_TEXT, WC_STATICW, 14, 92, 100, 8, u"&Distance:", 0, kText, 0},
    {IDC_OP_DIST, WC_EDITW, 120, 90, 60, 12, nullptr, 0, kEdit, 0},
    {IDC_OP_DIST_UNIT, WC_STATICW, 184, 92, 40, 8, u"ft.", 0, kText, 0},
    {IDC_OP_MORE, WC_BUTTONW, 189, 124, 54, 14, u"&More...", 0, WS_VISIBLE | WS_TABSTOP, 0},
};
const DLGTABLE kPageTemplate = {IDD_OBJPAR, 250, 156, WS_CHILD | DS_CONTROL, u"", 0, nullptr, 0, kPageControls,
                                static_cast<UINT>(sizeof kPageControls / sizeof kPageControls[0])};

const DLGCONTROL kMoreControls[] = {
    {IDC_OM_EXT_GROUP, WC_BUTTONW, 7, 4, 186, 46, u"External optics", 0, kGroup, WS_EX_TRANSPARENT},
    {IDC_OM_EXT_TEMP_TEXT, WC_STATICW, 14, 18, 90, 8, u"&Temperature:", 0, kText, 0},
    {IDC_OM_EXT_TEMP, WC_EDITW, 106, 16, 56, 12, nullptr, 0, kEdit, 0},
    {IDC_OM_EXT_TEMP_UNIT, WC_STATICW, 166, 18, 24, 8, u"K", 0, kText, 0},
    {IDC_OM_EXT_TRANS_TEXT, WC_STATICW, 14, 34, 90, 8, u"T&ransmission:", 0, kText, 0},
    {IDC_OM_EXT_TRANS, WC_EDITW, 106, 32, 56, 12, nullptr, 0, kEdit, 0},
    {IDC_OM_ATM_GROUP, WC_BUTTONW, 7, 54, 186, 46, u"Atmospheric transmission", 0, kGroup, WS_EX_TRANSPARENT},
    {IDC_OM_COMPUTED_TEXT, WC_STATICW, 14, 68, 90, 8, u"&Computed transmission:", 0, kText, 0},
    {IDC_OM_COMPUTED, WC_STATICW, 106, 68, 56, 8, u"0.00", 0, kText, 0},
    {IDC_OM_FIXED, WC_BUTTONW, 14, 84, 90, 10, u"&Fixed transmission:", 0,
     WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0},
    {IDC_OM_FIXED_VALUE, WC_EDITW, 106, 82, 56, 12, nullptr, 0, kEdit, 0},
    {IDC_OM_REF_GROUP, WC_BUTTONW, 7, 104, 186, 30, u"Reference", 0, kGroup, WS_EX_TRANSPARENT},
    {IDC_OM_REF_TEXT, WC_STATICW, 14, 118, 90, 8, u"&Value:", 0, kText, 0},
    {IDC_OM_REF, WC_EDITW, 106, 116, 56, 12, nullptr, 0, kEdit, 0},
    {IDOK, WC_BUTTONW, 87, 142, 50, 14, u"OK", 0, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
    {IDCANCEL, WC_BUTTONW, 143, 142, 50, 14, u"Cancel", 0, WS_VISIBLE | WS_TABSTOP, 0},
};
QEL_DLG_TABLE(kMoreTemplate, IDD_OBJPAR_MORE, 200, 164, kMoreControls);

using Limits = HRESULT (STDMETHODCALLTYPE IQelImage3::*)(double*, double*, LONG*);
using Put = HRESULT (STDMETHODCALLTYPE IQelImage::*)(double);
using Get = HRESULT (STDMETHODCALLTYPE IQelImage::*)(double*);

// The page's fields in the order they are checked.
struct Field {
    int edit;
    int decimals;
    double scale;  // shown = stored × scale
    Limits limits;
    Get get;
    Put put;
};
// Each entry's index is its slot in edited_. Humidity is shown ×100 against its % unit, so a
// stored 0.45 shows as 45.00, and its limits are scaled the same way when checked.
const Field kFields[] = {
    {IDC_OP_EMISS, 2, 1, &IQelImage3::GetMinMaxEmissivity, &IQelImage::get_Emissivity, &IQelImage::put_Emissivity},
    {IDC_OP_ATM, 1, 1, &IQelImage3::GetMinMaxAtmTemp, &IQelImage::get_AtmTemp, &IQelImage::put_AtmTemp},
    {IDC_OP_REFL, 1, 1, &IQelImage3::GetMinMaxAmbientTemp, &IQelImage::get_AmbTemp, &IQelImage::put_AmbTemp},
    {IDC_OP_DIST, 2, 1, &IQelImage3::GetMinMaxDistance, &IQelImage::get_ObjectDistance, &IQelImage::put_ObjectDistance},
    {IDC_OP_HUM, 2, 100, &IQelImage3::GetMinMaxRelHum, &IQelImage::get_RelHum, &IQelImage::put_RelHum},
};
// And the order they are sent in: the humidity goes before the distance.
constexpr size_t kSendOrder[] = {0, 1, 2, 4, 3};

std::string text_of(const CComBSTR& text)
{
    // A null BSTR gives an empty string; otherwise the text is taken by its length before
    // conversion to ANSI.
    return text.m_str ? win::WideToAnsi(std::u16string(text.m_str, text.Length())) : std::string();
}

std::string number(double value, int decimals)
{
    // Every number shown on the page and in the dialog goes through here, so they share one
    // format.
    CValueFormatterA formatter;
    formatter.Init(false, false, decimals, false);
    return formatter.Format(QelValueWithState{value, 2}, 24);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// More

CObjParMoreDlg::CObjParMoreDlg(ObjParMoreData& data, IUnknown* sdk, HMODULE resources)
    : CFormulaDlgBase(resources), data_(data), copy_(data), image_(sdk)
{
}

const DLGTABLE& CObjParMoreDlg::Template() { return kMoreTemplate; }

void CObjParMoreDlg::OnInitDialog()
{
    CenterWindow();
    // The caption is set only when text 505 loads; each label below likewise keeps its template
    // text when its string is empty.
    const std::string caption = LoadText(505);
    if (!caption.empty()) SetWindowTextA(hwnd_, caption.c_str());
    const struct {
        int id;
        UINT text;
    } texts[] = {{IDC_OM_EXT_GROUP, 1202}, {IDC_OM_EXT_TEMP_TEXT, 1209}, {IDC_OM_EXT_TRANS_TEXT, 1210},
                 {IDC_OM_ATM_GROUP, 5276}, {IDC_OM_COMPUTED_TEXT, 5199}, {IDC_OM_FIXED, 5200},
                 {IDC_OM_REF_GROUP, 5196}, {IDC_OM_REF_TEXT, 5197},       {IDOK, 576},
                 {IDCANCEL, 577}};
    for (const auto& t : texts)
        if (!LoadText(t.text).empty()) SetText(t.id, t.text);
    // filling_ keeps the edit notifications caused by the texts set below from counting as edits.
    filling_ = true;
    double computed = 0;
    if (image_) {
        CComBSTR unit;
        if (SUCCEEDED(image_->get_TempUnitStr(&unit))) SetDlgItemTextA(hwnd_, IDC_OM_EXT_TEMP_UNIT, text_of(unit).c_str());
        image_->get_ComputedTransmission(&computed);
    }
    // With no IQelImage3 the computed transmission shows as 0.
    SetDlgItemTextA(hwnd_, IDC_OM_COMPUTED, number(computed, 2).c_str());
    // SDK values are loaded only when the data holds no pending change, that is on first opening
    // or after the page applied and reset it; otherwise the values the user entered last time are
    // shown again.
    if (!data_.changed && image_) {
        SHORT flag = 0;
        image_->get_UseEstTransmission(&flag);
        data_.fixedTransmission = flag != 0;
        // Values whose in-use flag is off are not read and keep what the data held.
        if (data_.fixedTransmission) image_->get_EstimatedAtmTransmission(&data_.transmission.value);
        image_->get_UseExtOpt(&flag);
        data_.extOptInUse = flag != 0;
        if (data_.extOptInUse) {
            image_->get_ExtOptTemp(&data_.extOptTemp.value);
            image_->get_ExtOptTrans(&data_.extOptTrans.value);
        }
        double ref = 0;
        SHORT state = 0;
        LONG error = 0;
        refKnown_ = SUCCEEDED(image_->GetRefValue(&ref, &state, &error)) && error == 0;
        if (refKnown_) data_.refValue.value = ref;
        // Freshly loaded values count as unedited.
        data_.transmission.edited = data_.extOptTemp.edited = data_.extOptTrans.edited = data_.refValue.edited = 0;
    }
    CheckDlgButton(hwnd_, IDC_OM_FIXED, data_.fixedTransmission ? BST_CHECKED : BST_UNCHECKED);
    // Without a fixed transmission the edit shows the computed one, disabled.
    SetDlgItemTextA(hwnd_, IDC_OM_FIXED_VALUE,
                    number(data_.fixedTransmission ? data_.transmission.value : computed, 2).c_str());
    EnableWindow(GetDlgItem(hwnd_, IDC_OM_FIXED_VALUE), data_.fixedTransmission ? TRUE : FALSE);
    // The external optics edits are blank and disabled while not in use.
    SetDlgItemTextA(hwnd_, IDC_OM_EXT_TEMP, data_.extOptInUse ? number(data_.extOptTemp.value, 1).c_str() : "");
    SetDlgItemTextA(hwnd_, IDC_OM_EXT_TRANS, data_.extOptInUse ? number(data_.extOptTrans.value, 2).c_str() : "");
    EnableWindow(GetDlgItem(hwnd_, IDC_OM_EXT_TEMP), data_.extOptInUse ? TRUE : FALSE);
    EnableWindow(GetDlgItem(hwnd_, IDC_OM_EXT_TRANS), data_.extOptInUse ? TRUE : FALSE);
    // A reference value the SDK cannot give is left empty rather than shown as 0.
    SetDlgItemTextA(hwnd_, IDC_OM_REF, data_.changed || refKnown_ ? number(data_.refValue.value, 2).c_str() : "");
    filling_ = false;
    // The snapshot is taken after loading, so Cancel returns to what was shown on opening.
    copy_ = data_;
}

bool CObjParMoreDlg::Read(int id, Limits limits, double min, double max, double& value)
{
    if (limits) {
        LONG error = 0;
        // A limits getter that fails or reports an error drops the check; the min and max passed
        // in are then unused except for the reference edit.
        if (!image_ || FAILED((image_.p->*limits)(&min, &max, &error)) || error != 0) limits = nullptr;
    }
    CEditNumber number;
    float read = 0;
    // The reference edit is always range-checked with the caller's bounds, ±100000 from OnOK;
    // other edits are checked against the SDK's limits when those were read, or only parsed.
    const long code = limits || id == IDC_OM_REF
                          ? number.GetFloatInRange(GetDlgItem(hwnd_, id), static_cast<float>(min),
                                                   static_cast<float>(max), read)
                          : number.GetFloat(GetDlgItem(hwnd_, id), read);
    if (code != 0) {
        ShowError(code);
        FocusAll(id);
        return false;
    }
    // Read as a float and widened, so the value keeps float precision.
    value = read;
    return true;
}

void CObjParMoreDlg::OnOK()
{
    // Unchanged data closes at once without reading the edits.
    if (data_.changed) {
        // Fields are read into a copy, so a rejected one leaves data_ as it was and keeps the
        // dialog open with that edit focused.
        ObjParMoreData next = data_;
        // A transmission marked edited but no longer fixed is not read; OnApply then turns the
        // estimate off instead.
        if (next.transmission.edited && next.fixedTransmission &&
            !Read(IDC_OM_FIXED_VALUE, &IQelImage3::GetMinMaxTransmission, 0, 0, next.transmission.value))
            return;
        if (next.extOptInUse && next.extOptTemp.edited &&
            !Read(IDC_OM_EXT_TEMP, &IQelImage3::GetMinMaxExtOptTemp, 0, 0, next.extOptTemp.value))
            return;
        if (next.extOptInUse && next.extOptTrans.edited &&
            !Read(IDC_OM_EXT_TRANS, &IQelImage3::GetMinMaxExtOptTrans, 0, 0, next.extOptTrans.value))
            return;
        if (next.refValue.edited && !Read(IDC_OM_REF, nullptr, -100000, 100000, next.refValue.value)) return;
        data_ = next;
    }
    End(IDOK);
}

bool CObjParMoreDlg::OnCommand(WORD id, WORD code, HWND)
{
    switch (id) {
    case IDC_OM_FIXED_VALUE:
    case IDC_OM_EXT_TEMP:
    case IDC_OM_EXT_TRANS:
    case IDC_OM_REF:
        // Any edit the user types in marks the data changed and its own value edited, so OnOK
        // reads and the page sends only those.
        if (code == EN_CHANGE && !filling_) {
            data_.changed = 1;
            (id == IDC_OM_FIXED_VALUE ? data_.transmission
             : id == IDC_OM_EXT_TEMP  ? data_.extOptTemp
             : id == IDC_OM_EXT_TRANS ? data_.extOptTrans
                                      : data_.refValue)
                .edited = 1;
        }
        return true;
    case IDC_OM_FIXED:
        if (code == BN_CLICKED) {
            data_.fixedTransmission = IsDlgButtonChecked(hwnd_, IDC_OM_FIXED) == BST_CHECKED;
            EnableWindow(GetDlgItem(hwnd_, IDC_OM_FIXED_VALUE), data_.fixedTransmission ? TRUE : FALSE);
            data_.changed = 1;
            // Toggling counts as editing the transmission either way, so apply sends either the
            // fixed value or switches the estimate off.
            data_.transmission.edited = 1;
        }
        return true;
    case IDOK:
        if (code == BN_CLICKED) OnOK();
        return true;
    case IDCANCEL:
        if (code == BN_CLICKED) {
            // Cancel restores the snapshot taken when the dialog was filled.
            if (data_.changed) data_ = copy_;
            End(IDCANCEL);
        }
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------
// The page

CObjParPage::CObjParPage(CImageSettingsSheet& sheet) : CSheetPage(sheet.Frame(), kPageTemplate, 505), sheet_(sheet) {}

const DLGTABLE& CObjParPage::Template() { return kPageTemplate; }

void CObjParPage::OnInitDialog()
{
    const struct {
        int id;
        UINT text;
    } texts[] = {{IDC_OP_GROUP, 5193},    {IDC_OP_EMISS_TEXT, 1203}, {IDC_OP_REFL_TEXT, 5195}, {IDC_OP_ATM_TEXT, 5194},
                 {IDC_OP_HUM_TEXT, 5201}, {IDC_OP_DIST_TEXT, 1204},  {IDC_OP_MORE, 5326}};
    for (const auto& t : texts) SetText(t.id, t.text);
    filling_ = true;
    // With no image the edits stay empty.
    if (IQelImage* image = sheet_.Image()) {
        CComBSTR temp, dist;
        if (SUCCEEDED(image->get_TempUnitStr(&temp))) {
            SetDlgItemTextA(hwnd_, IDC_OP_REFL_UNIT, text_of(temp).c_str());
            SetDlgItemTextA(hwnd_, IDC_OP_ATM_UNIT, text_of(temp).c_str());
        }
        if (SUCCEEDED(image->get_DistUnitStr(&dist))) SetDlgItemTextA(hwnd_, IDC_OP_DIST_UNIT, text_of(dist).c_str());
        for (const Field& f : kFields) {
            double value = 0;
            // A getter that fails leaves its edit empty; values are shown multiplied by the
            // field's scale.
            if (SUCCEEDED((image->*f.get)(&value)))
                SetDlgItemTextA(hwnd_, f.edit, number(value * f.scale, f.decimals).c_str());
        }
    }
    filling_ = false;
    // Cleared after filling, since the texts set above are not user edits.
    for (bool& e : edited_) e = false;
}

bool CObjParPage::OnCommand(WORD id, WORD code, HWND)
{
    if (id == IDC_OP_MORE) {
        if (code == BN_CLICKED) {
            // The dialog edits more_ in place; more_ keeps its contents across openings until
            // OnApply resets it.
            CObjParMoreDlg dlg(more_, sheet_.Sdk(), frame_.resources);
            dlg.DoModal(GetActiveWindow());
            // more_.changed may remain from an earlier opening, in which case the page is marked
            // changed again.
            if (more_.changed) Changed();
        }
        return true;
    }
    // The edit's position in kFields is its slot in edited_; notifications other than a user's
    // EN_CHANGE are consumed without marking.
    for (size_t i = 0; i < std::size(kFields); ++i) {
        if (kFields[i].edit != id) continue;
        if (code == EN_CHANGE && !filling_) {
            edited_[i] = true;
            Changed();
        }
        return true;
    }
    return false;
}

bool CObjParPage::Validate()
{
    // Limits are fetched anew on each check.
    CComQIPtr<IQelImage3> image(sheet_.Sdk());
    for (size_t i = 0; i < std::size(kFields); ++i) {
        if (!edited_[i]) continue;
        const Field& f = kFields[i];
        double min = 0, max = 0;
        LONG error = 0;
        // A field whose limits cannot be read is taken as typed.
        if (!image || FAILED((image.p->*f.limits)(&min, &max, &error)) || error != 0) continue;
        float value = 0;
        // The limits are scaled like the shown value: humidity limits of 0 and 1 accept 0 to 100
        // as typed.
        const long code = CEditNumber().GetFloatInRange(Item(f.edit), static_cast<float>(min * f.scale),
                                                        static_cast<float>(max * f.scale), value);
        if (code != 0) {
            ShowPageAndFocus(f.edit);
            ShowError(code);
            return false;
        }
    }
    return true;
}

// Runs the same check when the user leaves the page, so a value out of range holds the user there.
bool CObjParPage::OnKillActive() { return Validate(); }

LRESULT CObjParPage::OnApply()
{
    if (!Validate()) return PSNRET_INVALID_NOCHANGEPAGE;
    IQelImage* image = sheet_.Image();
    // With no image nothing is sent, and the pending flags and more_ are kept.
    if (!image) return PSNRET_NOERROR;
    // A failed call is told and keeps the sheet open on this page; what was sent is no
    // longer pending.
    const auto refuse = [&](HRESULT hr, int focus) {
        ShowPageAndFocus(focus);
        ShowError(SdkFailure(hr, 0));
        return static_cast<LRESULT>(PSNRET_INVALID_NOCHANGEPAGE);
    };
    for (const size_t i : kSendOrder) {
        if (!edited_[i]) continue;
        const Field& f = kFields[i];
        float value = 0;
        // Text that does not parse is not sent and stays pending until the flags are cleared at
        // the end.
        if (CEditNumber().GetFloat(Item(f.edit), value) != 0) continue;
        // The typed value is divided back by the scale: 45 in the humidity edit is sent as 0.45.
        if (const HRESULT hr = (image->*f.put)(value / f.scale); FAILED(hr)) return refuse(hr, f.edit);
        edited_[i] = false;
    }
    if (more_.changed) {
        CComQIPtr<IQelImage3> image3(sheet_.Sdk());
        HRESULT hr = S_OK;
        if (more_.transmission.edited) {
            // A fixed transmission sends its value; otherwise the estimate is turned off through
            // IQelImage3, and without that interface the step counts as failed with E_NOINTERFACE.
            hr = more_.fixedTransmission ? image->put_EstimatedAtmTransmission(more_.transmission.value)
                 : image3                ? image3->put_UseEstTransmission(0)
                                         : E_NOINTERFACE;
            if (FAILED(hr)) return refuse(hr, IDC_OP_MORE);
            more_.transmission.edited = 0;
        }
        // External optics values are sent only while in use, matching what the dialog lets the
        // user enter.
        if (more_.extOptInUse && more_.extOptTemp.edited) {
            if (FAILED(hr = image->put_ExtOptTemp(more_.extOptTemp.value))) return refuse(hr, IDC_OP_MORE);
            more_.extOptTemp.edited = 0;
        }
        if (more_.extOptInUse && more_.extOptTrans.edited) {
            if (FAILED(hr = image->put_ExtOptTrans(more_.extOptTrans.value))) return refuse(hr, IDC_OP_MORE);
            more_.extOptTrans.edited = 0;
        }
        if (more_.refValue.edited) {
            if (FAILED(hr = image->put_RefTemp(more_.refValue.value))) return refuse(hr, IDC_OP_MORE);
            more_.refValue.edited = 0;
        }
    }
    // Reset so the next More opening reloads from the SDK, with all edit flags cleared.
    more_ = ObjParMoreData{};
    for (bool& e : edited_) e = false;
    return PSNRET_NOERROR;
}
