// The image interfaces of a real SDK object behind a wrapper that passes every call on,
// writes down which calls came in and in what order, and can refuse the calls a test names:
// a test sees the exact sequence a page sends and how it copes with a refusal.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QELSDK.h"
#include "com/dispatch_table.h"
#include "win/text.h"

namespace dlgtest {

// How a refused call answers: its HRESULT and the SDK error it reports.
struct Refusal {
    // A refusal left at S_OK still keeps the call from the SDK but reports success to the page,
    // which lets a test hide a write that looks as if it worked.
    HRESULT hr = S_OK;
    // Written through the call's error out-parameter when the call has one. DeleteAllTextCmt has
    // none, so there the error is dropped.
    LONG error = 0;
};

// The image interfaces of a real SDK object, call for call, except the comment writes that
// `refuse` picks and the calls named in `failing`; every other interface is the real
// object's own.
class ForwardingImage final : public com::DualImpl<IQelImage6> {
public:
    // Takes a reference on the real object's IQelImage6 and keeps it in real_. Every forwarded
    // method goes through that pointer.
    explicit ForwardingImage(IUnknown* real)
    {
        real->QueryInterface(IID_IQelImage6, reinterpret_cast<void**>(&real_));
    }
    // Releases only that reference. The wrapper itself is freed by whoever holds it, since Release
    // never deletes.
    ~ForwardingImage()
    {
        if (real_) real_->Release();
    }
    // The pointer to hand to the page under test. The cast gives the same address that
    // QueryInterface returns, including for IID_IUnknown, so identity checks agree.
    IUnknown* Unknown() { return static_cast<IQelImage6*>(this); }

    // The refusal for a comment write (label and value; both empty for DeleteAllTextCmt),
    // or nothing to let it through.
    std::function<std::optional<Refusal>(const std::u16string& label, const std::u16string& value)> refuse;
    // Each entry is the call name, a space and the label in UTF-8, for example "AddTextCmt Note".
    // The value is not kept.
    std::vector<std::string> refused;  // the calls refused, in order
    // Filled by Called, so it holds every call that reached the wrapper, including calls that
    // failing answers and calls that refuse turns away.
    std::vector<std::string> calls;    // every call that came in, by name, in order
    // Checked before refuse: a call listed here never reaches refuse, so it never appears in
    // refused.
    std::set<std::string> failing;     // calls that answer E_FAIL without reaching the SDK

