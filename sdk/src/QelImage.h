// The image component (component 3): the image file that is open (or the built-in logo
// when none is), the scale, the object parameters and the text comments of the SDK object,
// and IQelImage to IQelImage6, through which clients open, step through and save image
// files and read or set what the image shows. Every change ends in an image hint (100)
// that carries the pending change bits of the image, the scale and, where a change touched
// them, the comments.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "QELSDK.h"
#include "QelComponent.h"
#include "QelEventMgr.h"
#include "com/dispatch_table.h"

class CIRImage;
class CImgFile;
class CLogoFile;
class CLogoImage;
class CQelObjParams;
class CQelScale;
class CTextCmtList;

// What SaveImgFile writes.
enum QelSaveType : SHORT {
    SAVE_RADIOMETRIC = 1,        // the image file in its own format
    SAVE_BITMAP = 2,             // a bitmap file of the rendered image
    SAVE_BITMAP_ALT = 3,         // the same
    SAVE_BITMAP_WITH_SCALE = 4,  // a bitmap file of the image with its colour scale
};

// Whose pending change bits an image hint carries.
enum QelHintSource : DWORD {
    HINT_FROM_IMAGE = 0x1,
    HINT_FROM_SCALE = 0x2,
    HINT_FROM_COMMENTS = 0x4,
};

class CQelDib;

class CQelImage : public CQelComponent, public com::DualImpl<IQelImage6> {
public:
    CQelImage(CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm);
    ~CQelImage() override;

    // ---- CQelObject ------------------------------------------------------------------------
    // The older raw stream: one item of the component (its settings, text block, object
    // parameters, scale or comments). 0, 36 for a damaged item, or id - 2035 for an item
    // of another id.
    LONG LegacyLoad(CLegacyStream& stream) override;
    // Markers and objects of the parameters, the scale and the comments, the settings
    // record, the objects of the file shown, and the closing record of tag 101.
    void Serialize(CQelArchive& ar) override;

    // Hint 105 (after a load): the pending bits of the image, the scale and the comments
    // join the delivered bits. Other hints are not for this component.
    void OnHint(LONG nMsg, DWORD& nEvents, LONG wParam, LONG lParam);

    // ---- what the other components read ------------------------------------------------------
    // The image shown: the current file's, or the logo image when no file is open.
    CIRImage* GetImage() const;
    // The file shown: the current file, or the logo file.
    CImgFile* GetFile() const;
    // The open file and its image; null while the logo is shown.
    CImgFile* GetCurrentFile() const { return m_pFile.get(); }
    CIRImage* GetCurrentImage() const;
    CLogoFile* GetLogoFile() const { return m_pLogoFile.get(); }
    CLogoImage* GetLogoImage() const;
    CQelScale* GetQelScale() const { return m_pScale.get(); }
    CQelObjParams& GetObjParams() const { return *m_pObjParams; }
    CTextCmtList& GetTextCmtList() const { return *m_pTextCmts; }
    // The preferred output code (output type and temperature unit) and the distance unit.
    LONG GetPrefOutputCode() const { return m_nPrefOutputCode; }
    LONG GetDistUnit() const { return m_nDistUnit; }
    BOOL GetUseObjParOfNewImg() const { return m_bUseObjParOfNewImg; }
    BOOL GetUseAnalysisOfNewImg() const { return m_bUseAnalysisOfNewImg; }
    CHintReceiver* GetReceiver() { return &m_receiver; }

    // Gives an image the component's scale, object parameters and units.
    void AttachSettings(CIRImage& image);
    // Collects and clears the pending bits of the sources (QelHintSource: the image shown,
    // the scale, the comments) and posts them as an image hint.
    void PostImageHint(DWORD nSources, LONG wParam = 0, LONG lParam = 0);

    // ---- IDispatch ------------------------------------------------------------------------------
    // Buffers exchanged as raw addresses (the colour strip, the settings records) and the
    // value array of CvtToNewScaleIRVal are reached through the vtable only.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                     DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                     UINT* puArgErr) override;

