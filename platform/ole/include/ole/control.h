// The control side of control hosting: the base of a full control, the counterpart of
// COleSite. It implements the standard control interfaces once; a control derives it,
// adds its own (dual) interfaces and connection points, and lists every interface it
// answers in its QueryInterface table, in its own order:
//
//     class CSample : public com::DualImpl<ISample>, public ole::CComControl,
//                     public com::ConnectionPointContainer {
//     public:
//         static constexpr com::InterfaceEntry interfaces[] = {
//             com::Entry<CSample, ISample>(),
//             com::Entry<CSample, ISample, IDispatch>(),
//             com::Entry<CSample, IViewObjectEx>(),
//             com::Entry<CSample, IViewObjectEx, IViewObject2>(),
//             com::Entry<CSample, IViewObjectEx, IViewObject>(),
//             com::Entry<CSample, IOleInPlaceObjectWindowless>(),
//             com::Entry<CSample, IOleInPlaceObjectWindowless, IOleInPlaceObject>(),
//             com::Entry<CSample, IOleInPlaceObjectWindowless, IOleWindow>(),
//             com::Entry<CSample, IOleInPlaceActiveObject>(),
//             com::Entry<CSample, IOleControl>(),
//             com::Entry<CSample, IOleObject>(),
//             com::Entry<CSample, IPersistStreamInit>(),
//             com::Entry<CSample, IPersistStreamInit, IPersist>(),
//             ...ISpecifyPropertyPages, IQuickActivate, IPersistStorage, IDataObject,
//             IProvideClassInfo2 (and IProvideClassInfo)
//         };
//         const com::ServerClass& ClassRow() const override;   // its server's class table row
//         HRESULT IPersistStreamInit_Load(IStream*) override;    // its stream layout
//         HRESULT IPersistStreamInit_Save(IStream*, BOOL) override;
//         HRESULT OnDraw(ole::DrawInfo&) override;              // or OnDrawAdvanced
//         bool ProcessWindowMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&) override;
//     };
//
// What the base does:
// - Extent. m_sizeExtent (HIMETRIC, content aspect) is what IOleObject::GetExtent and
//   SetExtent, IViewObject2::GetExtent and IQuickActivate read and write; a control sets its
//   own default in its constructor, with m_rcPos. With m_bRecomposeOnResize a changed extent
//   notifies the data sinks and the view (FireViewChange).
// - Activation. DoVerb (primary, show, in-place or UI activate) asks the client site for its
//   in-place site, CanInPlaceActivate, OnInPlaceActivate, GetWindow (the parent) and
//   GetWindowContext (the position), then creates the control's window there inside the
//   call (CreateControlWindow: WM_CREATE runs before DoVerb returns). InPlaceDeactivate
//   (also from Close) UI-deactivates, destroys the window and tells the site; activating
//   again makes a new window. SetObjectRects moves the window at once, so that a control
//   reads its new client size as soon as the call returns.
// - UI activation: on DoVerb(OLEIVERB_UIACTIVATE), and whenever the window takes the focus:
//   OnUIActivate to the site and SetActiveObject to its frame and document window.
// - Drawing. IViewObject::Draw and WM_PAINT build a DrawInfo and call OnDrawAdvanced; its
//   default gives OnDraw the bounds in device units with the zoom of GetZoomInfo. GetData
//   renders CF_METAFILEPICT through OnDraw at 1:1 (see GetData).
// - Advise. IViewObject::SetAdvise keeps one view sink; IDataObject::DAdvise connections
//   live in a data-advise holder. FireViewChange invalidates the window while the control is
//   in place, and otherwise tells the view sink; SendOnDataChange renders for each data
//   connection.
// - Persistence. IPersistStreamInit and IPersistStorage (one stream "Contents") both run
//   the control's IPersistStreamInit_Load/_Save/_InitNew. The requires-save flag
//   (SetDirty/GetDirty) is what IsDirty answers; a successful save that clears dirty clears
//   it; loading leaves it as it was (a control that wants it set after a load sets it).
// - GetMiscStatus answers the status bits of the control's row in its server's class table
//   for the content aspect (0 for other aspects), not what the registry holds.
// - The rest answers as a plain control: no property pages, no quick activation (the
//   container falls back to the hosting sequence), no type information (GetClassInfo
//   E_NOTIMPL), GetGUID gives SourceInterface(), no OLE advise sinks, no verbs to list.
//
// The control's window belongs to one window class of the base; its messages go to
// ProcessWindowMessage first, then to the base (painting, focus), then to DefWindowProcW.
// m_hWnd is set from the first message of the window (before WM_CREATE) until its last
// (WM_NCDESTROY). A control that still has its window when it is released loses it in
// FinalRelease, whole; a control with a FinalRelease of its own calls the base's.
#pragma once

