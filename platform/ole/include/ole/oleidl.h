// The OLE interfaces a container and its embedded controls speak: the object and its
// client site, in-place activation with its window, frame and site, advise sinks, views,
// data transfer, persistence, running objects and drop targets. Standard ids, methods in
// vtable order.
#pragma once

#include "com/oleauto.h"
#include "com/storage.h"
#include "com/unknown.h"
#include "win/gdi.h"
#include "win/window.h"

// HACCEL is a pointer to a struct that is declared but never defined, so it acts as its own handle
// type that cannot be mixed with other handles by accident, and no code here needs its layout.
struct HACCEL__;
using HACCEL = HACCEL__*;
using HOLEMENU = HGLOBAL;
using CLIPFORMAT = WORD;
using SIZEL = SIZE;
using LPSIZEL = SIZEL*;
using LPMSG = MSG*;
using BORDERWIDTHS = RECT;
using LPBORDERWIDTHS = RECT*;
using LPCBORDERWIDTHS = const RECT*;
using LPCRECT = const RECT*;
using LPRECT = RECT*;

// A rectangle with LONG edges; IViewObject::Draw takes its bounds in this form and
// IViewObjectEx::GetRect fills it.
struct RECTL {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPCRECTL = const RECTL*;

// Passed by value, not by pointer, to IDropTarget and PlayDrop. FILEDESCRIPTOR::pointl uses it
// too, and under the shell's convention it is meaningful only when dwFlags has FD_SIZEPOINT.
struct POINTL {
    LONG x;
    LONG y;
};

// Declared only, because the methods below take these types only through pointers. IDataObject and
// IOleContainer must appear here because IOleObject and IOleClientSite name them before their full
// definitions further down.
struct LOGPALETTE;
struct IMoniker;
struct IBindCtx;
struct IEnumUnknown;
struct IEnumOLEVERB;
struct IEnumSTATDATA;
struct IEnumFORMATETC;
struct IDataObject;
struct IOleContainer;

// A target device is never described here: every ptd is null.
struct DVTARGETDEVICE {
    DWORD tdSize;
    WORD tdDriverNameOffset;
    WORD tdDeviceNameOffset;
    WORD tdPortNameOffset;
    WORD tdExtDevmodeOffset;
    // Declared with one element, but the real block runs on to tdSize bytes, and the offsets above
    // point into that tail, counted from the start of the struct; sizeof therefore does not give a
    // device's size.
    BYTE tdData[1];
};

// Each aspect is a single bit, so IViewObject::SetAdvise can take several in its aspects mask,
// while a draw or extent call names exactly one.
#define DVASPECT_CONTENT 1u
#define DVASPECT_THUMBNAIL 2u
#define DVASPECT_ICON 4u
#define DVASPECT_DOCPRINT 8u

// Bits, so FORMATETC::tymed can offer several media a caller would accept, for example
// TYMED_HGLOBAL | TYMED_ISTREAM is 5, while STGMEDIUM::tymed names the one medium actually filled.
// TYMED_NULL is an empty medium.
#define TYMED_NULL 0u
#define TYMED_HGLOBAL 1u
#define TYMED_FILE 2u
#define TYMED_ISTREAM 4u
#define TYMED_ISTORAGE 8u
#define TYMED_GDI 16u
#define TYMED_MFPICT 32u
#define TYMED_ENHMF 64u

// Combinable bits: ADVF_NODATA | ADVF_ONLYONCE is 5, which asks for a single notification carrying
// an empty medium.
#define ADVF_NODATA 1u
#define ADVF_PRIMEFIRST 2u
#define ADVF_ONLYONCE 4u

// Describes the data being asked for or offered: a clipboard format, an aspect, an index and the
// media that may carry it. With no target device in use, ptd stays null.
struct FORMATETC {
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
};

struct STGMEDIUM {
    // Selects which union member is valid: hBitmap for TYMED_GDI, hMetaFilePict for TYMED_MFPICT,
    // hGlobal for TYMED_HGLOBAL, lpszFileName for TYMED_FILE, pstm for TYMED_ISTREAM and pstg for
    // TYMED_ISTORAGE. Reading any other member has no meaning.
    DWORD tymed;
    union {
        HBITMAP hBitmap;
        HGLOBAL hMetaFilePict;  // an HGLOBAL holding a METAFILEPICT
        HGLOBAL hGlobal;
        LPOLESTR lpszFileName;
        IStream* pstm;
        IStorage* pstg;
    };
    // When non-null, the contents belong to this object and not to whoever holds the medium.
    // Releasing it is how the holder lets go.
    IUnknown* pUnkForRelease;
};

// Frees what a medium holds (a METAFILEPICT's metafile with its block) unless another
// object keeps it (pUnkForRelease is released instead); the medium becomes TYMED_NULL.
void ReleaseStgMedium(STGMEDIUM* pmedium);

// Filled by the container in IOleInPlaceSite::GetWindowContext. By convention the caller sets cb
// to sizeof before the call so that the container knows how much it may write. haccel and
// cAccelEntries describe the frame's accelerator table, which is consulted for keys the object
// does not take.
struct OLEINPLACEFRAMEINFO {
    UINT cb;
    BOOL fMDIApp;
    HWND hwndFrame;
    HACCEL haccel;
    UINT cAccelEntries;
};
using LPOLEINPLACEFRAMEINFO = OLEINPLACEFRAMEINFO*;

struct OLEMENUGROUPWIDTHS {
    // Holds the item counts of six menu groups, shared alternately between the container and the
    // object, as filled in during IOleInPlaceFrame::InsertMenus.
    LONG width[6];
};
using LPOLEMENUGROUPWIDTHS = OLEMENUGROUPWIDTHS*;

// Verbs.
#define OLEIVERB_PRIMARY 0L
// Predefined verbs are zero or negative; positive numbers are the object's own verbs, as listed by
// EnumVerbs.
#define OLEIVERB_SHOW (-1L)
#define OLEIVERB_OPEN (-2L)
#define OLEIVERB_HIDE (-3L)
#define OLEIVERB_UIACTIVATE (-4L)
// Activates the object in its place in the container window without showing its menus or tools;
// OLEIVERB_UIACTIVATE goes one step further.
#define OLEIVERB_INPLACEACTIVATE (-5L)

// IOleObject::Close.
#define OLECLOSE_SAVEIFDIRTY 0u
// Close takes exactly one of these values, since 0, 1 and 2 are consecutive numbers and not bits.
#define OLECLOSE_NOSAVE 1u
#define OLECLOSE_PROMPTSAVE 2u

// Misc status bits.
#define OLEMISC_RECOMPOSEONRESIZE 0x1u
// The status bits are ORed together in GetMiscStatus. For example, an inside-out control that
// activates when visible and wants its site first reports 0x80 | 0x100 | 0x20000 = 0x20180.
#define OLEMISC_CANTLINKINSIDE 0x10u
#define OLEMISC_INSIDEOUT 0x80u
#define OLEMISC_ACTIVATEWHENVISIBLE 0x100u
// This bit asks the container to call SetClientSite before InitNew or Load, which is the order the
// control host follows: first the site, then initialisation as new.
#define OLEMISC_SETCLIENTSITEFIRST 0x20000u

// The OLEWHICHMK values are single values, not bits. OLEGETMONIKER_ONLYIFTHERE tells GetMoniker to
// return an existing moniker without creating one.
#define OLEWHICHMK_CONTAINER 1u
#define OLEWHICHMK_OBJREL 2u
#define OLEWHICHMK_OBJFULL 3u
#define OLEGETMONIKER_ONLYIFTHERE 1u

// The failure codes have the top bit set. OLE_S_USEREG and OLEOBJ_S_INVALIDVERB have it clear, so
// a check for success accepts them; OLE_S_USEREG from GetUserType or EnumVerbs tells the caller to
// read the registry instead.
#define OLE_E_ADVISENOTSUPPORTED MakeHResult(0x80040003u)
#define OLE_E_NOCONNECTION MakeHResult(0x80040004u)
#define OLE_E_NOTRUNNING MakeHResult(0x80040005u)
#define OLE_E_BLANK MakeHResult(0x80040007u)
#define OLE_E_NOT_INPLACEACTIVE MakeHResult(0x80040010u)
#define OLE_E_INVALIDRECT MakeHResult(0x8004000Du)
#define OLE_S_USEREG MakeHResult(0x00040000u)
#define DV_E_FORMATETC MakeHResult(0x80040064u)
#define DV_E_LINDEX MakeHResult(0x80040068u)
#define DV_E_TYMED MakeHResult(0x80040069u)
#define DV_E_DVASPECT MakeHResult(0x8004006Bu)
#define OLEOBJ_E_NOVERBS MakeHResult(0x80040180u)
#define OLEOBJ_S_INVALIDVERB MakeHResult(0x00040180u)
#define VIEW_E_DRAW MakeHResult(0x80040140u)
#define STG_E_INVALIDHEADER MakeHResult(0x800300FBu)
// These three are the failures RegisterDragDrop and RevokeDragDrop report; their meanings are
// described with those functions.
#define DRAGDROP_E_NOTREGISTERED MakeHResult(0x80040100u)
#define DRAGDROP_E_ALREADYREGISTERED MakeHResult(0x80040101u)
#define DRAGDROP_E_INVALIDHWND MakeHResult(0x80040102u)

// The container's side of an embedding, handed to the object through IOleObject::SetClientSite.
// The object calls back into it to show itself, to report its window showing or hiding, and to ask
// for a new layout.
struct IOleClientSite : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SaveObject() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMoniker(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** ppContainer) = 0;
    virtual HRESULT STDMETHODCALLTYPE ShowObject() = 0;
    virtual HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL fShow) = 0;
    virtual HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() = 0;