    // ---- IQelImage ----------------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE OpenImgFile(BSTR sPath, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE MoveFirst(LONG* plError) override;
    HRESULT STDMETHODCALLTYPE MoveNext(LONG* plError) override;
    HRESULT STDMETHODCALLTYPE MovePrev(LONG* plError) override;
    HRESULT STDMETHODCALLTYPE MoveLast(LONG* plError) override;
    HRESULT STDMETHODCALLTYPE MoveTo(LONG lImage, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE get_PrefOutputType(SHORT* pOutputType) override;
    HRESULT STDMETHODCALLTYPE put_PrefOutputType(SHORT newVal) override;
    HRESULT STDMETHODCALLTYPE SetScale(FLOAT fMin, FLOAT fMax, SHORT nScaleType, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetScale(FLOAT* pfMin, FLOAT* pfMax, SHORT* pnScaleType, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetTextCmtByName(BSTR sLabel, BSTR* sValue, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetTextCmt(LONG lIndex, BSTR* sLabel, BSTR* sValue, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE SaveImgFile(BSTR sPath, SHORT nFileType, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE get_DistUnit(SHORT* pnUnit) override;
    HRESULT STDMETHODCALLTYPE put_DistUnit(SHORT newVal) override;
    HRESULT STDMETHODCALLTYPE GetImageInfoAsString(SHORT nInfo, BSTR* pstrVal, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetImageInfoAsDouble(SHORT nInfo, DOUBLE* pDblVal, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetImageBarCode(SHORT nInfo, BSTR* pstrVal, LONG* lError) override;
    HRESULT STDMETHODCALLTYPE get_Emissivity(DOUBLE* pVal) override;
    HRESULT STDMETHODCALLTYPE put_Emissivity(DOUBLE newVal) override;
    HRESULT STDMETHODCALLTYPE get_ObjectDistance(DOUBLE* pVal) override;
    HRESULT STDMETHODCALLTYPE put_ObjectDistance(DOUBLE newVal) override;
    HRESULT STDMETHODCALLTYPE get_AmbTemp(DOUBLE* pVal) override;
    HRESULT STDMETHODCALLTYPE put_AmbTemp(DOUBLE newVal) override;
    HRESULT STDMETHODCALLTYPE get_AtmTemp(DOUBLE* pVal) override;
    HRESULT STDMETHODCALLTYPE put_AtmTemp(DOUBLE newVal) override;
    HRESULT STDMETHODCALLTYPE get_ComputedTransmission(DOUBLE* pVal) override;
    HRESULT STDMETHODCALLTYPE get_RelHum(DOUBLE* pVal) override;
    HRESULT STDMETHODCALLTYPE put_RelHum(DOUBLE newVal) override;
    HRESULT STDMETHODCALLTYPE get_RefTemp(DOUBLE* pVal) override;
    HRESULT STDMETHODCALLTYPE put_RefTemp(DOUBLE newVal) override;
    HRESULT STDMETHODCALLTYPE get_ExtOptTemp(DOUBLE* pVal) override;
    HRESULT STDMETHODCALLTYPE put_ExtOptTemp(DOUBLE newVal) override;
    HRESULT STDMETHODCALLTYPE get_ExtOptTrans(DOUBLE* pVal) override;
    HRESULT STDMETHODCALLTYPE put_ExtOptTrans(DOUBLE newVal) override;
    HRESULT STDMETHODCALLTYPE get_EstimatedAtmTransmission(DOUBLE* pVal) override;
    HRESULT STDMETHODCALLTYPE put_EstimatedAtmTransmission(DOUBLE newVal) override;
    HRESULT STDMETHODCALLTYPE get_ColorDistr(SHORT* pVal) override;
    HRESULT STDMETHODCALLTYPE put_ColorDistr(SHORT newVal) override;
    HRESULT STDMETHODCALLTYPE HasSound(SHORT* pbSound, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetImageType(BSTR sPath, LONG* pImageType, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetImageInfoAsLong(SHORT nInfo, LONG* plVal, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetImageInfoAsOutput(SHORT nInfo, DOUBLE* pVal, SHORT* pState, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE get_OutputUnitStr(BSTR* str) override;
    HRESULT STDMETHODCALLTYPE get_TempUnit(SHORT* pnTempUnit) override;
    HRESULT STDMETHODCALLTYPE put_TempUnit(SHORT newVal) override;
    HRESULT STDMETHODCALLTYPE get_TempUnitStr(BSTR* str) override;
    HRESULT STDMETHODCALLTYPE get_DistUnitStr(BSTR* str) override;
    HRESULT STDMETHODCALLTYPE get_PrefScaleType(SHORT* pnScaleType) override;
    HRESULT STDMETHODCALLTYPE put_PrefScaleType(SHORT newVal) override;
    HRESULT STDMETHODCALLTYPE get_ScaleSliderSpanLock(SHORT* pbSpanLock) override;
    HRESULT STDMETHODCALLTYPE put_ScaleSliderSpanLock(SHORT newVal) override;
    HRESULT STDMETHODCALLTYPE get_UseObjParOfNewImg(SHORT* pbUse) override;
    HRESULT STDMETHODCALLTYPE put_UseObjParOfNewImg(SHORT newVal) override;
    HRESULT STDMETHODCALLTYPE get_UseAnalysisOfNewImg(SHORT* pbUse) override;
    HRESULT STDMETHODCALLTYPE put_UseAnalysisOfNewImg(SHORT newVal) override;
    HRESULT STDMETHODCALLTYPE SetTextCmtByName(BSTR sLabel, BSTR sValue, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE AddTextCmt(BSTR sLabel, BSTR sValue, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetNumberOfTextCmts(LONG* plNum) override;
    // pdblArrIRVal holds lArrItems values (none when lArrItems is 0).
    HRESULT STDMETHODCALLTYPE CvtToNewScaleIRVal(SHORT oldOutput, DOUBLE* pdblScaleMin, DOUBLE* pdblScaleMax,
                                                 DOUBLE* pdblArrIRVal, LONG lArrItems, SHORT bSetToLSifFailure,
                                                 LONG* plError) override;
    HRESULT STDMETHODCALLTYPE DeleteTextCmt(BSTR sLabel, BSTR sValue, LONG* plError) override;
    // pIsoData: the request (8 header words, then 40 bytes per isotherm); pPalette: the
    // colour table, 3 bytes per colour for at least palette colours + 8 entries plus one
    // per isotherm colour used; *pDibPixels: rows × (columns × 3 + row fill) bytes.
    HRESULT STDMETHODCALLTYPE GetColorBar(LONG_PTR pIsoData, LONG_PTR pPalette, LONG_PTR* pDibPixels,
                                          LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetObjectParamSettings(LONG_PTR* ppObjectParamSettings, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE SetObjectParamSettings(LONG_PTR pObjectParamSettings, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE get_UseColorsOfNewImg(SHORT* pbUse) override;
    HRESULT STDMETHODCALLTYPE put_UseColorsOfNewImg(SHORT newVal) override;
    HRESULT STDMETHODCALLTYPE GetDefExtension(BSTR* pstrVal, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE get_CurOutputTypeAndTUnit(SHORT* pVal) override;

    // ---- IQelImage2 ---------------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE GetRefValue(DOUBLE* pRefVal, SHORT* pState, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE SetRefValue(DOUBLE dRefVal, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE SetTextCmtByNameEx(BSTR sLabel, BSTR sValue, SHORT bSendEvent, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE DeleteAllTextCmt(SHORT bSendEvent) override;
    HRESULT STDMETHODCALLTYPE AddTextCmtEx(BSTR sLabel, BSTR sValue, SHORT bSendEvent, LONG* plError) override;

    // ---- IQelImage3 ---------------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE GetMinMaxEmissivity(DOUBLE* pdMin, DOUBLE* pdMax, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetMinMaxAmbientTemp(DOUBLE* pdMin, DOUBLE* pdMax, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetMinMaxDistance(DOUBLE* pdMin, DOUBLE* pdMax, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetMinMaxTransmission(DOUBLE* pdMin, DOUBLE* pdMax, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetMinMaxExtOptTemp(DOUBLE* pdMin, DOUBLE* pdMax, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetMinMaxExtOptTrans(DOUBLE* pdMin, DOUBLE* pdMax, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetMinMaxRelHum(DOUBLE* pdMin, DOUBLE* pdMax, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetMinMaxAtmTemp(DOUBLE* pdMin, DOUBLE* pdMax, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetMinMaxRefTemp(DOUBLE* pdMin, DOUBLE* pdMax, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE get_UseExtOpt(SHORT* pbUse) override;
    HRESULT STDMETHODCALLTYPE get_UseEstTransmission(SHORT* pbUse) override;
    HRESULT STDMETHODCALLTYPE put_UseEstTransmission(SHORT newVal) override;
    HRESULT STDMETHODCALLTYPE SetPrefScale(FLOAT fMin, FLOAT fMax, SHORT nPrefScaleType, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetPrefScale(FLOAT* pfMin, FLOAT* pfMax, SHORT* pnPrefScaleType, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE IsSeqFile(SHORT* pbIsSeqFile) override;
    HRESULT STDMETHODCALLTYPE MoveNumImages(LONG lNumImages, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetNumberOfImages(LONG* plNumImages) override;
    HRESULT STDMETHODCALLTYPE GetCurImgSeqPos(LONG* plImage) override;
    HRESULT STDMETHODCALLTYPE get_SeqFreq(FLOAT* pfFreq) override;
    HRESULT STDMETHODCALLTYPE put_DisableItems(LONG newVal) override;

    // ---- IQelImage4 ---------------------------------------------------------------------------
    // An empty result (a null BSTR) when no file is open or the text is empty.
    HRESULT STDMETHODCALLTYPE get_ImageDescription(BSTR* pstrDesc) override;
    HRESULT STDMETHODCALLTYPE put_ImageDescription(BSTR newVal) override;

    // ---- IQelImage5 ---------------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE get_Rotate(LONG* plRotate) override;
    HRESULT STDMETHODCALLTYPE put_Rotate(LONG newVal) override;
    HRESULT STDMETHODCALLTYPE get_Alignment(LONG* plAlignment) override;
    HRESULT STDMETHODCALLTYPE put_Alignment(LONG newVal) override;
    HRESULT STDMETHODCALLTYPE get_BackgroundColor(ULONG* plColor) override;
    HRESULT STDMETHODCALLTYPE put_BackgroundColor(ULONG newVal) override;

    // ---- IQelImage6 ---------------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE Turn(LONG lTurn, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE get_UserComment(BSTR* pstrComment) override;
    HRESULT STDMETHODCALLTYPE put_UserComment(BSTR newVal) override;

private:
    enum class NavMove { First, Last, Next, Prev, To, By };

    // Opens a path into a new file object; the file shown is replaced only when the new
    // one opened. 0 or the detection or open error.
    LONG OpenImageFile(const std::u16string& path);
    // One move in the file shown; a move that closed the file brings the logo back.
    LONG Navigate(NavMove move, LONG nArg);
    // The file shown goes; the logo takes its place with the component's settings.
    void UseLogo();
    LONG SaveImageFile(const std::u16string& path);
    void ApplySettings(CIRImage& image, CQelObjParams& params, CQelScale* scale);
    DWORD TakeEvents(DWORD nSources);
    // The image takes the shared parameters again (and recomputes its values).
    void TakeObjParams(CIRImage& image);
    // After a setter of the parameters: on 0 the image takes them and image and scale are
    // posted; a refusal posts nothing. Either way their pending bits are cleared.
    void ObjParamChanged(LONG nResult);
    LONG ImageOutputCode() const;
    CQelDib* FindDib() const;
    template <class Get>
    HRESULT GetParam(DOUBLE* pVal, Get&& get);
    template <class Set>
    HRESULT PutParam(Set&& set);
    template <class Get>
    HRESULT GetLimits(DOUBLE* pdMin, DOUBLE* pdMax, LONG* plError, bool bNeedsImage, Get&& get);

    void StoreObject(CQelArchive& ar);
    void LoadObject(CQelArchive& ar);
    // Stored settings, each taken only when it is a value its property accepts.
    void TakeStoredSettings(DWORD nPrefCode, DWORD nDistUnit, SHORT nUseObjPar, DWORD nUseAnalysis);
    // The file shown is replaced by a new one of the type (the logo for type 0 or a type
    // without a format). Returns the file that reads the stored objects, or null when
    // they are to be passed over.
    CImgFile* RecreateFile(LONG nType);
    // Decodes the image shown again from the data just loaded, keeping the loaded scale.
    void ReloadShownImage(const std::function<LONG(CImgFile&)>& reload);
    LONG LoadLegacySettings(std::span<const BYTE> block);
    LONG LoadLegacyComments(CLegacyStream& stream);

    CHintReceiverOf<CQelImage> m_receiver;
    std::unique_ptr<CImgFile> m_pFile;
    std::unique_ptr<CLogoFile> m_pLogoFile;
    LONG m_nPrefOutputCode = 1;
    LONG m_nDistUnit = 1;
    std::unique_ptr<CQelScale> m_pScale;
    BOOL m_bUseObjParOfNewImg = TRUE;
    BOOL m_bUseAnalysisOfNewImg = TRUE;
    std::unique_ptr<CQelObjParams> m_pObjParams;
    std::unique_ptr<CTextCmtList> m_pTextCmts;
    DWORD m_nCarriedState = 1;
};