#include "com/ocidl.h"
#include "com/ptr.h"
#include "com/server.h"
#include "ole/oleidl.h"

namespace ole {

// What one drawing of the control is given: the DC, its target device (the device the
// drawing is meant for: an information context, or the DC itself), the bounds and the zoom.
struct DrawInfo {
    DWORD dwDrawAspect = DVASPECT_CONTENT;
    LONG lindex = -1;
    DVTARGETDEVICE* ptd = nullptr;
    HDC hicTargetDev = nullptr;
    HDC hdcDraw = nullptr;
    LPCRECTL prcBounds = nullptr;   // where to draw, in the DC's current logical units
    LPCRECTL prcWBounds = nullptr;  // a metafile's window, when drawing into one
    BOOL bOptimize = FALSE;         // the DC's state need not be restored
    BOOL bZoomed = FALSE;
    BOOL bRectInHimetric = FALSE;
    SIZEL ZoomNum{1, 1};
    SIZEL ZoomDen{1, 1};
};

// The device a drawing is meant for when the caller gives none: the draw DC itself when it
// is a device (a window or bitmap DC, a printer), else (a metafile, or no DC) the display.
// Target-device descriptions are never given here; a ptd is taken as the display too.
// The result is the DC itself or a new DC the caller deletes (DeleteDC) when it differs.
HDC CreateTargetDC(HDC hdc, const DVTARGETDEVICE* ptd);

// Hands a closed metafile out as a TYMED_MFPICT medium: a movable, shareable METAFILEPICT
// block {MM_ANISOTROPIC, the HIMETRIC extent, the metafile} without a release object. The
// medium owns the metafile from then on; when the block cannot be made or locked the
// metafile is deleted (STG_E_MEDIUMFULL, E_UNEXPECTED).
HRESULT MetafilePictMedium(HMETAFILE picture, SIZEL himetric, STGMEDIUM* pmedium);

class CComControl : public IOleObject,
                    public IOleInPlaceObjectWindowless,
                    public IOleInPlaceActiveObject,
                    public IOleControl,
                    public IViewObjectEx,
                    public IDataObject,
                    public IPersistStreamInit,
                    public IPersistStorage,
                    public ISpecifyPropertyPages,
                    public IQuickActivate,
                    public IProvideClassInfo2 {
public:
    CComControl(const CComControl&) = delete;
    CComControl& operator=(const CComControl&) = delete;

    void FinalRelease();

    // ---- the base's services to its control -------------------------------------------

    // The window is redrawn while the control is in place (invalidated, erase requested);
    // otherwise the container's view sink hears that the content view changed.
    HRESULT FireViewChange();
    HRESULT SendOnViewChange(DWORD dwAspect, LONG lindex = -1);
    // Every data connection is given the data again (a new rendering each).
    HRESULT SendOnDataChange(DWORD advf = 0);
    void SetDirty(BOOL bDirty) { m_bRequiresSave = bDirty ? TRUE : FALSE; }
    BOOL GetDirty() const { return m_bRequiresSave; }
    // The zoom of a drawing (see the .cpp): ZoomNum the bounds' size, ZoomDen the extent in
    // pixels (or HIMETRIC with m_bDrawGetDataInHimetric; the natural extent with
    // m_bDrawFromNatural); all four 1 when any is 0; zoomed when they differ.
    void GetZoomInfo(DrawInfo& di) const;
    // In place (UI) activation and deactivation, as DoVerb and InPlaceDeactivate use them.
    HRESULT InPlaceActivate(LONG iVerb, const RECT* prcPosRect = nullptr);

    // ---- IOleObject -----------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* pClientSite) override;
    HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** ppClientSite) override;
    HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR szContainerApp, LPCOLESTR szContainerObj) override;
    HRESULT STDMETHODCALLTYPE Close(DWORD dwSaveOption) override;
    HRESULT STDMETHODCALLTYPE SetMoniker(DWORD dwWhichMoniker, IMoniker* pmk) override;
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) override;
    HRESULT STDMETHODCALLTYPE InitFromData(IDataObject* pDataObject, BOOL fCreation, DWORD dwReserved) override;
    HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD dwReserved, IDataObject** ppDataObject) override;
    HRESULT STDMETHODCALLTYPE DoVerb(LONG iVerb, LPMSG lpmsg, IOleClientSite* pActiveSite, LONG lindex,
                                     HWND hwndParent, LPCRECT lprcPosRect) override;
    HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB** ppEnumOleVerb) override;
    HRESULT STDMETHODCALLTYPE Update() override;
    HRESULT STDMETHODCALLTYPE IsUpToDate() override;
    HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* pClsid) override;
    HRESULT STDMETHODCALLTYPE GetUserType(DWORD dwFormOfType, LPOLESTR* pszUserType) override;
    HRESULT STDMETHODCALLTYPE SetExtent(DWORD dwDrawAspect, SIZEL* psizel) override;
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD dwDrawAspect, SIZEL* psizel) override;
    HRESULT STDMETHODCALLTYPE Advise(IAdviseSink* pAdvSink, DWORD* pdwConnection) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwConnection) override;
    HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** ppenumAdvise) override;
    HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD dwAspect, DWORD* pdwStatus) override;
    HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE* pLogpal) override;

    // ---- IOleWindow, IOleInPlaceObject(Windowless), IOleInPlaceActiveObject ------------
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* phwnd) override;
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL fEnterMode) override;
    HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override;
    HRESULT STDMETHODCALLTYPE UIDeactivate() override;
    HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT lprcPosRect, LPCRECT lprcClipRect) override;
    HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override;
    HRESULT STDMETHODCALLTYPE OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plResult) override;
    HRESULT STDMETHODCALLTYPE GetDropTarget(IDropTarget** ppDropTarget) override;
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG lpmsg) override;
    HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL fActivate) override;
    HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL fActivate) override;
    HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT prcBorder, IOleInPlaceUIWindow* pUIWindow,
                                           BOOL fFrameWindow) override;
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL fEnable) override;

    // ---- IOleControl ----------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE GetControlInfo(CONTROLINFO* pCI) override;
    HRESULT STDMETHODCALLTYPE OnMnemonic(MSG* pMsg) override;
    HRESULT STDMETHODCALLTYPE OnAmbientPropertyChange(DISPID dispID) override;
    HRESULT STDMETHODCALLTYPE FreezeEvents(BOOL bFreeze) override;

    // ---- IViewObject, IViewObject2, IViewObjectEx ----------------------------------------
    HRESULT STDMETHODCALLTYPE Draw(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd,
                                   HDC hdcTargetDev, HDC hdcDraw, LPCRECTL lprcBounds, LPCRECTL lprcWBounds,
                                   BOOL (*pfnContinue)(ULONG_PTR dwContinue), ULONG_PTR dwContinue) override;
    HRESULT STDMETHODCALLTYPE GetColorSet(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd,
                                          HDC hicTargetDev, LOGPALETTE** ppColorSet) override;
    HRESULT STDMETHODCALLTYPE Freeze(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DWORD* pdwFreeze) override;
    HRESULT STDMETHODCALLTYPE Unfreeze(DWORD dwFreeze) override;
    HRESULT STDMETHODCALLTYPE SetAdvise(DWORD aspects, DWORD advf, IAdviseSink* pAdvSink) override;
    HRESULT STDMETHODCALLTYPE GetAdvise(DWORD* pAspects, DWORD* pAdvf, IAdviseSink** ppAdvSink) override;
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD dwDrawAspect, LONG lindex, DVTARGETDEVICE* ptd,
                                        LPSIZEL lpsizel) override;
    HRESULT STDMETHODCALLTYPE GetRect(DWORD dwAspect, LPRECTL pRect) override;
    HRESULT STDMETHODCALLTYPE GetViewStatus(DWORD* pdwStatus) override;
    HRESULT STDMETHODCALLTYPE QueryHitPoint(DWORD dwAspect, LPCRECT pRectBounds, POINT ptlLoc, LONG lCloseHint,
                                            DWORD* pHitResult) override;
    HRESULT STDMETHODCALLTYPE QueryHitRect(DWORD dwAspect, LPCRECT pRectBounds, LPCRECT pRectLoc, LONG lCloseHint,
                                           DWORD* pHitResult) override;
    HRESULT STDMETHODCALLTYPE GetNaturalExtent(DWORD dwAspect, LONG lindex, DVTARGETDEVICE* ptd, HDC hicTargetDev,
                                               DVEXTENTINFO* pExtentInfo, LPSIZEL pSizel) override;

    // ---- IDataObject ----------------------------------------------------------------------
    // CF_METAFILEPICT as TYMED_MFPICT: a null argument gives E_POINTER and the medium is
    // cleared first; a request without TYMED_MFPICT gives DV_E_FORMATETC. A memory metafile
    // (E_FAIL when it cannot be made) in MM_ANISOTROPIC with the window origin at 0 and the
    // window extent the extent in pixels (HIMETRIC with m_bDrawGetDataInHimetric) is drawn by
    // OnDraw with those bounds, 1:1, the display as its target device; closing it failing
    // gives E_UNEXPECTED; the METAFILEPICT block {MM_ANISOTROPIC, HIMETRIC extent, metafile}
    // failing gives STG_E_MEDIUMFULL. The medium has no release object.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) override;
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* pformatetc, STGMEDIUM* pmedium) override;
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* pformatetc) override;
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* pformatectIn, FORMATETC* pformatetcOut) override;
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) override;
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) override;
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink,
                                      DWORD* pdwConnection) override;
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD dwConnection) override;
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** ppenumAdvise) override;

    // ---- IPersist, IPersistStreamInit, IPersistStorage ---------------------------------
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClassID) override;
    HRESULT STDMETHODCALLTYPE IsDirty() override;
    HRESULT STDMETHODCALLTYPE Load(IStream* pStm) override;
    HRESULT STDMETHODCALLTYPE Save(IStream* pStm, BOOL fClearDirty) override;
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* pCbSize) override;
    HRESULT STDMETHODCALLTYPE InitNew() override;
    HRESULT STDMETHODCALLTYPE InitNew(IStorage* pStg) override;
    HRESULT STDMETHODCALLTYPE Load(IStorage* pStg) override;
    HRESULT STDMETHODCALLTYPE Save(IStorage* pStgSave, BOOL fSameAsLoad) override;
    HRESULT STDMETHODCALLTYPE SaveCompleted(IStorage* pStgNew) override;
    HRESULT STDMETHODCALLTYPE HandsOffStorage() override;

    // ---- ISpecifyPropertyPages, IQuickActivate, IProvideClassInfo2 ----------------------
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) override;
    HRESULT STDMETHODCALLTYPE QuickActivate(QACONTAINER* pQaContainer, QACONTROL* pQaControl) override;
    HRESULT STDMETHODCALLTYPE SetContentExtent(LPSIZEL pSizel) override;
    HRESULT STDMETHODCALLTYPE GetContentExtent(LPSIZEL pSizel) override;
    HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** ppTI) override;
    HRESULT STDMETHODCALLTYPE GetGUID(DWORD dwGuidKind, GUID* pGUID) override;