protected:
    // A protected destructor means that code holding an interface pointer cannot delete the
    // object; its lifetime ends only through Release. This holds for every interface here.
    ~IOleClientSite() = default;
};
QEL_DECLARE_IID(IOleClientSite, "00000118-0000-0000-C000-000000000046")

struct IParseDisplayName : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE ParseDisplayName(IBindCtx* pbc, LPOLESTR pszDisplayName, ULONG* pchEaten,
                                                       IMoniker** ppmkOut) = 0;

protected:
    ~IParseDisplayName() = default;
};
QEL_DECLARE_IID(IParseDisplayName, "0000011A-0000-0000-C000-000000000046")

struct IOleContainer : IParseDisplayName {
    // Callers reach methods by vtable slot, so IOleContainer's slots follow IUnknown's three and
    // then ParseDisplayName's; reordering any base would shift them.
    virtual HRESULT STDMETHODCALLTYPE EnumObjects(DWORD grfFlags, IEnumUnknown** ppenum) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockContainer(BOOL fLock) = 0;

protected:
    ~IOleContainer() = default;
};
QEL_DECLARE_IID(IOleContainer, "0000011B-0000-0000-C000-000000000046")

struct IAdviseSink : IUnknown {
    // The sink methods return void, so a notified sink has no way to report failure and the sender
    // goes on regardless.
    virtual void STDMETHODCALLTYPE OnDataChange(FORMATETC* pFormatetc, STGMEDIUM* pStgmed) = 0;
    virtual void STDMETHODCALLTYPE OnViewChange(DWORD dwAspect, LONG lindex) = 0;
    virtual void STDMETHODCALLTYPE OnRename(IMoniker* pmk) = 0;
    virtual void STDMETHODCALLTYPE OnSave() = 0;
    virtual void STDMETHODCALLTYPE OnClose() = 0;

protected:
    ~IAdviseSink() = default;
};
QEL_DECLARE_IID(IAdviseSink, "0000010F-0000-0000-C000-000000000046")

