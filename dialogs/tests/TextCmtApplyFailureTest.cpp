// A text comment Apply that the SDK refuses: the image keeps the comments it held, and the
// page keeps what the user typed, stays changed and says so, so that nothing is lost and a
// later OK can write it. The SDK is reached through a wrapper that passes every call on to a
// real SDK object but fails the comment writes the test names.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ImageSettingsSheet.h"
#include "SdkRig.h"
#include "TextCmtPage.h"
#include "com/dispatch_table.h"
#include "testing/uitest.h"
#include "win/text.h"

namespace {

constexpr int kTextTab = 2;
using Comments = std::vector<std::pair<std::string, std::string>>;

// How a refused call answers: its HRESULT and the SDK error it reports.
struct Refusal {
    HRESULT hr = S_OK;
    LONG error = 0;
};

// The image interfaces of a real SDK object, call for call, except the comment writes that
// `refuse` picks; every other interface is the real object's own.
class CommentRefusingImage final : public com::DualImpl<IQelImage6> {
public:
    explicit CommentRefusingImage(IUnknown* real)
    {
        real->QueryInterface(IID_IQelImage6, reinterpret_cast<void**>(&real_));
    }
    ~CommentRefusingImage()
    {
        if (real_) real_->Release();
    }
    IUnknown* Unknown() { return static_cast<IQelImage6*>(this); }

    // The refusal for a comment write (label and value; both empty for DeleteAllTextCmt),
    // or nothing to let it through.
    std::function<std::optional<Refusal>(const std::u16string& label, const std::u16string& value)> refuse;
    std::vector<std::string> refused;  // the calls refused, in order

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IQelImage || riid == IID_IQelImage2 ||
            riid == IID_IQelImage3 || riid == IID_IQelImage4 || riid == IID_IQelImage5 || riid == IID_IQelImage6) {
            *ppv = static_cast<IQelImage6*>(this);
            AddRef();
            return S_OK;
        }
        return real_->QueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // owned by the test

    HRESULT STDMETHODCALLTYPE SetTextCmtByName(BSTR a0, BSTR a1, LONG* a2) override
    {
        if (auto r = Refused("SetTextCmtByName", a0, a1, a2)) return r->hr;
        return real_->SetTextCmtByName(a0, a1, a2);
    }
    HRESULT STDMETHODCALLTYPE AddTextCmt(BSTR a0, BSTR a1, LONG* a2) override
    {
        if (auto r = Refused("AddTextCmt", a0, a1, a2)) return r->hr;
        return real_->AddTextCmt(a0, a1, a2);
    }
    HRESULT STDMETHODCALLTYPE DeleteTextCmt(BSTR a0, BSTR a1, LONG* a2) override
    {
        if (auto r = Refused("DeleteTextCmt", a0, a1, a2)) return r->hr;
        return real_->DeleteTextCmt(a0, a1, a2);
    }
    HRESULT STDMETHODCALLTYPE SetTextCmtByNameEx(BSTR a0, BSTR a1, SHORT a2, LONG* a3) override
    {
        if (auto r = Refused("SetTextCmtByNameEx", a0, a1, a3)) return r->hr;
        return real_->SetTextCmtByNameEx(a0, a1, a2, a3);
    }
    HRESULT STDMETHODCALLTYPE DeleteAllTextCmt(SHORT a0) override
    {
        if (auto r = Refused("DeleteAllTextCmt", nullptr, nullptr, nullptr)) return r->hr;
        return real_->DeleteAllTextCmt(a0);
    }
    HRESULT STDMETHODCALLTYPE AddTextCmtEx(BSTR a0, BSTR a1, SHORT a2, LONG* a3) override
    {
        if (auto r = Refused("AddTextCmtEx", a0, a1, a3)) return r->hr;
        return real_->AddTextCmtEx(a0, a1, a2, a3);
    }

