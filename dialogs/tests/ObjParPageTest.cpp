// The object parameter page and its More dialog against a real SDK object.
#include <gtest/gtest.h>

#include "ForwardingImage.h"
#include "FormulaTestSupport.h"
#include "ImageSettingsSheet.h"
#include "ObjParPage.h"
#include "SdkRig.h"
#include "win/text.h"

namespace {

// Page index of the object parameter page in the settings sheet; also used for s.changed.
constexpr int kObjParTab = 3;

class ObjParPageTest : public ::testing::Test {
protected:
    INT_PTR Show(dlgtest::SdkRig& rig) { return ShowImageSettingsSheet(rig.Unknown(), nullptr, kObjParTab, -1); }
    // A fresh IQelImage3 query on each call; the returned smart pointer releases it when the
    // statement ends.
    CComQIPtr<IQelImage3> Image(dlgtest::SdkRig& rig) { return CComQIPtr<IQelImage3>(rig.Unknown()); }
    // Calls any double getter of IQelImage through a member pointer on the IQelImage3 pointer.
    // This compiles only because IQelImage3 derives from IQelImage. v stays 0 if the getter writes
    // nothing.
    double Get(dlgtest::SdkRig& rig, HRESULT (STDMETHODCALLTYPE IQelImage::*get)(double*))
    {
        double v = 0;
        (Image(rig).p->*get)(&v);
        return v;
    }

    qeltest::TempDir dir;
    qeltest::StrictScript script;
};

// Relative humidity is held as a fraction and shown in per cent. 0.5 shows as "50.00", and typing
// 60 stores 0.6. The page is unchanged until text is set.
TEST_F(ObjParPageTest, HumidityIsShownAndTakenInPerCent)
{
    dlgtest::SdkRig rig;
    ASSERT_EQ(S_OK, Image(rig)->put_RelHum(0.5));
    const double emissivity = Get(rig, &IQelImage::get_Emissivity);
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        EXPECT_EQ(page.text(IDC_OP_HUM), u"50.00");
        EXPECT_FALSE(s.changed(kObjParTab));
        page.setText(IDC_OP_HUM, u"60");
        EXPECT_TRUE(s.changed(kObjParTab));
        dlgtest::DrawDialog(page.hwnd(), "objpar-page", dir.path().string());
        s.ok();
    });
    EXPECT_EQ(Show(rig), 1);
    EXPECT_NEAR(Get(rig, &IQelImage::get_RelHum), 0.6, 1e-6);
    // Fields not edited are not sent.
    EXPECT_EQ(Get(rig, &IQelImage::get_Emissivity), emissivity);
}

// Three refused inputs: a distance one above the image's own maximum (written with two decimals),
// an emissivity of 1.5, and text that is no number. Each gives the message, keeps the sheet open
// with focus on that edit, and is then cancelled.
TEST_F(ObjParPageTest, ValuesBeyondTheSdkLimitsAreRefused)
{
    dlgtest::SdkRig rig;
    double min = 0, max = 0;
    LONG error = 0;
    ASSERT_EQ(S_OK, Image(rig)->GetMinMaxDistance(&min, &max, &error));
    ASSERT_EQ(0, error);
    const double before = Get(rig, &IQelImage::get_ObjectDistance);
    const struct {
        int edit;
        std::u16string text;
    } cases[] = {{IDC_OP_DIST, win::AnsiToWide(win::FormatA("%.2f", max + 1))}, {IDC_OP_EMISS, u"1.5"}, {IDC_OP_EMISS, u"x"}};
    for (const auto& c : cases) {
        script.sheet([&](win::ui::Sheet& s) {
            win::ui::Dialog page = s.page();
            page.setText(c.edit, c.text);
            script.messageBox([&](const win::ui::MessageBoxRecord& box) {
                EXPECT_EQ(box.text, u"The number is not valid.");
                return IDOK;
            });
            s.ok();
            EXPECT_TRUE(s.isOpen());
            EXPECT_EQ(page.focusId(), c.edit);
            s.cancel();
        });
        // 0 is the sheet's result after cancel.
        EXPECT_EQ(Show(rig), 0);
    }
    // None of the refused inputs reached the image.
    EXPECT_EQ(Get(rig, &IQelImage::get_ObjectDistance), before);
}