struct IOleObject : IUnknown {
    // Passing a null site detaches the object from its container.
    virtual HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* pClientSite) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** ppClientSite) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR szContainerApp, LPCOLESTR szContainerObj) = 0;
    virtual HRESULT STDMETHODCALLTYPE Close(DWORD dwSaveOption) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMoniker(DWORD dwWhichMoniker, IMoniker* pmk) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMoniker(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) = 0;
    virtual HRESULT STDMETHODCALLTYPE InitFromData(IDataObject* pDataObject, BOOL fCreation, DWORD dwReserved) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD dwReserved, IDataObject** ppDataObject) = 0;
    // lprcPosRect gives the object's place in hwndParent's client coordinates; for the in-place
    // verbs this is where the object's window appears.
    virtual HRESULT STDMETHODCALLTYPE DoVerb(LONG iVerb, LPMSG lpmsg, IOleClientSite* pActiveSite, LONG lindex,
                                             HWND hwndParent, LPCRECT lprcPosRect) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB** ppEnumOleVerb) = 0;
    virtual HRESULT STDMETHODCALLTYPE Update() = 0;
    virtual HRESULT STDMETHODCALLTYPE IsUpToDate() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* pClsid) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUserType(DWORD dwFormOfType, LPOLESTR* pszUserType) = 0;
    // Extents are in HIMETRIC units (0.01 mm). A client area 100 pixels wide at 96 dpi becomes 100
    // × 2540 / 96 ≈ 2646.
    virtual HRESULT STDMETHODCALLTYPE SetExtent(DWORD dwDrawAspect, SIZEL* psizel) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetExtent(DWORD dwDrawAspect, SIZEL* psizel) = 0;
    // The cookie returned in *pdwConnection is the only handle that Unadvise accepts later.
    virtual HRESULT STDMETHODCALLTYPE Advise(IAdviseSink* pAdvSink, DWORD* pdwConnection) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwConnection) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** ppenumAdvise) = 0;
    // Answers with the OLEMISC bits for one aspect, usually DVASPECT_CONTENT.
    virtual HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD dwAspect, DWORD* pdwStatus) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE* pLogpal) = 0;