    // Everything else goes on unchanged.
    HRESULT STDMETHODCALLTYPE OpenImgFile(BSTR a0, LONG* a1) override { return real_->OpenImgFile(a0, a1); }
    HRESULT STDMETHODCALLTYPE MoveFirst(LONG* a0) override { return real_->MoveFirst(a0); }
    HRESULT STDMETHODCALLTYPE MoveNext(LONG* a0) override { return real_->MoveNext(a0); }
    HRESULT STDMETHODCALLTYPE MovePrev(LONG* a0) override { return real_->MovePrev(a0); }
    HRESULT STDMETHODCALLTYPE MoveLast(LONG* a0) override { return real_->MoveLast(a0); }
    HRESULT STDMETHODCALLTYPE MoveTo(LONG a0, LONG* a1) override { return real_->MoveTo(a0, a1); }
    HRESULT STDMETHODCALLTYPE get_PrefOutputType(SHORT* a0) override { return real_->get_PrefOutputType(a0); }
    HRESULT STDMETHODCALLTYPE put_PrefOutputType(SHORT a0) override { return real_->put_PrefOutputType(a0); }
    HRESULT STDMETHODCALLTYPE SetScale(FLOAT a0, FLOAT a1, SHORT a2, LONG* a3) override { return real_->SetScale(a0, a1, a2, a3); }
    HRESULT STDMETHODCALLTYPE GetScale(FLOAT* a0, FLOAT* a1, SHORT* a2, LONG* a3) override { return real_->GetScale(a0, a1, a2, a3); }
    HRESULT STDMETHODCALLTYPE GetTextCmtByName(BSTR a0, BSTR* a1, LONG* a2) override { return real_->GetTextCmtByName(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE GetTextCmt(LONG a0, BSTR* a1, BSTR* a2, LONG* a3) override { return real_->GetTextCmt(a0, a1, a2, a3); }
    HRESULT STDMETHODCALLTYPE SaveImgFile(BSTR a0, SHORT a1, LONG* a2) override { return real_->SaveImgFile(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE get_DistUnit(SHORT* a0) override { return real_->get_DistUnit(a0); }
    HRESULT STDMETHODCALLTYPE put_DistUnit(SHORT a0) override { return real_->put_DistUnit(a0); }
    HRESULT STDMETHODCALLTYPE GetImageInfoAsString(SHORT a0, BSTR* a1, LONG* a2) override { return real_->GetImageInfoAsString(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE GetImageInfoAsDouble(SHORT a0, DOUBLE* a1, LONG* a2) override { return real_->GetImageInfoAsDouble(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE GetImageBarCode(SHORT a0, BSTR* a1, LONG* a2) override { return real_->GetImageBarCode(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE get_Emissivity(DOUBLE* a0) override { return real_->get_Emissivity(a0); }
    HRESULT STDMETHODCALLTYPE put_Emissivity(DOUBLE a0) override { return real_->put_Emissivity(a0); }
    HRESULT STDMETHODCALLTYPE get_ObjectDistance(DOUBLE* a0) override { return real_->get_ObjectDistance(a0); }
    HRESULT STDMETHODCALLTYPE put_ObjectDistance(DOUBLE a0) override { return real_->put_ObjectDistance(a0); }
    HRESULT STDMETHODCALLTYPE get_AmbTemp(DOUBLE* a0) override { return real_->get_AmbTemp(a0); }
    HRESULT STDMETHODCALLTYPE put_AmbTemp(DOUBLE a0) override { return real_->put_AmbTemp(a0); }
    HRESULT STDMETHODCALLTYPE get_AtmTemp(DOUBLE* a0) override { return real_->get_AtmTemp(a0); }
    HRESULT STDMETHODCALLTYPE put_AtmTemp(DOUBLE a0) override { return real_->put_AtmTemp(a0); }
    HRESULT STDMETHODCALLTYPE get_ComputedTransmission(DOUBLE* a0) override { return real_->get_ComputedTransmission(a0); }
    HRESULT STDMETHODCALLTYPE get_RelHum(DOUBLE* a0) override { return real_->get_RelHum(a0); }
    HRESULT STDMETHODCALLTYPE put_RelHum(DOUBLE a0) override { return real_->put_RelHum(a0); }
    HRESULT STDMETHODCALLTYPE get_RefTemp(DOUBLE* a0) override { return real_->get_RefTemp(a0); }
    HRESULT STDMETHODCALLTYPE put_RefTemp(DOUBLE a0) override { return real_->put_RefTemp(a0); }
    HRESULT STDMETHODCALLTYPE get_ExtOptTemp(DOUBLE* a0) override { return real_->get_ExtOptTemp(a0); }
    HRESULT STDMETHODCALLTYPE put_ExtOptTemp(DOUBLE a0) override { return real_->put_ExtOptTemp(a0); }
    HRESULT STDMETHODCALLTYPE get_ExtOptTrans(DOUBLE* a0) override { return real_->get_ExtOptTrans(a0); }
    HRESULT STDMETHODCALLTYPE put_ExtOptTrans(DOUBLE a0) override { return real_->put_ExtOptTrans(a0); }
    HRESULT STDMETHODCALLTYPE get_EstimatedAtmTransmission(DOUBLE* a0) override { return real_->get_EstimatedAtmTransmission(a0); }
    HRESULT STDMETHODCALLTYPE put_EstimatedAtmTransmission(DOUBLE a0) override { return real_->put_EstimatedAtmTransmission(a0); }
    HRESULT STDMETHODCALLTYPE get_ColorDistr(SHORT* a0) override { return real_->get_ColorDistr(a0); }
    HRESULT STDMETHODCALLTYPE put_ColorDistr(SHORT a0) override { return real_->put_ColorDistr(a0); }
    HRESULT STDMETHODCALLTYPE HasSound(SHORT* a0, LONG* a1) override { return real_->HasSound(a0, a1); }
    HRESULT STDMETHODCALLTYPE GetImageType(BSTR a0, LONG* a1, LONG* a2) override { return real_->GetImageType(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE GetImageInfoAsLong(SHORT a0, LONG* a1, LONG* a2) override { return real_->GetImageInfoAsLong(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE GetImageInfoAsOutput(SHORT a0, DOUBLE* a1, SHORT* a2, LONG* a3) override { return real_->GetImageInfoAsOutput(a0, a1, a2, a3); }
    HRESULT STDMETHODCALLTYPE get_OutputUnitStr(BSTR* a0) override { return real_->get_OutputUnitStr(a0); }
    HRESULT STDMETHODCALLTYPE get_TempUnit(SHORT* a0) override { return real_->get_TempUnit(a0); }
    HRESULT STDMETHODCALLTYPE put_TempUnit(SHORT a0) override { return real_->put_TempUnit(a0); }
    HRESULT STDMETHODCALLTYPE get_TempUnitStr(BSTR* a0) override { return real_->get_TempUnitStr(a0); }
    HRESULT STDMETHODCALLTYPE get_DistUnitStr(BSTR* a0) override { return real_->get_DistUnitStr(a0); }
    HRESULT STDMETHODCALLTYPE get_PrefScaleType(SHORT* a0) override { return real_->get_PrefScaleType(a0); }
    HRESULT STDMETHODCALLTYPE put_PrefScaleType(SHORT a0) override { return real_->put_PrefScaleType(a0); }
    HRESULT STDMETHODCALLTYPE get_ScaleSliderSpanLock(SHORT* a0) override { return real_->get_ScaleSliderSpanLock(a0); }
    HRESULT STDMETHODCALLTYPE put_ScaleSliderSpanLock(SHORT a0) override { return real_->put_ScaleSliderSpanLock(a0); }
    HRESULT STDMETHODCALLTYPE get_UseObjParOfNewImg(SHORT* a0) override { return real_->get_UseObjParOfNewImg(a0); }
    HRESULT STDMETHODCALLTYPE put_UseObjParOfNewImg(SHORT a0) override { return real_->put_UseObjParOfNewImg(a0); }
    HRESULT STDMETHODCALLTYPE get_UseAnalysisOfNewImg(SHORT* a0) override { return real_->get_UseAnalysisOfNewImg(a0); }
    HRESULT STDMETHODCALLTYPE put_UseAnalysisOfNewImg(SHORT a0) override { return real_->put_UseAnalysisOfNewImg(a0); }
    HRESULT STDMETHODCALLTYPE GetNumberOfTextCmts(LONG* a0) override { return real_->GetNumberOfTextCmts(a0); }
    HRESULT STDMETHODCALLTYPE CvtToNewScaleIRVal(SHORT a0, DOUBLE* a1, DOUBLE* a2, DOUBLE* a3, LONG a4, SHORT a5, LONG* a6) override { return real_->CvtToNewScaleIRVal(a0, a1, a2, a3, a4, a5, a6); }
    HRESULT STDMETHODCALLTYPE GetColorBar(LONG_PTR a0, LONG_PTR a1, LONG_PTR* a2, LONG* a3) override { return real_->GetColorBar(a0, a1, a2, a3); }
    HRESULT STDMETHODCALLTYPE GetObjectParamSettings(LONG_PTR* a0, LONG* a1) override { return real_->GetObjectParamSettings(a0, a1); }
    HRESULT STDMETHODCALLTYPE SetObjectParamSettings(LONG_PTR a0, LONG* a1) override { return real_->SetObjectParamSettings(a0, a1); }
    HRESULT STDMETHODCALLTYPE get_UseColorsOfNewImg(SHORT* a0) override { return real_->get_UseColorsOfNewImg(a0); }
    HRESULT STDMETHODCALLTYPE put_UseColorsOfNewImg(SHORT a0) override { return real_->put_UseColorsOfNewImg(a0); }
    HRESULT STDMETHODCALLTYPE GetDefExtension(BSTR* a0, LONG* a1) override { return real_->GetDefExtension(a0, a1); }
    HRESULT STDMETHODCALLTYPE get_CurOutputTypeAndTUnit(SHORT* a0) override { return real_->get_CurOutputTypeAndTUnit(a0); }
    HRESULT STDMETHODCALLTYPE GetRefValue(DOUBLE* a0, SHORT* a1, LONG* a2) override { return real_->GetRefValue(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE SetRefValue(DOUBLE a0, LONG* a1) override { return real_->SetRefValue(a0, a1); }
    HRESULT STDMETHODCALLTYPE GetMinMaxEmissivity(DOUBLE* a0, DOUBLE* a1, LONG* a2) override { return real_->GetMinMaxEmissivity(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE GetMinMaxAmbientTemp(DOUBLE* a0, DOUBLE* a1, LONG* a2) override { return real_->GetMinMaxAmbientTemp(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE GetMinMaxDistance(DOUBLE* a0, DOUBLE* a1, LONG* a2) override { return real_->GetMinMaxDistance(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE GetMinMaxTransmission(DOUBLE* a0, DOUBLE* a1, LONG* a2) override { return real_->GetMinMaxTransmission(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE GetMinMaxExtOptTemp(DOUBLE* a0, DOUBLE* a1, LONG* a2) override { return real_->GetMinMaxExtOptTemp(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE GetMinMaxExtOptTrans(DOUBLE* a0, DOUBLE* a1, LONG* a2) override { return real_->GetMinMaxExtOptTrans(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE GetMinMaxRelHum(DOUBLE* a0, DOUBLE* a1, LONG* a2) override { return real_->GetMinMaxRelHum(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE GetMinMaxAtmTemp(DOUBLE* a0, DOUBLE* a1, LONG* a2) override { return real_->GetMinMaxAtmTemp(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE GetMinMaxRefTemp(DOUBLE* a0, DOUBLE* a1, LONG* a2) override { return real_->GetMinMaxRefTemp(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE get_UseExtOpt(SHORT* a0) override { return real_->get_UseExtOpt(a0); }
    HRESULT STDMETHODCALLTYPE get_UseEstTransmission(SHORT* a0) override { return real_->get_UseEstTransmission(a0); }
    HRESULT STDMETHODCALLTYPE put_UseEstTransmission(SHORT a0) override { return real_->put_UseEstTransmission(a0); }
    HRESULT STDMETHODCALLTYPE SetPrefScale(FLOAT a0, FLOAT a1, SHORT a2, LONG* a3) override { return real_->SetPrefScale(a0, a1, a2, a3); }
    HRESULT STDMETHODCALLTYPE GetPrefScale(FLOAT* a0, FLOAT* a1, SHORT* a2, LONG* a3) override { return real_->GetPrefScale(a0, a1, a2, a3); }
    HRESULT STDMETHODCALLTYPE IsSeqFile(SHORT* a0) override { return real_->IsSeqFile(a0); }
    HRESULT STDMETHODCALLTYPE MoveNumImages(LONG a0, LONG* a1) override { return real_->MoveNumImages(a0, a1); }
    HRESULT STDMETHODCALLTYPE GetNumberOfImages(LONG* a0) override { return real_->GetNumberOfImages(a0); }
    HRESULT STDMETHODCALLTYPE GetCurImgSeqPos(LONG* a0) override { return real_->GetCurImgSeqPos(a0); }
    HRESULT STDMETHODCALLTYPE get_SeqFreq(FLOAT* a0) override { return real_->get_SeqFreq(a0); }
    HRESULT STDMETHODCALLTYPE put_DisableItems(LONG a0) override { return real_->put_DisableItems(a0); }
    HRESULT STDMETHODCALLTYPE get_ImageDescription(BSTR* a0) override { return real_->get_ImageDescription(a0); }
    HRESULT STDMETHODCALLTYPE put_ImageDescription(BSTR a0) override { return real_->put_ImageDescription(a0); }
    HRESULT STDMETHODCALLTYPE get_Rotate(LONG* a0) override { return real_->get_Rotate(a0); }
    HRESULT STDMETHODCALLTYPE put_Rotate(LONG a0) override { return real_->put_Rotate(a0); }
    HRESULT STDMETHODCALLTYPE get_Alignment(LONG* a0) override { return real_->get_Alignment(a0); }
    HRESULT STDMETHODCALLTYPE put_Alignment(LONG a0) override { return real_->put_Alignment(a0); }
    HRESULT STDMETHODCALLTYPE get_BackgroundColor(ULONG* a0) override { return real_->get_BackgroundColor(a0); }
    HRESULT STDMETHODCALLTYPE put_BackgroundColor(ULONG a0) override { return real_->put_BackgroundColor(a0); }
    HRESULT STDMETHODCALLTYPE Turn(LONG a0, LONG* a1) override { return real_->Turn(a0, a1); }
    HRESULT STDMETHODCALLTYPE get_UserComment(BSTR* a0) override { return real_->get_UserComment(a0); }
    HRESULT STDMETHODCALLTYPE put_UserComment(BSTR a0) override { return real_->put_UserComment(a0); }
private:
    std::optional<Refusal> Refused(const char* call, BSTR label, BSTR value, LONG* error)
    {
        if (!refuse) return std::nullopt;
        const auto text = [](BSTR s) { return s ? std::u16string(s, SysStringLen(s)) : std::u16string(); };
        std::optional<Refusal> r = refuse(text(label), text(value));
        if (!r) return std::nullopt;
        refused.push_back(std::string(call) + " " + win::WideToUtf8(text(label)));
        if (error) *error = r->error;
        return r;
    }

    IQelImage6* real_ = nullptr;
    ULONG refs_ = 1;
};

Comments Held(IUnknown* sdk)
{
    Comments out;
    CComQIPtr<IQelImage> image(sdk);
    LONG n = 0;
    image->GetNumberOfTextCmts(&n);
    for (LONG i = 0; i < n; ++i) {
        CComBSTR label, value;
        LONG error = 0;
        image->GetTextCmt(i, &label, &value, &error);
        out.emplace_back(win::WideToUtf8(label.View()), win::WideToUtf8(value.View()));
    }
    return out;
}

Comments Rows(const win::ui::Dialog& page)
{
    Comments out;
    const size_t n = page.items(IDC_TC_LIST).size();
    for (size_t row = 0; row < n; ++row)
        out.emplace_back(win::WideToUtf8(page.cell(IDC_TC_LIST, static_cast<int>(row), 0)),
                         win::WideToUtf8(page.cell(IDC_TC_LIST, static_cast<int>(row), 1)));
    return out;
}

TEST(TextCmtApplyFailureTest, ARefusedWriteLosesNoCommentAndLeavesThePageChanged)
{
    enum class Gesture { Add, EditSelected };
    enum class Press { Apply, Ok };
    struct Case {
        const char* name;
        Comments held;
        Gesture gesture;
        const char16_t* label;
        const char16_t* value;
        // Which writes fail, and how.
        std::function<std::optional<Refusal>(const std::u16string&, const std::u16string&)> refuse;
        Press press;
        Comments typed;  // the page's rows after the gesture
    };
    const auto refuseLabel = [](std::u16string label, Refusal how) {
        return [label, how](const std::u16string& l, const std::u16string&) -> std::optional<Refusal> {
            if (l == label) return how;
            return std::nullopt;
        };
    };
    const auto refusePair = [](std::u16string label, std::u16string value, Refusal how) {
        return [label, value, how](const std::u16string& l, const std::u16string& v) -> std::optional<Refusal> {
            if (l == label && v == value) return how;
            return std::nullopt;
        };
    };
    const Case cases[] = {
        {"a new comment refused with an SDK error", {{"Site", "Plant 4"}}, Gesture::Add, u"Room", u"Hall",
         refuseLabel(u"Room", {S_OK, 4}), Press::Apply, {{"Site", "Plant 4"}, {"Room", "Hall"}}},
        {"a new comment refused with a failed call, on OK", {{"Site", "Plant 4"}}, Gesture::Add, u"Room", u"Hall",
         refuseLabel(u"Room", {E_FAIL, 0}), Press::Ok, {{"Site", "Plant 4"}, {"Room", "Hall"}}},
        {"a changed value refused, the first of two comments", {{"Site", "Plant 4"}, {"Unit", "Pump B"}},
         Gesture::EditSelected, u"Site", u"Plant 5", refusePair(u"Site", u"Plant 5", {E_OUTOFMEMORY, 0}), Press::Apply,
         {{"Site", "Plant 5"}, {"Unit", "Pump B"}}},
        {"the old comments cannot be removed", {{"Site", "Plant 4"}, {"Unit", "Pump B"}}, Gesture::Add, u"Room",
         u"Hall",
         [](const std::u16string& l, const std::u16string&) -> std::optional<Refusal> {
             if (l.empty()) return Refusal{E_FAIL, 0};
             return std::nullopt;
         },
         Press::Ok, {{"Site", "Plant 4"}, {"Unit", "Pump B"}, {"Room", "Hall"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlgtest::SdkRig rig(c.held);
        CommentRefusingImage image(rig.Unknown());
        image.refuse = c.refuse;
        qeltest::StrictScript script;
        script.sheet([&](win::ui::Sheet& s) {
            win::ui::Dialog page = s.page();
            script.dialog(IDD_TEXTCMT_EDIT, [&](win::ui::Dialog& d) {
                d.setText(IDC_TE_LABEL, c.label);
                d.setText(IDC_TE_VALUE, c.value);
                d.click(IDOK);
            });
            page.click(c.gesture == Gesture::Add ? IDC_TC_ADD : IDC_TC_EDIT);
            ASSERT_EQ(Rows(page), c.typed);

            script.messageBox([&](const win::ui::MessageBoxRecord& box) {
                EXPECT_EQ(box.caption, u"Dovrant");
                EXPECT_EQ(box.text, u"An error occurred.");
                EXPECT_EQ(box.owner, page.hwnd());
                return IDOK;
            });
            if (c.press == Press::Apply) s.apply();
            else s.ok();
            EXPECT_EQ(script.stepsLeft(), 0u) << "no failure was shown";
            EXPECT_FALSE(image.refused.empty()) << "the wrapper refused nothing";
            ASSERT_TRUE(s.isOpen());
            EXPECT_EQ(s.current(), kTextTab);
            EXPECT_EQ(Rows(page), c.typed) << "the typed comments are kept";
            EXPECT_TRUE(s.changed(kTextTab));
            EXPECT_TRUE(s.applyEnabled());
            EXPECT_EQ(Held(rig.Unknown()), c.held) << "the image keeps its comments";

            // Once the SDK takes the comments, OK writes what the user typed.
            image.refuse = nullptr;
            s.ok();
        });
        EXPECT_EQ(ShowImageSettingsSheet(image.Unknown(), nullptr, kTextTab, -1), 1);
        EXPECT_EQ(Held(rig.Unknown()), c.typed);
    }
}

}  // namespace
