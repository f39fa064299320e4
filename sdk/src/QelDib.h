// The bitmap component (component 2): renders the current IR image through the palette,
// the isotherms and the scale into a 24-bit bitmap, draws it with the colour scale, the
// comment icons and the scale slider, handles zoom, and makes bitmaps and bitmap files of
// the rendering for clients. It owns the palette and the isotherm list and answers
// IQelPalette and IQelIsotherm for them.
#pragma once

#include <memory>
#include <vector>

#include "GuiElement.h"
#include "QELSDK.h"
#include "QelComponent.h"
#include "QelEventMgr.h"
#include "com/dispatch_table.h"
#include "dib/DibBitmap.h"
#include "dib/DibLayout.h"
#include "dib/DibSources.h"
#include "isotherm/IsoList.h"
#include "palette/PaletteSet.h"

class CQelGUI;
class CQelDC;
class CZoomRect;
class CQelScaleSlider;

// Cursor codes of the bitmap component.
inline constexpr LONG kDibCursorIcon = 14;
// Module bitmap resources of the comment icons.
inline constexpr UINT kVoiceIconResource = 187;
inline constexpr UINT kTextIconResource = 203;

class CQelDib : public CQelComponent,
                public com::DualImpl<IQelDib4, IQelDib4NotImpl>,
                public IQelPalette,
                public IQelIsotherm,
                private IPaletteOwner,
                private IIsoListHost {
public:
    CQelDib(CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm, CQelGUI* gui);
    ~CQelDib() override;

    // ---- CQelObject -------------------------------------------------------------------
    LONG LegacyLoad(CLegacyStream& stream) override;
    void Serialize(CQelArchive& ar) override;
    void Bind() override;

    void OnHint(LONG nMsg, DWORD& nEvents, LONG wParam, LONG lParam);
    CGuiElement* GetElement() { return &m_element; }

    // ---- operations for the other parts ---------------------------------------------------
    // Re-renders both bitmaps and invalidates the view. 0, or 7 without image or scale.
    LONG Render();
    // Writes a bitmap file of the rendering (with the colour scale when bWithScale, the
    // measurements when bWithMeasurements) through a temporary file renamed over the path.
    // False for an empty path, a bitmap that cannot be made or any failed write.
    BOOL SaveBitmapFile(LPCWSTR path, BOOL bWithMeasurements, BOOL bWithScale);
    // The bitmap of GetBitmap: the caller owns the handle; null on failure.
    HBITMAP MakeBitmap(LONG lMethod, LONG lDimensions);
    // The thumbnail of GetThumbNail (nCx × nCy rounded up to multiples of 4).
    HBITMAP MakeThumbNail(LONG nCx, LONG nCy);
    CIsoList* GetIsoList() { return &m_isoList; }
    CPaletteSet* GetPaletteSet() { return &m_palette; }
    COLORREF GetBackgroundColor() const { return m_crBackground; }
    // Stores the colour and replaces the background brush; the view is not invalidated.
    void SetBackgroundColor(COLORREF cr);
    LONG GetAlignment() const { return m_nAlignment; }
    void SetAlignment(LONG n) { m_nAlignment = n; }

    // Lays the view out in the client rectangle; false (nothing to draw) when the
    // rectangle's bottom or the image size is 0.
    BOOL Layout(const RECT& rc);
    // The aspect step and the transform on the whole rectangle; for off-screen drawings.
    void LayoutOffscreen(const RECT& rc);
    const dib::LayoutResult& GetLayout() const { return m_layout; }
    const dib::ViewTransform& GetViewTransform() const { return m_transform; }
    // The colour scale is laid out and shown (the slider draws only then).
    bool IsScaleShown() const { return m_layout.scaleLaidOut && m_bShowScale; }
    const RECT& GetScaleRect() const { return m_layout.scale; }
    const RECT& GetSliderRect() const { return m_layout.slider; }
    const RECT& GetImageRect() const { return m_layout.image; }
    LONG GetImageWidth() const { return m_nImageWidth; }
    LONG GetImageHeight() const { return m_nImageHeight; }
    // The image bitmap with its pixels made.
    const CImageBitmap& GetImageBitmap()
    {
        (void)m_image.Realize();
        return m_image;
    }
    const CScaleBar& GetScaleBar() const { return m_scaleBar; }
    const RECT& GetVoiceIconRect() const { return m_rcVoiceIcon; }
    const RECT& GetTextIconRect() const { return m_rcTextIcon; }

    // The image component's seam; the component's own adapter unless replaced (tests).
    // Null puts the adapter back.
    void SetImageSource(IDibImageSource* source);
    IDibImageSource* GetImageSource() const { return m_pSource; }

    // ---- IQelDib -----------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE AddISO(SHORT nISOType, DOUBLE dblLow, DOUBLE dblHigh, SHORT bUseTemp,
                                     LONG* plError) override;
    HRESULT STDMETHODCALLTYPE get_StretchImage(SHORT* pVal) override;
    HRESULT STDMETHODCALLTYPE put_StretchImage(SHORT newVal) override;
    HRESULT STDMETHODCALLTYPE GetThumbNail(SHORT nCx, SHORT nCy, LONG_PTR* lBMHandle) override;
    HRESULT STDMETHODCALLTYPE get_ShowScale(SHORT* pVal) override;
    HRESULT STDMETHODCALLTYPE put_ShowScale(SHORT newVal) override;
    HRESULT STDMETHODCALLTYPE get_ShowLS(SHORT* pVal) override;
    HRESULT STDMETHODCALLTYPE put_ShowLS(SHORT newVal) override;
    HRESULT STDMETHODCALLTYPE AutoAdjust() override;
    // ---- IQelDib2 ----------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE GetBitmapPixelData(LONG_PTR* ppbPixels, LONG_PTR pBitmapInfo, LONG* plError) override;
    // ---- IQelDib3 ----------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE GetBestFit(LONG* plLeft, LONG* plTop, LONG* plRight, LONG* plBottom) override;
    HRESULT STDMETHODCALLTYPE SetZoom(FLOAT fZoomFactor, FLOAT fPanX, FLOAT fPanY, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetZoom(FLOAT* pfZoomFactor, FLOAT* pfPanX, FLOAT* pfPanY, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetBitmap(LONG lMethod, LONG lDimensions, LONG_PTR* lBMHandle) override;
    // ---- IQelDib4 ----------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE get_ShowCommentIcon(SHORT* pVal) override;
    HRESULT STDMETHODCALLTYPE put_ShowCommentIcon(SHORT newVal) override;

    // ---- IQelPalette (the palette's methods) ----------------------------------------------
    HRESULT STDMETHODCALLTYPE LoadFromFile(BSTR sPath, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE get_Invert(SHORT* pbInvert) override;
    HRESULT STDMETHODCALLTYPE put_Invert(SHORT newVal) override;
    HRESULT STDMETHODCALLTYPE get_HighResolution(SHORT* pbHighResolution) override;
    HRESULT STDMETHODCALLTYPE put_HighResolution(SHORT newVal) override;
    HRESULT STDMETHODCALLTYPE get_PresentationOfUf(SHORT* pbPresentation) override;
    HRESULT STDMETHODCALLTYPE put_PresentationOfUf(SHORT newVal) override;
    HRESULT STDMETHODCALLTYPE get_SourceSaturation(SHORT* pbSaturation) override;
    HRESULT STDMETHODCALLTYPE put_SourceSaturation(SHORT newVal) override;
    HRESULT STDMETHODCALLTYPE get_UsePalFromNewImg(SHORT* pbUse) override;
    HRESULT STDMETHODCALLTYPE put_UsePalFromNewImg(SHORT newVal) override;
    HRESULT STDMETHODCALLTYPE GetFileName(BSTR* psFileName, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetPalLUT(LONG_PTR plLUT, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetSpecialColorLUT(LONG_PTR plLUT, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE get_NumberOfColors(LONG* plCount) override;

    // ---- IQelIsotherm (the isotherm list's methods) ---------------------------------------
    HRESULT STDMETHODCALLTYPE Add(LONG lType, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE Delete(LONG lID, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetCount(SHORT* pnCount, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetIdFromIndex(SHORT nIndex, LONG* plID, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetInfo(LONG lID, LONG* plType, BSTR* pbstrLabel, DOUBLE* pdMin, DOUBLE* pdMax,
                                      LONG* plError) override;
    HRESULT STDMETHODCALLTYPE get_UseIsoFromNewImg(SHORT* pbUse) override;
    HRESULT STDMETHODCALLTYPE put_UseIsoFromNewImg(SHORT newVal) override;
    HRESULT STDMETHODCALLTYPE GetZOrder(LONG lID, LONG* plZOrder, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE SetZOrder(LONG lID, LONG lZOrder, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetAppearance(LONG lID, LONG* plAppearance, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE SetAppearance(LONG lID, LONG lAppearance, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetColor(LONG lID, LONG* plColor, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE SetColor(LONG lID, LONG lColor, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetContrastColor(LONG lID, LONG* plContrastColor, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE SetContrastColor(LONG lID, LONG lContrastColor, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetPalFileName(LONG lID, BSTR* psFileName, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE LoadPalette(LONG lID, BSTR sPath, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE GetTemp(LONG lID, DOUBLE* pdblLow, DOUBLE* pdblHigh, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE SetTemp(LONG lID, DOUBLE dblLow, DOUBLE dblHigh, LONG* plError) override;

private:
    // The component's GUI element: every handler goes to the component.
    class CDibElement : public CGuiElement {
    public:
        CDibElement(CQelGUI* gui, CQelDib* owner) : CGuiElement(gui, owner), m_pOwner(owner) {}
        LONG HitTest(POINT pt) override { return m_pOwner->HitTest(pt); }
        LONG OnLButtonDown(POINT pt, LONG, LONG) override { return m_pOwner->OnLButtonDown(pt); }
        LONG OnLButtonUp(POINT pt, LONG, LONG) override { return m_pOwner->OnLButtonUp(pt); }
        LONG OnLButtonDblClk(POINT, LONG, LONG) override { return 1; }
        LONG OnMouseMove(POINT pt, LONG, LONG) override { return m_pOwner->OnMouseMove(pt); }
        LONG OnRButtonDown(POINT pt, LONG, LONG) override { return m_pOwner->OnRButtonDown(pt); }
        LONG OnKeyUp(LONG nVirtKey, LONG, LONG) override { return m_pOwner->OnKeyUp(nVirtKey); }
        void Draw(CQelDC* pDC, const RECT& rc) override
        {
            if (pDC) m_pOwner->DrawView(*pDC, rc);
        }

    private:
        CQelDib* m_pOwner;
    };
    class CImageComponentSource;

    // A flag under the SDK lock; E_POINTER for a null out pointer.
    HRESULT ReadFlag(DWORD CQelDib::*flag, SHORT* pVal);
    // A bitmap the caller now owns; E_FAIL when none was made.
    static HRESULT HandOut(HBITMAP h, LONG_PTR* pHandle);

    // IPaletteOwner
    void OnPaletteLoaded(CPaletteSet& palette) override;
    void OnPaletteChanged(CPaletteSet& palette) override;
    // IIsoListHost
    CIRImage* GetIsoImage() override;
    void PostIsoChange(DWORD nEvents, LONG nId) override;

    // The GUI element's operations.
    void DrawView(CQelDC& dc, const RECT& rc);
    LONG HitTest(POINT pt);
    LONG OnLButtonDown(POINT pt);
    LONG OnLButtonUp(POINT pt);
    LONG OnMouseMove(POINT pt);
    LONG OnRButtonDown(POINT pt);
    LONG OnKeyUp(LONG nVirtKey);

    // The zoomed drawing and its overview inset.
    void RenderToDC(CQelDC& dc, BOOL bFlag);
    void DrawZoomOverview(CQelDC& memDC, CQelDC& target, LONG w, LONG h);
    // Draws the image bitmap unstretched at the origin of a memory context mapped for W × H,
    // then the measurements laid out off-screen on rc.
    void DrawOffscreen(CQelDC& memDC, const RECT& rcLayout, bool bMeasurements);
    void DrawMeasurements(CQelDC& dc);
    // The measurements laid out on rc alone; the view's transform is given back after.
    void DrawMeasurementsOffscreen(CQelDC& dc, const RECT& rc);
    // Stretches the zoom view (image pixels as device pixels of a bitmap × mapping context)
    // over the target rectangle of the same context.
    void CopyZoomView(CQelDC& mem, SIZE bitmap, SIZE mapping, const RECT& view, const RECT& target);
    void DrawCommentIcons(CQelDC& dc);
    // Builds the colour table and isotherm maps of a rendering and prepares the scale's table.
    LONG BuildColours(IDibScale& scale, DibColours& colours);
    LONG RenderBitmaps(CIRImage& image, IDibScale& scale);
    void Invalidate();
    void PostHint(LONG nMsg, DWORD nEvents, LONG wParam, LONG lParam);
    CZoomRect* Zoom() const;
    CQelScaleSlider* Slider() const;
    CGuiElement* AnalysisElement() const;
    // Copies special colours 5 and 6 and the colour count of the palette into the list.
    void PassPaletteToIsoList();
    // The legacy item of that id; bInList: read as part of a list of items.
    LONG LegacyItem(CLegacyStream& stream, WORD id, bool bInList);
    dib::LayoutInput MakeLayoutInput(const RECT& rc) const;
    void ResetZoom();

    CHintReceiverOf<CQelDib> m_receiver;
    CDibElement m_element;
    CQelGUI* m_pGui;
    // settings
    DWORD m_bOverview = 1;
    CPaletteSet m_palette;
    CIsoList m_isoList;
    CImageBitmap m_image;
    CScaleBar m_scaleBar;
    RECT m_rcVoiceIcon{0, 0, 0, 0};
    RECT m_rcTextIcon{0, 0, 0, 0};
    HBRUSH m_hBackground = nullptr;
    COLORREF m_crBackground = 0xFFFFFF;
    CQelObject* m_pImageComponent = nullptr;
    // layout
    RECT m_rcLastLayout{0, 0, 0, 0};
    dib::LayoutResult m_layout;
    dib::ViewTransform m_transform;
    LONG m_nImageWidth = 320;
    LONG m_nImageHeight = 240;
    // flags
    DWORD m_bImageVisible = 1;
    DWORD m_bShowScale = 1;
    DWORD m_bKeepAspect = 1;
    DWORD m_bHasVoice = 0;
    DWORD m_bHasText = 0;
    DWORD m_bShowCommentIcon = 1;
    LONG m_nAlignment = 0;
    // the image component's seam
    std::unique_ptr<IDibImageSource> m_pOwnSource;
    IDibImageSource* m_pSource = nullptr;
};