protected:
    ~IOleObject() = default;
};
QEL_DECLARE_IID(IOleObject, "00000112-0000-0000-C000-000000000046")

struct IOleWindow : IUnknown {
    // For an in-place object this is its own window; for a site it is the container window that
    // the object's window goes under.
    virtual HRESULT STDMETHODCALLTYPE GetWindow(HWND* phwnd) = 0;
    virtual HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL fEnterMode) = 0;

protected:
    ~IOleWindow() = default;
};
QEL_DECLARE_IID(IOleWindow, "00000114-0000-0000-C000-000000000046")

struct IOleInPlaceObject : IOleWindow {
    // Takes the object out of in-place activity and removes its window. A container does this
    // before Close when it ends the object's life.
    virtual HRESULT STDMETHODCALLTYPE InPlaceDeactivate() = 0;
    virtual HRESULT STDMETHODCALLTYPE UIDeactivate() = 0;
    // The container's call to move or clip an active object: both rectangles are in the container
    // window's client coordinates.
    virtual HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT lprcPosRect, LPCRECT lprcClipRect) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReactivateAndUndo() = 0;

protected:
    ~IOleInPlaceObject() = default;
};
QEL_DECLARE_IID(IOleInPlaceObject, "00000113-0000-0000-C000-000000000046")

struct IOleInPlaceUIWindow;

struct IOleInPlaceActiveObject : IOleWindow {
    // S_OK means the object consumed the message, so the message loop must not translate or
    // dispatch it again; S_FALSE leaves it to the loop.
    virtual HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG lpmsg) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL fActivate) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL fActivate) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT prcBorder, IOleInPlaceUIWindow* pUIWindow,
                                                   BOOL fFrameWindow) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnableModeless(BOOL fEnable) = 0;

protected:
    ~IOleInPlaceActiveObject() = default;
};
QEL_DECLARE_IID(IOleInPlaceActiveObject, "00000117-0000-0000-C000-000000000046")

struct IOleInPlaceUIWindow : IOleWindow {
    // BORDERWIDTHS reuses RECT, but its four fields are widths of space on each side, not
    // coordinates. An object first asks with RequestBorderSpace and then claims the space with
    // SetBorderSpace.
    virtual HRESULT STDMETHODCALLTYPE GetBorder(LPRECT lprectBorder) = 0;
    virtual HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS pborderwidths) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS pborderwidths) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject* pActiveObject, LPCOLESTR pszObjName) = 0;

protected:
    ~IOleInPlaceUIWindow() = default;
};
QEL_DECLARE_IID(IOleInPlaceUIWindow, "00000115-0000-0000-C000-000000000046")

struct IOleInPlaceFrame : IOleInPlaceUIWindow {
    // The shared menu is built with InsertMenus, installed with SetMenu and taken apart with
    // RemoveMenus, in that order.
    virtual HRESULT STDMETHODCALLTYPE InsertMenus(HMENU hmenuShared, LPOLEMENUGROUPWIDTHS lpMenuWidths) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMenu(HMENU hmenuShared, HOLEMENU holemenu, HWND hwndActiveObject) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU hmenuShared) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR pszStatusText) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnableModeless(BOOL fEnable) = 0;
    virtual HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG lpmsg, WORD wID) = 0;

protected:
    ~IOleInPlaceFrame() = default;
};
QEL_DECLARE_IID(IOleInPlaceFrame, "00000116-0000-0000-C000-000000000046")

struct IOleInPlaceSite : IOleWindow {
    // Activation runs CanInPlaceActivate, where anything but S_OK refuses, then OnInPlaceActivate,
    // GetWindowContext and, when UI follows, OnUIActivate; deactivation calls OnUIDeactivate
    // before OnInPlaceDeactivate.
    virtual HRESULT STDMETHODCALLTYPE CanInPlaceActivate() = 0;
    virtual HRESULT STDMETHODCALLTYPE OnInPlaceActivate() = 0;
    virtual HRESULT STDMETHODCALLTYPE OnUIActivate() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc,
                                                       LPRECT lprcPosRect, LPRECT lprcClipRect,
                                                       LPOLEINPLACEFRAMEINFO lpFrameInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE Scroll(SIZE scrollExtant) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL fUndoable) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() = 0;
    virtual HRESULT STDMETHODCALLTYPE DiscardUndoState() = 0;
    virtual HRESULT STDMETHODCALLTYPE DeactivateAndUndo() = 0;
    // The object asks for a new position this way. The container answers by calling SetObjectRects
    // with whatever rectangle it grants.
    virtual HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT lprcPosRect) = 0;

protected:
    ~IOleInPlaceSite() = default;
};
QEL_DECLARE_IID(IOleInPlaceSite, "00000119-0000-0000-C000-000000000046")