    // ppv is checked before anything else. For a null pointer, E_POINTER is returned and neither
    // this object nor the real object is asked.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        // Every image version the wrapper implements resolves to this object, so a page that asks
        // for an older image interface still goes through the recording and refusing methods.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IQelImage || riid == IID_IQelImage2 ||
            riid == IID_IQelImage3 || riid == IID_IQelImage4 || riid == IID_IQelImage5 || riid == IID_IQelImage6) {
            *ppv = static_cast<IQelImage6*>(this);
            AddRef();
            return S_OK;
        }
        // Other interfaces come straight from the real object, so calls made through them bypass
        // calls, failing and refuse.
        return real_->QueryInterface(riid, ppv);
    }
    // refs_ only counts: neither method frees the object, so a count of zero does not end it.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // owned by the test

    // Each comment write takes the same three steps in order. First it records the call and
    // answers E_FAIL if failing names it. Next it asks refuse and answers with its HRESULT if it
    // refuses. Only then does it reach the real object.
    HRESULT STDMETHODCALLTYPE SetTextCmtByName(BSTR a0, BSTR a1, LONG* a2) override
    {
        if (Called("SetTextCmtByName")) return E_FAIL;
        // a0 is the label and a1 the value. If refuse returns {E_FAIL, 7} for the label "Note",
        // refused gets "SetTextCmtByName Note", *a2 becomes 7, and E_FAIL comes back without the
        // SDK seeing the write.
        if (auto r = Refused("SetTextCmtByName", a0, a1, a2)) return r->hr;
        // Reached only when failing does not name the call and refuse returns nothing. The SDK's
        // HRESULT and error then come back unchanged.
        return real_->SetTextCmtByName(a0, a1, a2);
    }
    // Same steps as SetTextCmtByName. refuse sees only the label and value, so it cannot tell an
    // add from a set; a test that must tell them apart reads the call name from refused or calls.
    HRESULT STDMETHODCALLTYPE AddTextCmt(BSTR a0, BSTR a1, LONG* a2) override
    {
        if (Called("AddTextCmt")) return E_FAIL;
        if (auto r = Refused("AddTextCmt", a0, a1, a2)) return r->hr;
        return real_->AddTextCmt(a0, a1, a2);
    }
    // A delete still hands refuse its label and value, so a refusal keyed on a label stops deletes
    // of that label as well as writes to it.
    HRESULT STDMETHODCALLTYPE DeleteTextCmt(BSTR a0, BSTR a1, LONG* a2) override
    {
        if (Called("DeleteTextCmt")) return E_FAIL;
        if (auto r = Refused("DeleteTextCmt", a0, a1, a2)) return r->hr;
        return real_->DeleteTextCmt(a0, a1, a2);
    }
    // The SHORT a2 is not shown to refuse, and the error out-parameter here is a3, not a2.
    HRESULT STDMETHODCALLTYPE SetTextCmtByNameEx(BSTR a0, BSTR a1, SHORT a2, LONG* a3) override
    {
        if (Called("SetTextCmtByNameEx")) return E_FAIL;
        if (auto r = Refused("SetTextCmtByNameEx", a0, a1, a3)) return r->hr;
        return real_->SetTextCmtByNameEx(a0, a1, a2, a3);
    }
    // refuse sees two empty strings here, so a rule keyed on a nonempty label lets this call
    // through. A refusal is logged as "DeleteAllTextCmt " with a trailing space.
    HRESULT STDMETHODCALLTYPE DeleteAllTextCmt(SHORT a0) override
    {
        if (Called("DeleteAllTextCmt")) return E_FAIL;
        if (auto r = Refused("DeleteAllTextCmt", nullptr, nullptr, nullptr)) return r->hr;
        // The SHORT a0 goes on to the real object; refuse never sees it.
        return real_->DeleteAllTextCmt(a0);
    }
    // Same steps again. As with SetTextCmtByNameEx, the SHORT is forwarded but not checked.
    HRESULT STDMETHODCALLTYPE AddTextCmtEx(BSTR a0, BSTR a1, SHORT a2, LONG* a3) override
    {
        if (Called("AddTextCmtEx")) return E_FAIL;
        if (auto r = Refused("AddTextCmtEx", a0, a1, a3)) return r->hr;
        return real_->AddTextCmtEx(a0, a1, a2, a3);
    }

    // Everything else goes on unchanged.
    HRESULT STDMETHODCALLTYPE OpenImgFile(BSTR a0, LONG* a1) override { if (Called("OpenImgFile")) return E_FAIL; return real_->OpenImgFile(a0, a1); }
    // The remaining methods only record the call and check failing. For a failing name they answer
    // E_FAIL and leave every out-parameter as the caller set it; otherwise they return the real
    // object's answer.
    HRESULT STDMETHODCALLTYPE MoveFirst(LONG* a0) override { if (Called("MoveFirst")) return E_FAIL; return real_->MoveFirst(a0); }
    HRESULT STDMETHODCALLTYPE MoveNext(LONG* a0) override { if (Called("MoveNext")) return E_FAIL; return real_->MoveNext(a0); }
    HRESULT STDMETHODCALLTYPE MovePrev(LONG* a0) override { if (Called("MovePrev")) return E_FAIL; return real_->MovePrev(a0); }
    HRESULT STDMETHODCALLTYPE MoveLast(LONG* a0) override { if (Called("MoveLast")) return E_FAIL; return real_->MoveLast(a0); }
    // With MoveTo in failing, the real object is never asked to move, so its position stays where
    // it was.
    HRESULT STDMETHODCALLTYPE MoveTo(LONG a0, LONG* a1) override { if (Called("MoveTo")) return E_FAIL; return real_->MoveTo(a0, a1); }
    HRESULT STDMETHODCALLTYPE get_PrefOutputType(SHORT* a0) override { if (Called("get_PrefOutputType")) return E_FAIL; return real_->get_PrefOutputType(a0); }
    HRESULT STDMETHODCALLTYPE put_PrefOutputType(SHORT a0) override { if (Called("put_PrefOutputType")) return E_FAIL; return real_->put_PrefOutputType(a0); }
    HRESULT STDMETHODCALLTYPE SetScale(FLOAT a0, FLOAT a1, SHORT a2, LONG* a3) override { if (Called("SetScale")) return E_FAIL; return real_->SetScale(a0, a1, a2, a3); }
    HRESULT STDMETHODCALLTYPE GetScale(FLOAT* a0, FLOAT* a1, SHORT* a2, LONG* a3) override { if (Called("GetScale")) return E_FAIL; return real_->GetScale(a0, a1, a2, a3); }
    // Reads pass straight to the real object, so after a refused write this still returns the
    // comment as the SDK holds it.
    HRESULT STDMETHODCALLTYPE GetTextCmtByName(BSTR a0, BSTR* a1, LONG* a2) override { if (Called("GetTextCmtByName")) return E_FAIL; return real_->GetTextCmtByName(a0, a1, a2); }
    // The index a0 goes on as given; this wrapper neither checks nor shifts it.
    HRESULT STDMETHODCALLTYPE GetTextCmt(LONG a0, BSTR* a1, BSTR* a2, LONG* a3) override { if (Called("GetTextCmt")) return E_FAIL; return real_->GetTextCmt(a0, a1, a2, a3); }
    HRESULT STDMETHODCALLTYPE SaveImgFile(BSTR a0, SHORT a1, LONG* a2) override { if (Called("SaveImgFile")) return E_FAIL; return real_->SaveImgFile(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE get_DistUnit(SHORT* a0) override { if (Called("get_DistUnit")) return E_FAIL; return real_->get_DistUnit(a0); }
    HRESULT STDMETHODCALLTYPE put_DistUnit(SHORT a0) override { if (Called("put_DistUnit")) return E_FAIL; return real_->put_DistUnit(a0); }
    HRESULT STDMETHODCALLTYPE GetImageInfoAsString(SHORT a0, BSTR* a1, LONG* a2) override { if (Called("GetImageInfoAsString")) return E_FAIL; return real_->GetImageInfoAsString(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE GetImageInfoAsDouble(SHORT a0, DOUBLE* a1, LONG* a2) override { if (Called("GetImageInfoAsDouble")) return E_FAIL; return real_->GetImageInfoAsDouble(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE GetImageBarCode(SHORT a0, BSTR* a1, LONG* a2) override { if (Called("GetImageBarCode")) return E_FAIL; return real_->GetImageBarCode(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE get_Emissivity(DOUBLE* a0) override { if (Called("get_Emissivity")) return E_FAIL; return real_->get_Emissivity(a0); }
    // Object parameter writes never reach refuse, so a test can stop one only by naming it in
    // failing.
    HRESULT STDMETHODCALLTYPE put_Emissivity(DOUBLE a0) override { if (Called("put_Emissivity")) return E_FAIL; return real_->put_Emissivity(a0); }
    HRESULT STDMETHODCALLTYPE get_ObjectDistance(DOUBLE* a0) override { if (Called("get_ObjectDistance")) return E_FAIL; return real_->get_ObjectDistance(a0); }
    HRESULT STDMETHODCALLTYPE put_ObjectDistance(DOUBLE a0) override { if (Called("put_ObjectDistance")) return E_FAIL; return real_->put_ObjectDistance(a0); }
    HRESULT STDMETHODCALLTYPE get_AmbTemp(DOUBLE* a0) override { if (Called("get_AmbTemp")) return E_FAIL; return real_->get_AmbTemp(a0); }
    HRESULT STDMETHODCALLTYPE put_AmbTemp(DOUBLE a0) override { if (Called("put_AmbTemp")) return E_FAIL; return real_->put_AmbTemp(a0); }
    HRESULT STDMETHODCALLTYPE get_AtmTemp(DOUBLE* a0) override { if (Called("get_AtmTemp")) return E_FAIL; return real_->get_AtmTemp(a0); }
    HRESULT STDMETHODCALLTYPE put_AtmTemp(DOUBLE a0) override { if (Called("put_AtmTemp")) return E_FAIL; return real_->put_AtmTemp(a0); }
    HRESULT STDMETHODCALLTYPE get_ComputedTransmission(DOUBLE* a0) override { if (Called("get_ComputedTransmission")) return E_FAIL; return real_->get_ComputedTransmission(a0); }
    HRESULT STDMETHODCALLTYPE get_RelHum(DOUBLE* a0) override { if (Called("get_RelHum")) return E_FAIL; return real_->get_RelHum(a0); }
    HRESULT STDMETHODCALLTYPE put_RelHum(DOUBLE a0) override { if (Called("put_RelHum")) return E_FAIL; return real_->put_RelHum(a0); }
    HRESULT STDMETHODCALLTYPE get_RefTemp(DOUBLE* a0) override { if (Called("get_RefTemp")) return E_FAIL; return real_->get_RefTemp(a0); }
    HRESULT STDMETHODCALLTYPE put_RefTemp(DOUBLE a0) override { if (Called("put_RefTemp")) return E_FAIL; return real_->put_RefTemp(a0); }
    HRESULT STDMETHODCALLTYPE get_ExtOptTemp(DOUBLE* a0) override { if (Called("get_ExtOptTemp")) return E_FAIL; return real_->get_ExtOptTemp(a0); }
    HRESULT STDMETHODCALLTYPE put_ExtOptTemp(DOUBLE a0) override { if (Called("put_ExtOptTemp")) return E_FAIL; return real_->put_ExtOptTemp(a0); }
    HRESULT STDMETHODCALLTYPE get_ExtOptTrans(DOUBLE* a0) override { if (Called("get_ExtOptTrans")) return E_FAIL; return real_->get_ExtOptTrans(a0); }
    HRESULT STDMETHODCALLTYPE put_ExtOptTrans(DOUBLE a0) override { if (Called("put_ExtOptTrans")) return E_FAIL; return real_->put_ExtOptTrans(a0); }
    HRESULT STDMETHODCALLTYPE get_EstimatedAtmTransmission(DOUBLE* a0) override { if (Called("get_EstimatedAtmTransmission")) return E_FAIL; return real_->get_EstimatedAtmTransmission(a0); }
    HRESULT STDMETHODCALLTYPE put_EstimatedAtmTransmission(DOUBLE a0) override { if (Called("put_EstimatedAtmTransmission")) return E_FAIL; return real_->put_EstimatedAtmTransmission(a0); }
    HRESULT STDMETHODCALLTYPE get_ColorDistr(SHORT* a0) override { if (Called("get_ColorDistr")) return E_FAIL; return real_->get_ColorDistr(a0); }
    HRESULT STDMETHODCALLTYPE put_ColorDistr(SHORT a0) override { if (Called("put_ColorDistr")) return E_FAIL; return real_->put_ColorDistr(a0); }
    HRESULT STDMETHODCALLTYPE HasSound(SHORT* a0, LONG* a1) override { if (Called("HasSound")) return E_FAIL; return real_->HasSound(a0, a1); }
    HRESULT STDMETHODCALLTYPE GetImageType(BSTR a0, LONG* a1, LONG* a2) override { if (Called("GetImageType")) return E_FAIL; return real_->GetImageType(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE GetImageInfoAsLong(SHORT a0, LONG* a1, LONG* a2) override { if (Called("GetImageInfoAsLong")) return E_FAIL; return real_->GetImageInfoAsLong(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE GetImageInfoAsOutput(SHORT a0, DOUBLE* a1, SHORT* a2, LONG* a3) override { if (Called("GetImageInfoAsOutput")) return E_FAIL; return real_->GetImageInfoAsOutput(a0, a1, a2, a3); }
    HRESULT STDMETHODCALLTYPE get_OutputUnitStr(BSTR* a0) override { if (Called("get_OutputUnitStr")) return E_FAIL; return real_->get_OutputUnitStr(a0); }
    HRESULT STDMETHODCALLTYPE get_TempUnit(SHORT* a0) override { if (Called("get_TempUnit")) return E_FAIL; return real_->get_TempUnit(a0); }
    HRESULT STDMETHODCALLTYPE put_TempUnit(SHORT a0) override { if (Called("put_TempUnit")) return E_FAIL; return real_->put_TempUnit(a0); }
    HRESULT STDMETHODCALLTYPE get_TempUnitStr(BSTR* a0) override { if (Called("get_TempUnitStr")) return E_FAIL; return real_->get_TempUnitStr(a0); }
    HRESULT STDMETHODCALLTYPE get_DistUnitStr(BSTR* a0) override { if (Called("get_DistUnitStr")) return E_FAIL; return real_->get_DistUnitStr(a0); }
    HRESULT STDMETHODCALLTYPE get_PrefScaleType(SHORT* a0) override { if (Called("get_PrefScaleType")) return E_FAIL; return real_->get_PrefScaleType(a0); }
    HRESULT STDMETHODCALLTYPE put_PrefScaleType(SHORT a0) override { if (Called("put_PrefScaleType")) return E_FAIL; return real_->put_PrefScaleType(a0); }
    HRESULT STDMETHODCALLTYPE get_ScaleSliderSpanLock(SHORT* a0) override { if (Called("get_ScaleSliderSpanLock")) return E_FAIL; return real_->get_ScaleSliderSpanLock(a0); }
    HRESULT STDMETHODCALLTYPE put_ScaleSliderSpanLock(SHORT a0) override { if (Called("put_ScaleSliderSpanLock")) return E_FAIL; return real_->put_ScaleSliderSpanLock(a0); }
    HRESULT STDMETHODCALLTYPE get_UseObjParOfNewImg(SHORT* a0) override { if (Called("get_UseObjParOfNewImg")) return E_FAIL; return real_->get_UseObjParOfNewImg(a0); }
    HRESULT STDMETHODCALLTYPE put_UseObjParOfNewImg(SHORT a0) override { if (Called("put_UseObjParOfNewImg")) return E_FAIL; return real_->put_UseObjParOfNewImg(a0); }
    HRESULT STDMETHODCALLTYPE get_UseAnalysisOfNewImg(SHORT* a0) override { if (Called("get_UseAnalysisOfNewImg")) return E_FAIL; return real_->get_UseAnalysisOfNewImg(a0); }
    HRESULT STDMETHODCALLTYPE put_UseAnalysisOfNewImg(SHORT a0) override { if (Called("put_UseAnalysisOfNewImg")) return E_FAIL; return real_->put_UseAnalysisOfNewImg(a0); }
    // Answered by the real object, so the count reflects only the comment writes that were let
    // through.
    HRESULT STDMETHODCALLTYPE GetNumberOfTextCmts(LONG* a0) override { if (Called("GetNumberOfTextCmts")) return E_FAIL; return real_->GetNumberOfTextCmts(a0); }
    // The three DOUBLE pointers go on as given, so any conversion happens in the real object, on
    // the caller's own buffers.
    HRESULT STDMETHODCALLTYPE CvtToNewScaleIRVal(SHORT a0, DOUBLE* a1, DOUBLE* a2, DOUBLE* a3, LONG a4, SHORT a5, LONG* a6) override { if (Called("CvtToNewScaleIRVal")) return E_FAIL; return real_->CvtToNewScaleIRVal(a0, a1, a2, a3, a4, a5, a6); }
    HRESULT STDMETHODCALLTYPE GetColorBar(LONG_PTR a0, LONG_PTR a1, LONG_PTR* a2, LONG* a3) override { if (Called("GetColorBar")) return E_FAIL; return real_->GetColorBar(a0, a1, a2, a3); }
    HRESULT STDMETHODCALLTYPE GetObjectParamSettings(LONG_PTR* a0, LONG* a1) override { if (Called("GetObjectParamSettings")) return E_FAIL; return real_->GetObjectParamSettings(a0, a1); }
    // The LONG_PTR settings value is passed on untouched; the wrapper never reads what it points
    // to.
    HRESULT STDMETHODCALLTYPE SetObjectParamSettings(LONG_PTR a0, LONG* a1) override { if (Called("SetObjectParamSettings")) return E_FAIL; return real_->SetObjectParamSettings(a0, a1); }
    HRESULT STDMETHODCALLTYPE get_UseColorsOfNewImg(SHORT* a0) override { if (Called("get_UseColorsOfNewImg")) return E_FAIL; return real_->get_UseColorsOfNewImg(a0); }
    HRESULT STDMETHODCALLTYPE put_UseColorsOfNewImg(SHORT a0) override { if (Called("put_UseColorsOfNewImg")) return E_FAIL; return real_->put_UseColorsOfNewImg(a0); }
    HRESULT STDMETHODCALLTYPE GetDefExtension(BSTR* a0, LONG* a1) override { if (Called("GetDefExtension")) return E_FAIL; return real_->GetDefExtension(a0, a1); }
    HRESULT STDMETHODCALLTYPE get_CurOutputTypeAndTUnit(SHORT* a0) override { if (Called("get_CurOutputTypeAndTUnit")) return E_FAIL; return real_->get_CurOutputTypeAndTUnit(a0); }
    HRESULT STDMETHODCALLTYPE GetRefValue(DOUBLE* a0, SHORT* a1, LONG* a2) override { if (Called("GetRefValue")) return E_FAIL; return real_->GetRefValue(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE SetRefValue(DOUBLE a0, LONG* a1) override { if (Called("SetRefValue")) return E_FAIL; return real_->SetRefValue(a0, a1); }
    HRESULT STDMETHODCALLTYPE GetMinMaxEmissivity(DOUBLE* a0, DOUBLE* a1, LONG* a2) override { if (Called("GetMinMaxEmissivity")) return E_FAIL; return real_->GetMinMaxEmissivity(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE GetMinMaxAmbientTemp(DOUBLE* a0, DOUBLE* a1, LONG* a2) override { if (Called("GetMinMaxAmbientTemp")) return E_FAIL; return real_->GetMinMaxAmbientTemp(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE GetMinMaxDistance(DOUBLE* a0, DOUBLE* a1, LONG* a2) override { if (Called("GetMinMaxDistance")) return E_FAIL; return real_->GetMinMaxDistance(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE GetMinMaxTransmission(DOUBLE* a0, DOUBLE* a1, LONG* a2) override { if (Called("GetMinMaxTransmission")) return E_FAIL; return real_->GetMinMaxTransmission(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE GetMinMaxExtOptTemp(DOUBLE* a0, DOUBLE* a1, LONG* a2) override { if (Called("GetMinMaxExtOptTemp")) return E_FAIL; return real_->GetMinMaxExtOptTemp(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE GetMinMaxExtOptTrans(DOUBLE* a0, DOUBLE* a1, LONG* a2) override { if (Called("GetMinMaxExtOptTrans")) return E_FAIL; return real_->GetMinMaxExtOptTrans(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE GetMinMaxRelHum(DOUBLE* a0, DOUBLE* a1, LONG* a2) override { if (Called("GetMinMaxRelHum")) return E_FAIL; return real_->GetMinMaxRelHum(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE GetMinMaxAtmTemp(DOUBLE* a0, DOUBLE* a1, LONG* a2) override { if (Called("GetMinMaxAtmTemp")) return E_FAIL; return real_->GetMinMaxAtmTemp(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE GetMinMaxRefTemp(DOUBLE* a0, DOUBLE* a1, LONG* a2) override { if (Called("GetMinMaxRefTemp")) return E_FAIL; return real_->GetMinMaxRefTemp(a0, a1, a2); }
    HRESULT STDMETHODCALLTYPE get_UseExtOpt(SHORT* a0) override { if (Called("get_UseExtOpt")) return E_FAIL; return real_->get_UseExtOpt(a0); }
    HRESULT STDMETHODCALLTYPE get_UseEstTransmission(SHORT* a0) override { if (Called("get_UseEstTransmission")) return E_FAIL; return real_->get_UseEstTransmission(a0); }
    HRESULT STDMETHODCALLTYPE put_UseEstTransmission(SHORT a0) override { if (Called("put_UseEstTransmission")) return E_FAIL; return real_->put_UseEstTransmission(a0); }
    HRESULT STDMETHODCALLTYPE SetPrefScale(FLOAT a0, FLOAT a1, SHORT a2, LONG* a3) override { if (Called("SetPrefScale")) return E_FAIL; return real_->SetPrefScale(a0, a1, a2, a3); }
    HRESULT STDMETHODCALLTYPE GetPrefScale(FLOAT* a0, FLOAT* a1, SHORT* a2, LONG* a3) override { if (Called("GetPrefScale")) return E_FAIL; return real_->GetPrefScale(a0, a1, a2, a3); }
    HRESULT STDMETHODCALLTYPE IsSeqFile(SHORT* a0) override { if (Called("IsSeqFile")) return E_FAIL; return real_->IsSeqFile(a0); }
    HRESULT STDMETHODCALLTYPE MoveNumImages(LONG a0, LONG* a1) override { if (Called("MoveNumImages")) return E_FAIL; return real_->MoveNumImages(a0, a1); }
    HRESULT STDMETHODCALLTYPE GetNumberOfImages(LONG* a0) override { if (Called("GetNumberOfImages")) return E_FAIL; return real_->GetNumberOfImages(a0); }
    HRESULT STDMETHODCALLTYPE GetCurImgSeqPos(LONG* a0) override { if (Called("GetCurImgSeqPos")) return E_FAIL; return real_->GetCurImgSeqPos(a0); }
    HRESULT STDMETHODCALLTYPE get_SeqFreq(FLOAT* a0) override { if (Called("get_SeqFreq")) return E_FAIL; return real_->get_SeqFreq(a0); }
    HRESULT STDMETHODCALLTYPE put_DisableItems(LONG a0) override { if (Called("put_DisableItems")) return E_FAIL; return real_->put_DisableItems(a0); }
    HRESULT STDMETHODCALLTYPE get_ImageDescription(BSTR* a0) override { if (Called("get_ImageDescription")) return E_FAIL; return real_->get_ImageDescription(a0); }
    // The caller's BSTR is passed on without being copied, so ownership stays with the caller, as
    // it would for a direct call.
    HRESULT STDMETHODCALLTYPE put_ImageDescription(BSTR a0) override { if (Called("put_ImageDescription")) return E_FAIL; return real_->put_ImageDescription(a0); }
    HRESULT STDMETHODCALLTYPE get_Rotate(LONG* a0) override { if (Called("get_Rotate")) return E_FAIL; return real_->get_Rotate(a0); }
    HRESULT STDMETHODCALLTYPE put_Rotate(LONG a0) override { if (Called("put_Rotate")) return E_FAIL; return real_->put_Rotate(a0); }
    HRESULT STDMETHODCALLTYPE get_Alignment(LONG* a0) override { if (Called("get_Alignment")) return E_FAIL; return real_->get_Alignment(a0); }
    HRESULT STDMETHODCALLTYPE put_Alignment(LONG a0) override { if (Called("put_Alignment")) return E_FAIL; return real_->put_Alignment(a0); }
    HRESULT STDMETHODCALLTYPE get_BackgroundColor(ULONG* a0) override { if (Called("get_BackgroundColor")) return E_FAIL; return real_->get_BackgroundColor(a0); }
    HRESULT STDMETHODCALLTYPE put_BackgroundColor(ULONG a0) override { if (Called("put_BackgroundColor")) return E_FAIL; return real_->put_BackgroundColor(a0); }
    HRESULT STDMETHODCALLTYPE Turn(LONG a0, LONG* a1) override { if (Called("Turn")) return E_FAIL; return real_->Turn(a0, a1); }
    HRESULT STDMETHODCALLTYPE get_UserComment(BSTR* a0) override { if (Called("get_UserComment")) return E_FAIL; return real_->get_UserComment(a0); }
    // Although it writes comment-like text, this call is not routed through refuse, so only
    // failing can stop it.
    HRESULT STDMETHODCALLTYPE put_UserComment(BSTR a0) override { if (Called("put_UserComment")) return E_FAIL; return real_->put_UserComment(a0); }
private:
    // Records the name before checking failing, so a failing call still appears in calls, in its
    // place in the order.
    bool Called(const char* call)
    {
        calls.emplace_back(call);
        // A set lookup by name; the char pointer converts to std::string for the search.
        return failing.count(call) != 0;
    }
    // Returns the refusal to use, or nothing to let the write through. It runs only after Called,
    // so calls already lists the write.
    std::optional<Refusal> Refused(const char* call, BSTR label, BSTR value, LONG* error)
    {
        // When refuse is not set, every comment write passes and nothing is added to refused.
        if (!refuse) return std::nullopt;
        // A null BSTR becomes an empty string. Otherwise SysStringLen gives the length, so any
        // text after an embedded null is kept.
        const auto text = [](BSTR s) { return s ? std::u16string(s, SysStringLen(s)) : std::u16string(); };
        // Called once per write, with the label first and the value second.
        std::optional<Refusal> r = refuse(text(label), text(value));
        if (!r) return std::nullopt;
        // Only refusals are logged; a write that refuse lets through adds nothing here.
        refused.push_back(std::string(call) + " " + win::WideToUtf8(text(label)));
        // Skipped when the call has no error out-parameter, as for DeleteAllTextCmt.
        if (error) *error = r->error;
        return r;
    }

    // Null until the constructor's QueryInterface fills it; the destructor releases it only when
    // it is set.
    IQelImage6* real_ = nullptr;
    // Starts at 1, counting the test's own hold on the object.
    ULONG refs_ = 1;
};

}  // namespace dlgtest