protected:
    CComControl();
    virtual ~CComControl();

    // ---- what the control supplies ------------------------------------------------------

    // The control's row in its server's class table: its class id and, for a control, the
    // status bits GetMiscStatus answers.
    virtual const com::ServerClass& ClassRow() const = 0;
    // The control's default outgoing dispatch interface (IProvideClassInfo2); null: none.
    virtual const IID* SourceInterface() const { return nullptr; }
    // The control's state in a stream, at the stream's position: what IPersistStreamInit
    // and the storage's "Contents" stream both read and write.
    virtual HRESULT IPersistStreamInit_Load(IStream* pStm) = 0;
    virtual HRESULT IPersistStreamInit_Save(IStream* pStm, BOOL fClearDirty) = 0;
    // A new control (either InitNew).
    virtual HRESULT IPersistStreamInit_InitNew() { return S_OK; }
    // The control's window, a child of hWndParent at rcPos; null when it cannot be made.
    virtual HWND CreateControlWindow(HWND hWndParent, RECT& rcPos);
    // A message of the control's window, before the base's own handling; true when the
    // message was handled (with its result in lResult).
    virtual bool ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);
    // One drawing, from IViewObject::Draw and WM_PAINT. The default: the target device made
    // when none is given, the bounds brought to device units (a metafile keeps its logical
    // units) in MM_TEXT, the zoom of GetZoomInfo, OnDraw; the DC's state restored.
    virtual HRESULT OnDrawAdvanced(DrawInfo& di);
    virtual HRESULT OnDraw(DrawInfo& di);

    // ---- the state of a control (named as the controls' framework names it) --------------
    HWND m_hWnd = nullptr;
    SIZEL m_sizeExtent{0, 0};   // HIMETRIC
    SIZEL m_sizeNatural{0, 0};  // HIMETRIC
    RECT m_rcPos{0, 0, 0, 0};   // in the container's window, pixels
    BOOL m_bInPlaceActive = FALSE;
    BOOL m_bUIActive = FALSE;
    BOOL m_bRequiresSave = FALSE;
    BOOL m_bRecomposeOnResize = FALSE;       // a changed extent redraws and renders anew
    BOOL m_bResizeNatural = FALSE;           // SetExtent sets the natural extent too
    BOOL m_bDrawFromNatural = FALSE;         // the zoom is taken against the natural extent
    BOOL m_bDrawGetDataInHimetric = FALSE;   // GetData's window and the zoom in HIMETRIC
    CComPtr<IOleClientSite> m_spClientSite;
    CComPtr<IOleInPlaceSite> m_spInPlaceSite;  // while in place
    CComPtr<IAdviseSink> m_spAdviseSink;       // IViewObject::SetAdvise
    CComPtr<IDataAdviseHolder> m_spDataAdviseHolder;

private:
    static LRESULT CALLBACK StartWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void OnPaint(HDC given);
    HRESULT UIActivate();
    IUnknown* Identity() { return static_cast<IOleObject*>(this); }

    CComPtr<IOleInPlaceFrame> frame_;
    CComPtr<IOleInPlaceUIWindow> document_;
    DWORD viewAspects_ = 0;
    DWORD viewAdvf_ = 0;
    LONG frozenEvents_ = 0;
};

}  // namespace ole