struct IViewObject : IUnknown {
    // lprcBounds is in hdcDraw's logical units. lprcWBounds matters only when drawing into a
    // metafile. pfnContinue is polled during long drawing, and a FALSE result abandons the
    // drawing.
    virtual HRESULT STDMETHODCALLTYPE Draw(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd,
                                           HDC hdcTargetDev, HDC hdcDraw, LPCRECTL lprcBounds, LPCRECTL lprcWBounds,
                                           BOOL (*pfnContinue)(ULONG_PTR dwContinue), ULONG_PTR dwContinue) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetColorSet(DWORD dwDrawAspect, LONG lindex, void* pvAspect,
                                                  DVTARGETDEVICE* ptd, HDC hicTargetDev, LOGPALETTE** ppColorSet) = 0;
    virtual HRESULT STDMETHODCALLTYPE Freeze(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DWORD* pdwFreeze) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unfreeze(DWORD dwFreeze) = 0;
    // Sets one sink for the view; a later call replaces the earlier one, and a null sink ends the
    // notifications.
    virtual HRESULT STDMETHODCALLTYPE SetAdvise(DWORD aspects, DWORD advf, IAdviseSink* pAdvSink) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAdvise(DWORD* pAspects, DWORD* pAdvf, IAdviseSink** ppAdvSink) = 0;

protected:
    ~IViewObject() = default;
};
QEL_DECLARE_IID(IViewObject, "0000010D-0000-0000-C000-000000000046")

struct IViewObject2 : IViewObject {
    // Reads the extent from the view, in HIMETRIC, rather than through IOleObject::GetExtent.
    virtual HRESULT STDMETHODCALLTYPE GetExtent(DWORD dwDrawAspect, LONG lindex, DVTARGETDEVICE* ptd,
                                                LPSIZEL lpsizel) = 0;

protected:
    ~IViewObject2() = default;
};
QEL_DECLARE_IID(IViewObject2, "00000127-0000-0000-C000-000000000046")

struct IDataObject : IUnknown {
    // GetData fills a medium that the caller then owns and frees with ReleaseStgMedium.
    // GetDataHere writes into a medium the caller has already allocated.
    virtual HRESULT STDMETHODCALLTYPE GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* pformatetc, STGMEDIUM* pmedium) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* pformatetc) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* pformatectIn, FORMATETC* pformatetcOut) = 0;
    // With fRelease TRUE the callee takes ownership of the medium; with FALSE the caller keeps it
    // and must free it.
    virtual HRESULT STDMETHODCALLTYPE SetData(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) = 0;
    // Data-change connections on an object are commonly kept in an IDataAdviseHolder, and the
    // holder makes the calls to the sinks.
    virtual HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink,
                                              DWORD* pdwConnection) = 0;
    virtual HRESULT STDMETHODCALLTYPE DUnadvise(DWORD dwConnection) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** ppenumAdvise) = 0;

protected:
    ~IDataObject() = default;
};
QEL_DECLARE_IID(IDataObject, "0000010E-0000-0000-C000-000000000046")

struct IPersist : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClassID) = 0;

protected:
    ~IPersist() = default;
};
QEL_DECLARE_IID(IPersist, "0000010C-0000-0000-C000-000000000046")

struct IPersistStreamInit : IPersist {
    // A new object gets InitNew and a saved one gets Load; exactly one of the two comes before any
    // other use. The control host initialises its control as new.
    virtual HRESULT STDMETHODCALLTYPE IsDirty() = 0;
    virtual HRESULT STDMETHODCALLTYPE Load(IStream* pStm) = 0;
    virtual HRESULT STDMETHODCALLTYPE Save(IStream* pStm, BOOL fClearDirty) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* pCbSize) = 0;
    virtual HRESULT STDMETHODCALLTYPE InitNew() = 0;

protected:
    ~IPersistStreamInit() = default;
};
QEL_DECLARE_IID(IPersistStreamInit, "7FD52380-4E07-101B-AE2D-08002B2EC713")

struct IPersistStorage : IPersist {
    virtual HRESULT STDMETHODCALLTYPE IsDirty() = 0;
    // Here, unlike IPersistStreamInit, the storage is passed in and may be kept by the object
    // until HandsOffStorage or SaveCompleted.
    virtual HRESULT STDMETHODCALLTYPE InitNew(IStorage* pStg) = 0;
    virtual HRESULT STDMETHODCALLTYPE Load(IStorage* pStg) = 0;
    virtual HRESULT STDMETHODCALLTYPE Save(IStorage* pStgSave, BOOL fSameAsLoad) = 0;
    virtual HRESULT STDMETHODCALLTYPE SaveCompleted(IStorage* pStgNew) = 0;
    virtual HRESULT STDMETHODCALLTYPE HandsOffStorage() = 0;

protected:
    ~IPersistStorage() = default;
};
QEL_DECLARE_IID(IPersistStorage, "0000010A-0000-0000-C000-000000000046")

