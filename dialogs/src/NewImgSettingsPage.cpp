/*
 * Shows and sets what the SDK object uses when it opens its next image: three inverted checkbox
 * flags, how scale limits are chosen, and temperature or signal output. OnInitDialog and FillScale
 * load the SDK's values with filling_ raised, so their own text changes are not taken as edits.
 * OnCommand marks the page changed and keeps the plain radio buttons in step. OnApply checks fixed
 * limits, then writes the scale, the flags and, only if touched, the output type, refilling the
 * scale when its unit changes.
 */
#include "NewImgSettingsPage.h"

#include "EditNumber.h"
#include "ImageSettingsSheet.h"

namespace {

constexpr DWORD kText = WS_VISIBLE | SS_LEFT;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kGroup = WS_VISIBLE | BS_GROUPBOX;
constexpr DWORD kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kRadio = WS_VISIBLE | BS_RADIOBUTTON;

// WS_GROUP on the first radio of each set and on the max edit bounds each set of radios for
// arrow-key movement.
const DLGCONTROL kControls[] = {
    {IDC_NI_GROUP, WC_BUTTONW, 7, 4, 236, 102, u"Settings for new IR images", 0, kGroup, WS_EX_TRANSPARENT},
    {IDC_NI_ANALYSIS, WC_BUTTONW, 14, 16, 220, 10, u"Pre-defined &analysis symbols and isotherms", 0, kCheck, 0},
    {IDC_NI_PALETTE, WC_BUTTONW, 14, 28, 220, 10, u"Pre-defined &palette and color distribution", 0, kCheck, 0},
    {IDC_NI_OBJPAR, WC_BUTTONW, 14, 40, 220, 10, u"Pre-defined &object parameters", 0, kCheck, 0},
    {IDC_NI_FROM_IMAGE, WC_BUTTONW, 14, 54, 110, 10, u"Scale limits from &image", 0, kRadio | WS_GROUP | WS_TABSTOP, 0},
    {IDC_NI_AUTO, WC_BUTTONW, 14, 66, 110, 10, u"A&uto adjust", 0, kRadio, 0},
    {IDC_NI_FIXED, WC_BUTTONW, 14, 78, 110, 10, u"Pre-defined scale &limits", 0, kRadio, 0},
    {IDC_NI_MAX_TEXT, WC_STATICW, 130, 56, 24, 8, u"&Max:", 0, kText, 0},
    {IDC_NI_MAX, WC_EDITW, 156, 54, 50, 12, nullptr, 0, kEdit | WS_GROUP, 0},
    {IDC_NI_MAX_UNIT, WC_STATICW, 210, 56, 24, 8, u"K", 0, kText, 0},
    {IDC_NI_MIN_TEXT, WC_STATICW, 130, 74, 24, 8, u"Mi&n:", 0, kText, 0},
    {IDC_NI_MIN, WC_EDITW, 156, 72, 50, 12, nullptr, 0, kEdit, 0},
    {IDC_NI_MIN_UNIT, WC_STATICW, 210, 74, 24, 8, u"K", 0, kText, 0},
    {IDC_NI_OUTPUT_GROUP, WC_BUTTONW, 7, 110, 236, 40, u"Preferred output", 0, kGroup, WS_EX_TRANSPARENT},
    {IDC_NI_TEMPERATURE, WC_BUTTONW, 14, 122, 110, 10, u"&Temperature", 0, kRadio | WS_GROUP | WS_TABSTOP, 0},
    {IDC_NI_SIGNAL, WC_BUTTONW, 14, 134, 110, 10, u"&Object signal", 0, kRadio, 0},
};
const DLGTABLE kTemplate = {IDD_NEWIMG, 250, 156, WS_CHILD | DS_CONTROL, u"", 0, nullptr, 0, kControls,
                            static_cast<UINT>(sizeof kControls / sizeof kControls[0])};

// Output codes 8 and 16 count as signal and any other as temperature; OnApply writes back only 0
// or 16.
bool is_signal(SHORT output) { return output == 8 || output == 16; }

}  // namespace

CNewImgSettingsPage::CNewImgSettingsPage(CImageSettingsSheet& sheet)
    : CSheetPage(sheet.Frame(), kTemplate, 5203), sheet_(sheet)
{
}

const DLGTABLE& CNewImgSettingsPage::Template() { return kTemplate; }