// The More dialog holds its values in the page until the sheet applies them. The image keeps its
// reference temperature while the sheet is open, and gets 12.5 only after OK.
TEST_F(ObjParPageTest, MoreDialogKeepsItsDataUntilApply)
{
    dlgtest::SdkRig rig;
    SHORT extOpt = -1;
    Image(rig)->get_UseExtOpt(&extOpt);
    ASSERT_NE(extOpt, 0) << "the synthetic image has external optics";
    const double extTemp = Get(rig, &IQelImage::get_ExtOptTemp);
    const double ref = Get(rig, &IQelImage::get_RefTemp);
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        script.dialog(IDD_OBJPAR_MORE, [&](win::ui::Dialog& d) {
            // dlgtest::Text gives the edit's text as a narrow string. The external optics
            // temperature is shown with one decimal.
            EXPECT_EQ(dlgtest::Text(d, IDC_OM_EXT_TEMP), win::FormatA("%.1f", extTemp));
            EXPECT_TRUE(d.enabled(IDC_OM_EXT_TEMP));
            EXPECT_TRUE(d.enabled(IDC_OM_EXT_TRANS));
            // 100001 is refused: the queued box is answered with OK, and the dialog stays open
            // with focus on the reference edit.
            d.setText(IDC_OM_REF, u"100001");
            script.messageBox(IDOK);
            d.click(IDOK);
            EXPECT_TRUE(d.isOpen());
            EXPECT_EQ(d.focusId(), IDC_OM_REF);
            d.setText(IDC_OM_REF, u"12.5");
            d.click(IDOK);
        });
        // The click opens the dialog queued just above, so that handler runs inside this call.
        page.click(IDC_OP_MORE);
        // OK in the More dialog marks the page as changed, even before the sheet applies anything.
        EXPECT_TRUE(s.changed(kObjParTab));
        // Opened again, it shows what the first OK left, and a cancel keeps it.
        script.dialog(IDD_OBJPAR_MORE, [&](win::ui::Dialog& d) {
            // The reference is shown with two decimals, 12.5 as "12.50". The 99 typed before
            // cancel is dropped.
            EXPECT_EQ(d.text(IDC_OM_REF), u"12.50");
            d.setText(IDC_OM_REF, u"99");
            d.click(IDCANCEL);
        });
        page.click(IDC_OP_MORE);
        script.dialog(IDD_OBJPAR_MORE, [&](win::ui::Dialog& d) {
            EXPECT_EQ(d.text(IDC_OM_REF), u"12.50");
            d.click(IDCANCEL);
        });
        page.click(IDC_OP_MORE);
        // Still the original value: nothing from the More dialog is sent before the sheet's OK.
        EXPECT_EQ(Get(rig, &IQelImage::get_RefTemp), ref);
        s.ok();
    });
    EXPECT_EQ(Show(rig), 1);
    EXPECT_NEAR(Get(rig, &IQelImage::get_RefTemp), 12.5, 1e-3);
    // The external optics were not edited: nothing of them was sent.
    EXPECT_EQ(Get(rig, &IQelImage::get_ExtOptTemp), extTemp);
}

// Writing an estimated transmission of 0.8 turns on its fixed flag, which the assert checks.
// Unchecking the box in the More dialog disables the value edit, and the sheet's OK then stores
// the flag as 0.
TEST_F(ObjParPageTest, UncheckingFixedTransmissionSendsTheComputedOne)
{
    dlgtest::SdkRig rig;
    ASSERT_EQ(S_OK, CComQIPtr<IQelImage>(rig.Unknown())->put_EstimatedAtmTransmission(0.8));
    SHORT fixed = 0;
    Image(rig)->get_UseEstTransmission(&fixed);
    ASSERT_NE(fixed, 0);
    script.sheet([&](win::ui::Sheet& s) {
        script.dialog(IDD_OBJPAR_MORE, [&](win::ui::Dialog& d) {
            EXPECT_EQ(d.checked(IDC_OM_FIXED), 1u);
            EXPECT_EQ(d.text(IDC_OM_FIXED_VALUE), u"0.80");
            d.click(IDC_OM_FIXED);
            EXPECT_FALSE(d.enabled(IDC_OM_FIXED_VALUE));
            dlgtest::DrawDialog(d.hwnd(), "objpar-more", dir.path().string());
            d.click(IDOK);
        });
        s.page().click(IDC_OP_MORE);
        s.ok();
    });
    EXPECT_EQ(Show(rig), 1);
    Image(rig)->get_UseEstTransmission(&fixed);
    EXPECT_EQ(fixed, 0);
}

// Limits are queried in one order and values sent in another. Distance is checked before humidity
// but sent after it.
TEST_F(ObjParPageTest, FieldsAreCheckedAndSentInTheirOwnOrders)
{
    dlgtest::SdkRig rig;
    dlgtest::ForwardingImage image(rig.Unknown());
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        page.setText(IDC_OP_EMISS, u"0.9");
        page.setText(IDC_OP_REFL, u"21.0");
        page.setText(IDC_OP_ATM, u"19.0");
        page.setText(IDC_OP_HUM, u"40");
        page.setText(IDC_OP_DIST, u"3.5");
        image.calls.clear();
        s.ok();
    });
    EXPECT_EQ(ShowImageSettingsSheet(image.Unknown(), nullptr, kObjParTab, -1), 1);
    std::vector<std::string> limits, sent;
    for (const std::string& call : image.calls) {
        // Only the first five limit queries are kept, which is the one round of checks made on OK.
        if (call.rfind("GetMinMax", 0) == 0 && limits.size() < 5) limits.push_back(call);
        if (call.rfind("put_", 0) == 0) sent.push_back(call);
    }
    EXPECT_EQ(limits, (std::vector<std::string>{"GetMinMaxEmissivity", "GetMinMaxAtmTemp", "GetMinMaxAmbientTemp",
                                                "GetMinMaxDistance", "GetMinMaxRelHum"}));
    EXPECT_EQ(sent, (std::vector<std::string>{"put_Emissivity", "put_AtmTemp", "put_AmbTemp", "put_RelHum",
                                              "put_ObjectDistance"}));
    // 40 typed in per cent is stored as 0.4.
    EXPECT_NEAR(Get(rig, &IQelImage::get_RelHum), 0.4, 1e-6);
    EXPECT_NEAR(Get(rig, &IQelImage::get_ObjectDistance), 3.5, 1e-5);
}