// An object kept in a file of its own; the shell hands a drop handler the file it was
// dropped on through Load.
struct IPersistFile : IPersist {
    virtual HRESULT STDMETHODCALLTYPE IsDirty() = 0;
    // dwMode carries STGM access flags for opening the file.
    virtual HRESULT STDMETHODCALLTYPE Load(LPCOLESTR pszFileName, DWORD dwMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE Save(LPCOLESTR pszFileName, BOOL fRemember) = 0;
    virtual HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR pszFileName) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* ppszFileName) = 0;

protected:
    ~IPersistFile() = default;
};
QEL_DECLARE_IID(IPersistFile, "0000010B-0000-0000-C000-000000000046")

// ---- The control side: what a full control answers beyond the container's interfaces ----

using LPRECTL = RECTL*;

struct IDropTarget;
struct IPropertyNotifySink;
struct IAdviseSinkEx;
struct IFont;
struct IOleUndoManager;
struct IBindHost;
struct IOleControlSite;
struct IServiceProvider;

#define OLEIVERB_DISCARDUNDOSTATE (-6L)
#define OLEIVERB_PROPERTIES (-7L)

// A windowless object takes its window's messages from the container. The controls here
// always have a window of their own, so only the declaration matters.
struct IOleInPlaceObjectWindowless : IOleInPlaceObject {
    // These slots come after all of IOleInPlaceObject's, so this interface's vtable begins with
    // that one's layout.
    virtual HRESULT STDMETHODCALLTYPE OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDropTarget(IDropTarget** ppDropTarget) = 0;

protected:
    ~IOleInPlaceObjectWindowless() = default;
};
QEL_DECLARE_IID(IOleInPlaceObjectWindowless, "1C2056CC-5EF4-101B-8BC8-00AA003E3B29")

#define DVEXTENT_CONTENT 0u
#define DVEXTENT_INTEGRAL 1u

struct DVEXTENTINFO {
    // cb is set to sizeof by the caller. sizelProposed is in HIMETRIC, and dwExtentMode is
    // DVEXTENT_CONTENT or DVEXTENT_INTEGRAL.
    ULONG cb;
    DWORD dwExtentMode;
    SIZEL sizelProposed;
};

// GetViewStatus answers with these bits ORed together; an opaque view with a solid background
// reports 3.
#define VIEWSTATUS_OPAQUE 1u
#define VIEWSTATUS_SOLIDBKGND 2u
#define VIEWSTATUS_DVASPECTOPAQUE 4u
#define VIEWSTATUS_DVASPECTTRANSPARENT 8u

// These are single results, not bits: QueryHitPoint and QueryHitRect write exactly one of them.
#define HITRESULT_OUTSIDE 0u
#define HITRESULT_TRANSPARENT 1u
#define HITRESULT_CLOSE 2u
#define HITRESULT_HIT 3u

struct IViewObjectEx : IViewObject2 {
    virtual HRESULT STDMETHODCALLTYPE GetRect(DWORD dwAspect, LPRECTL pRect) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetViewStatus(DWORD* pdwStatus) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryHitPoint(DWORD dwAspect, LPCRECT pRectBounds, POINT ptlLoc, LONG lCloseHint,
                                                    DWORD* pHitResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryHitRect(DWORD dwAspect, LPCRECT pRectBounds, LPCRECT pRectLoc,
                                                   LONG lCloseHint, DWORD* pHitResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNaturalExtent(DWORD dwAspect, LONG lindex, DVTARGETDEVICE* ptd,
                                                       HDC hicTargetDev, DVEXTENTINFO* pExtentInfo,
                                                       LPSIZEL pSizel) = 0;

protected:
    ~IViewObjectEx() = default;
};
QEL_DECLARE_IID(IViewObjectEx, "3AF24292-0C96-11CE-A0CF-00AA00600AB8")

struct CONTROLINFO {
    // The caller sets cb; the control fills hAccel and cAccel with its mnemonic table so that the
    // container can route those keys to OnMnemonic.
    ULONG cb;
    HACCEL hAccel;
    USHORT cAccel;
    DWORD dwFlags;
};

struct IOleControl : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetControlInfo(CONTROLINFO* pCI) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnMnemonic(MSG* pMsg) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnAmbientPropertyChange(DISPID dispID) = 0;
    // Freezing and thawing events nest, so each TRUE call needs a matching FALSE call before
    // events flow again.
    virtual HRESULT STDMETHODCALLTYPE FreezeEvents(BOOL bFreeze) = 0;

protected:
    ~IOleControl() = default;
};
QEL_DECLARE_IID(IOleControl, "B196B288-BAB4-101A-B69C-00AA00341D07")

// A counted array of GUIDs; the callee allocates pElems with CoTaskMemAlloc.
struct CAUUID {
    // The caller owns pElems after the call and frees it with CoTaskMemFree.
    ULONG cElems;
    GUID* pElems;
};

struct ISpecifyPropertyPages : IUnknown {
    // Fills a CAUUID with the class ids of the control's property pages.
    virtual HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) = 0;

protected:
    ~ISpecifyPropertyPages() = default;
};
QEL_DECLARE_IID(ISpecifyPropertyPages, "B196B28B-BAB4-101A-B69C-00AA00341D07")