void CNewImgSettingsPage::OnInitDialog()
{
    const struct {
        int id;
        UINT text;
    } texts[] = {{IDC_NI_GROUP, 5162},     {IDC_NI_ANALYSIS, 5322},   {IDC_NI_PALETTE, 5323}, {IDC_NI_OBJPAR, 5324},
                 {IDC_NI_FROM_IMAGE, 5175}, {IDC_NI_AUTO, 5176},       {IDC_NI_FIXED, 5177},   {IDC_NI_MAX_TEXT, 1312},
                 {IDC_NI_MIN_TEXT, 1313},   {IDC_NI_OUTPUT_GROUP, 5168}, {IDC_NI_TEMPERATURE, 5169},
                 {IDC_NI_SIGNAL, 5170}};
    for (const auto& t : texts) SetText(t.id, t.text);
    filling_ = true;
    IQelImage* image = sheet_.Image();
    CComQIPtr<IQelIsotherm> iso(sheet_.Sdk());
    CComQIPtr<IQelPalette> palette(sheet_.Sdk());
    if (image) {
        // The second flag of a pair is read only when the first is set.
        SHORT a = 0, b = 0;
        image->get_UseAnalysisOfNewImg(&a);
        if (a && iso) iso->get_UseIsoFromNewImg(&b);
        // Checked means the SDK does not take this from the new image: a = 1, b = 0 gives checked,
        // and so does a missing isotherm interface, since b stays 0.
        Check(IDC_NI_ANALYSIS, !(a && b));
        a = b = 0;
        if (palette) palette->get_UsePalFromNewImg(&a);
        if (a) image->get_UseColorsOfNewImg(&b);
        Check(IDC_NI_PALETTE, !(a && b));
        a = 0;
        image->get_UseObjParOfNewImg(&a);
        Check(IDC_NI_OBJPAR, !a);
        SHORT output = 0;
        image->get_PrefOutputType(&output);
        Check(IDC_NI_TEMPERATURE, !is_signal(output));
        Check(IDC_NI_SIGNAL, is_signal(output));
    }
    FillScale();
    filling_ = false;
    // Cleared last, so opening the page leaves OnApply with nothing to write.
    changed_ = false;
}

void CNewImgSettingsPage::FillScale()
{
    // -1 stands when IQelImage3 is missing or the call fails or reports an error; SetScaleType
    // then checks no radio and disables both edits.
    scaleType_ = -1;
    if (CComQIPtr<IQelImage3> image3(sheet_.Sdk()); image3) {
        LONG error = 0;
        if (FAILED(image3->GetPrefScale(&min_, &max_, &scaleType_, &error)) || error != 0) scaleType_ = -1;
    }
    SetDlgItemTextA(hwnd_, IDC_NI_MAX, FormatNumber(max_, 1).c_str());
    SetDlgItemTextA(hwnd_, IDC_NI_MIN, FormatNumber(min_, 1).c_str());
    SetDlgItemTextA(hwnd_, IDC_NI_MAX_UNIT, sheet_.OutputUnit().c_str());
    SetDlgItemTextA(hwnd_, IDC_NI_MIN_UNIT, sheet_.OutputUnit().c_str());
    SetScaleType(scaleType_);
}

void CNewImgSettingsPage::SetScaleType(SHORT type)
{
    // Type 0 is from image, 1 auto, 2 fixed; only 2 enables the limit edits.
    scaleType_ = type;
    Check(IDC_NI_FROM_IMAGE, type == 0);
    Check(IDC_NI_AUTO, type == 1);
    Check(IDC_NI_FIXED, type == 2);
    Enable(IDC_NI_MAX, type == 2);
    Enable(IDC_NI_MIN, type == 2);
}