// The reference value comes from GetRefValue. When the wrapper is made to fail that call, the edit
// starts empty instead of showing a number. In both cases nothing is typed, so no put_RefTemp is
// sent.
TEST_F(ObjParPageTest, AReferenceValueTheSdkCannotGiveIsLeftEmpty)
{
    const struct {
        const char* name;
        bool refused;
    } cases[] = {{"given", false}, {"refused", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dlgtest::SdkRig rig;
        dlgtest::ForwardingImage image(rig.Unknown());
        double ref = 0;
        SHORT state = 0;
        LONG error = -1;
        ASSERT_EQ(S_OK, CComQIPtr<IQelImage2>(rig.Unknown())->GetRefValue(&ref, &state, &error));
        ASSERT_EQ(error, 0);
        // failing holds call names the wrapper answers with failure.
        if (c.refused) image.failing.insert("GetRefValue");
        script.sheet([&](win::ui::Sheet& s) {
            script.dialog(IDD_OBJPAR_MORE, [&](win::ui::Dialog& d) {
                EXPECT_EQ(dlgtest::Text(d, IDC_OM_REF), c.refused ? std::string() : win::FormatA("%.2f", ref));
                // Nothing typed: nothing of it is sent.
                d.click(IDOK);
            });
            s.page().click(IDC_OP_MORE);
            image.calls.clear();
            s.ok();
        });
        EXPECT_EQ(ShowImageSettingsSheet(image.Unknown(), nullptr, kObjParTab, -1), 1);
        EXPECT_EQ(std::count(image.calls.begin(), image.calls.end(), "put_RefTemp"), 0);
    }
}

// A transmission of 0 makes UseExtOpt read 0, which the assert below checks. With external optics
// in use, their edits are enabled and a typed temperature is sent before the reference. When they
// are not in use, the edits are empty and disabled, and only the reference is sent.
TEST_F(ObjParPageTest, ExternalOpticsAreShownAndSentOnlyWhenInUse)
{
    const struct {
        const char* name;
        bool inUse;
        std::vector<std::string> sent;  // what Apply writes to the image
    } cases[] = {{"in use", true, {"put_ExtOptTemp", "put_RefTemp"}}, {"not in use", false, {"put_RefTemp"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dlgtest::SdkRig rig;
        if (!c.inUse) {
            ASSERT_EQ(S_OK, CComQIPtr<IQelImage>(rig.Unknown())->put_ExtOptTrans(0.0));
        }
        SHORT inUse = -1;
        Image(rig)->get_UseExtOpt(&inUse);
        ASSERT_EQ(inUse != 0, c.inUse);
        dlgtest::ForwardingImage image(rig.Unknown());
        script.sheet([&](win::ui::Sheet& s) {
            script.dialog(IDD_OBJPAR_MORE, [&](win::ui::Dialog& d) {
                EXPECT_EQ(d.enabled(IDC_OM_EXT_TEMP), c.inUse);
                EXPECT_EQ(d.enabled(IDC_OM_EXT_TRANS), c.inUse);
                if (!c.inUse) {
                    EXPECT_EQ(d.text(IDC_OM_EXT_TEMP), u"");
                    EXPECT_EQ(d.text(IDC_OM_EXT_TRANS), u"");
                } else {
                    d.setText(IDC_OM_EXT_TEMP, u"30.0");
                }
                d.setText(IDC_OM_REF, u"5");
                d.click(IDOK);
            });
            s.page().click(IDC_OP_MORE);
            image.calls.clear();
            // The list spans both Apply and OK. Each expected write appears once, so OK after
            // Apply sends nothing again.
            s.apply();
            s.ok();
        });
        EXPECT_EQ(ShowImageSettingsSheet(image.Unknown(), nullptr, kObjParTab, -1), 1);
        std::vector<std::string> sent;
        for (const std::string& call : image.calls)
            if (call.rfind("put_", 0) == 0 || call.rfind("Set", 0) == 0) sent.push_back(call);
        EXPECT_EQ(sent, c.sent);
    }
}

}  // namespace