// What a container hands a control in one call instead of the hosting sequence. The
// colours are OLE_COLOR values (0x00BBGGRR).
struct QACONTAINER {
    // The control reads cbSize to learn which fields the container filled in. For the colours,
    // pure red is 0x000000FF, since red is the lowest byte.
    ULONG cbSize;
    IOleClientSite* pClientSite;
    IAdviseSinkEx* pAdviseSink;
    IPropertyNotifySink* pPropertyNotifySink;
    IUnknown* pUnkEventSink;
    DWORD dwAmbientFlags;
    DWORD colorFore;
    DWORD colorBack;
    IFont* pFont;
    IOleUndoManager* pUndoMgr;
    DWORD dwAppearance;
    LONG lcid;
    HPALETTE hpal;
    IBindHost* pBindHost;
    IOleControlSite* pOleControlSite;
    IServiceProvider* pServiceProvider;
};

struct QACONTROL {
    ULONG cbSize;
    DWORD dwMiscStatus;
    DWORD dwViewStatus;
    // The cookies of the event and property-notify connections the control made itself, which the
    // container passes back later to disconnect them.
    DWORD dwEventCookie;
    DWORD dwPropNotifyCookie;
    DWORD dwPointerActivationPolicy;
};

struct IQuickActivate : IUnknown {
    // A single call that hands the control its site, sinks and ambients. The extent methods use
    // HIMETRIC.
    virtual HRESULT STDMETHODCALLTYPE QuickActivate(QACONTAINER* pQaContainer, QACONTROL* pQaControl) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetContentExtent(LPSIZEL pSizel) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetContentExtent(LPSIZEL pSizel) = 0;

protected:
    ~IQuickActivate() = default;
};
QEL_DECLARE_IID(IQuickActivate, "CF51ED10-62FE-11CF-BF86-00A0C9034836")

// The data-change connections of a data object (IDataObject::DAdvise): each holds its
// format, advise flags and sink. SendOnDataChange renders the format from the data object
// for every connection (an empty medium for ADVF_NODATA, and for a rendering that fails)
// and passes it to the sink; ADVF_ONLYONCE connections go after their first call, and
// ADVF_PRIMEFIRST sends one at once. Target devices are not kept: every ptd is null.
struct IDataAdviseHolder : IUnknown {
    // The returned *pdwConnection is what Unadvise takes to remove that sink.
    virtual HRESULT STDMETHODCALLTYPE Advise(IDataObject* pDataObject, FORMATETC* pFetc, DWORD advf,
                                             IAdviseSink* pAdvise, DWORD* pdwConnection) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwConnection) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** ppenumAdvise) = 0;
    virtual HRESULT STDMETHODCALLTYPE SendOnDataChange(IDataObject* pDataObject, DWORD dwReserved, DWORD advf) = 0;

protected:
    ~IDataAdviseHolder() = default;
};
QEL_DECLARE_IID(IDataAdviseHolder, "00000110-0000-0000-C000-000000000046")

HRESULT CreateDataAdviseHolder(IDataAdviseHolder** ppDAHolder);

// ---- end of the control side ------------------------------------------------------------

// The class id a storage carries (IStorage::SetClass / Stat); a storage that keeps none
// reads as GUID_NULL.
HRESULT WriteClassStg(IStorage* pStg, REFCLSID rclsid);
// Reads the class id back from the storage's Stat; the two functions pair with IStorage::SetClass.
HRESULT ReadClassStg(IStorage* pStg, CLSID* pclsid);

// An object that can be put into its running state (OleRun) before it is used.
struct IRunnableObject : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetRunningClass(CLSID* lpClsid) = 0;
    // pbc may be null, and OleRun passes no bind context.
    virtual HRESULT STDMETHODCALLTYPE Run(IBindCtx* pbc) = 0;
    // Returns a BOOL, not an HRESULT, so any non-zero value means running.
    virtual BOOL STDMETHODCALLTYPE IsRunning() = 0;
    virtual HRESULT STDMETHODCALLTYPE LockRunning(BOOL fLock, BOOL fLastUnlockCloses) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetContainedObject(BOOL fContained) = 0;