bool CNewImgSettingsPage::OnCommand(WORD id, WORD code, HWND)
{
    // Known ids return true even for notifications they ignore; only other ids return false for
    // the base to handle.
    switch (id) {
    case IDC_NI_ANALYSIS:
    case IDC_NI_PALETTE:
    case IDC_NI_OBJPAR:
        if (code != BN_CLICKED) return true;
        break;
    case IDC_NI_MAX:
    case IDC_NI_MIN:
        if (code != EN_CHANGE || filling_) return true;
        break;
    case IDC_NI_FROM_IMAGE:
    case IDC_NI_AUTO:
    case IDC_NI_FIXED:
        if (code != BN_CLICKED) return true;
        // The radios are not automatic, so the one clicked is checked here, and the others
        // cleared, through SetScaleType.
        SetScaleType(id == IDC_NI_FROM_IMAGE ? 0 : id == IDC_NI_AUTO ? 1 : 2);
        break;
    case IDC_NI_TEMPERATURE:
    case IDC_NI_SIGNAL:
        if (code != BN_CLICKED) return true;
        Check(IDC_NI_TEMPERATURE, id == IDC_NI_TEMPERATURE);
        Check(IDC_NI_SIGNAL, id == IDC_NI_SIGNAL);
        // OnApply writes the output type and refills the scale only when this is set.
        outputChanged_ = true;
        break;
    default:
        return false;
    }
    changed_ = true;
    Changed();
    return true;
}

LRESULT CNewImgSettingsPage::OnApply()
{
    if (!changed_) return PSNRET_NOERROR;
    // Outside fixed limits the stored min_ and max_ go back unchanged with the new type.
    float min = min_, max = max_;
    if (scaleType_ == 2) {
        CEditNumber number;
        long code = number.GetFloatInRange(Item(IDC_NI_MAX), -100000.0f, 100000.0f, max);
        // failed names the edit read last: a rejected max stops before min is read, while max 300
        // with min 300 passes both reads, fails the order check and focuses min.
        int failed = IDC_NI_MAX;
        if (code == 0) {
            code = number.GetFloatInRange(Item(IDC_NI_MIN), -100000.0f, 100000.0f, min);
            failed = IDC_NI_MIN;
        }
        if (code == 0 && !(min < max)) code = CEditNumber::kInvalid;
        if (code != 0) {
            ShowPageAndFocus(failed);
            ShowError(code);
            Unchanged();
            return PSNRET_INVALID_NOCHANGEPAGE;
        }
    }
    IQelImage* image = sheet_.Image();
    CComQIPtr<IQelImage3> image3(sheet_.Sdk());
    CComQIPtr<IQelIsotherm> iso(sheet_.Sdk());
    CComQIPtr<IQelPalette> palette(sheet_.Sdk());
    if (!image || !image3 || !iso || !palette) {
        ShowError(kGeneralError);
        return PSNRET_INVALID_NOCHANGEPAGE;
    }
    // A failed call is told and keeps the sheet open on this page with its changes.
    const auto refuse = [&](long code) {
        ShowPageAndFocus(IDC_NI_ANALYSIS);
        ShowError(code);
        return static_cast<LRESULT>(PSNRET_INVALID_NOCHANGEPAGE);
    };
    LONG error = 0;
    HRESULT hr = image3->SetPrefScale(min, max, scaleType_, &error);
    if (const long code = SdkFailure(hr, error)) return refuse(code);
    min_ = min;
    max_ = max;
    // A checked box sends 0 and an unchecked one 1, the same value to both halves of each pair.
    const SHORT analysis = IsChecked(IDC_NI_ANALYSIS) ? 0 : 1;
    const SHORT colours = IsChecked(IDC_NI_PALETTE) ? 0 : 1;
    const SHORT objPar = IsChecked(IDC_NI_OBJPAR) ? 0 : 1;
    // The calls stop at the first failure; those before it stay applied, and changed_ stays true
    // so the next apply sends them all again.
    if (FAILED(hr = iso->put_UseIsoFromNewImg(analysis)) || FAILED(hr = image->put_UseAnalysisOfNewImg(analysis)) ||
        FAILED(hr = palette->put_UsePalFromNewImg(colours)) || FAILED(hr = image->put_UseColorsOfNewImg(colours)) ||
        FAILED(hr = image->put_UseObjParOfNewImg(objPar)))
        return refuse(SdkFailure(hr, 0));
    if (outputChanged_ && FAILED(hr = image->put_PrefOutputType(IsChecked(IDC_NI_TEMPERATURE) ? 0 : 16)))
        return refuse(SdkFailure(hr, 0));
    changed_ = false;
    if (outputChanged_) {
        // A new output type changes the unit, so the sheet re-reads its units and the scale is
        // refilled under filling_.
        sheet_.ReadUnits();
        filling_ = true;
        FillScale();
        filling_ = false;
        outputChanged_ = false;
    }
    return PSNRET_NOERROR;
}