protected:
    ~IRunnableObject() = default;
};
QEL_DECLARE_IID(IRunnableObject, "00000126-0000-0000-C000-000000000046")

// What a drop would do; a drop target answers one of these through pdwEffect.
#define DROPEFFECT_NONE 0u
#define DROPEFFECT_COPY 1u
#define DROPEFFECT_MOVE 2u
#define DROPEFFECT_LINK 4u
#define DROPEFFECT_SCROLL 0x80000000u

// Virtual files (a mail attachment, say): the source offers a file group descriptor under
// one of these registered formats (global memory: a u32 count, then the descriptors, 332
// bytes each in the 8-bit form, 592 in the wide one) and each file's bytes under
// "FileContents" (an IStream, FORMATETC::lindex the file's index).
#define CFSTR_FILEDESCRIPTORA u"FileGroupDescriptor"
#define CFSTR_FILEDESCRIPTORW u"FileGroupDescriptorW"
#define CFSTR_FILECONTENTS u"FileContents"

#define FD_CLSID 0x00000001u
#define FD_SIZEPOINT 0x00000002u
#define FD_ATTRIBUTES 0x00000004u
#define FD_CREATETIME 0x00000008u
#define FD_ACCESSTIME 0x00000010u
#define FD_WRITESTIME 0x00000020u
#define FD_FILESIZE 0x00000040u

// cFileName holds the name as the source gives it, possibly with folder parts ("sub\a.jpg")
// and not necessarily ended by a null within the field.
struct FILEDESCRIPTORA {
    // dwFlags tells which of the following fields carry values. With FD_FILESIZE the size is
    // (nFileSizeHigh << 32) | nFileSizeLow, so high 1 and low 0x10 give 4294967312 bytes.
    DWORD dwFlags;
    CLSID clsid;
    SIZEL sizel;
    POINTL pointl;
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    CHAR cFileName[MAX_PATH];
};
struct FILEDESCRIPTORW {
    DWORD dwFlags;
    CLSID clsid;
    SIZEL sizel;
    POINTL pointl;
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    WCHAR cFileName[MAX_PATH];
};
struct FILEGROUPDESCRIPTORA {
    UINT cItems;
    // Declared with one element, but the block holds cItems descriptors in a row.
    FILEDESCRIPTORA fgd[1];
};
struct FILEGROUPDESCRIPTORW {
    UINT cItems;
    FILEDESCRIPTORW fgd[1];
};
// These sizes fix the layout of the memory block: descriptor i starts at byte 4 + 332·i, or 4 +
// 592·i in the wide form, so the third file (i = 2) begins at 668 or 1188.
static_assert(sizeof(FILEDESCRIPTORA) == 332 && sizeof(FILEDESCRIPTORW) == 592);
static_assert(sizeof(FILEGROUPDESCRIPTORA) == 336 && sizeof(FILEGROUPDESCRIPTORW) == 596);

// A window's receiver of dragged data (RegisterDragDrop). grfKeyState holds the MK_*
// bits of the keys and buttons down; pt is in screen coordinates; *pdwEffect comes in as
// the effects the source allows and goes out as the one the target would take.
struct IDropTarget : IUnknown {
    // DragEnter receives the data object; DragOver does not, so a target keeps what it needs from
    // DragEnter. Each drag ends in exactly one DragLeave or one Drop, never both.
    virtual HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt,
                                                DWORD* pdwEffect) = 0;
    virtual HRESULT STDMETHODCALLTYPE DragOver(DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) = 0;
    virtual HRESULT STDMETHODCALLTYPE DragLeave() = 0;
    virtual HRESULT STDMETHODCALLTYPE Drop(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) = 0;

protected:
    ~IDropTarget() = default;
};
QEL_DECLARE_IID(IDropTarget, "00000122-0000-0000-C000-000000000046")

// A container's receiver of a control's property changes (a control's connection point).
struct IPropertyNotifySink : IUnknown {
    // OnRequestEdit asks before a change, where S_OK permits it and S_FALSE refuses it; OnChanged
    // reports a change already made.
    virtual HRESULT STDMETHODCALLTYPE OnChanged(DISPID dispID) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnRequestEdit(DISPID dispID) = 0;

protected:
    ~IPropertyNotifySink() = default;
};
QEL_DECLARE_IID(IPropertyNotifySink, "9BFBBC02-EFF1-101A-84ED-00AA00341D07")
