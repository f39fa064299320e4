// The container side of control hosting: one COleSite per embedded control. The site is
// the control's client site, in-place site and advise sink, and answers every ambient
// property as not there. It drives the control through the hosting sequence:
//
//   Create     CoCreateInstance(IID_IOleObject), then SetClientSite before anything else
//   InitNew    IPersistStreamInit::InitNew, else IPersistStorage::InitNew on a new storage
//   Load       IPersistStreamInit::Load of the storage's "Contents" stream, else
//              IPersistStorage::Load of the storage
//   SetExtent  the stored size (HIMETRIC)
//   Advise     IViewObject::SetAdvise and IDataObject::DAdvise (CF_METAFILEPICT)
//   Activate   DoVerb(OLEIVERB_INPLACEACTIVATE) in the container's window
//   Deactivate IOleInPlaceObject::InPlaceDeactivate (the control's window goes)
//   Remove     Deactivate, Close(OLECLOSE_NOSAVE), the advises undone, SetClientSite(null),
//              the control released
//
// A control that moves itself (OnPosRectChange) is given its new rectangles at once,
// inside the call, so that it can read its new client size on return.
#pragma once

#include <vector>

#include "com/atl.h"
#include "ole/oleidl.h"

namespace ole {

class COleSite;

// What a site needs from its container.
class SiteContainer {
public:
    // The window the control's window goes in.
    virtual HWND ContainerWindow() = 0;
    // Where the control sits in that window, in pixels.
    virtual RECT PositionOf(COleSite& site) = 0;
    // The control moved itself to rect (it already has its new rectangles).
    virtual void PositionChanged(COleSite& site, const RECT& rect) = 0;
    // The control's data changed: a picture taken of it is out of date.
    virtual void DataChanged(COleSite&) {}

protected:
    ~SiteContainer() = default;
};

// The ambient properties' dispatch interface.
class COleSite : public IOleClientSite, public IOleInPlaceSite, public IAdviseSink, public IDispatch {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<COleSite, IOleClientSite>(),
        com::Entry<COleSite, IOleInPlaceSite>(),
        com::Entry<COleSite, IOleInPlaceSite, IOleWindow>(),
        com::Entry<COleSite, IAdviseSink>(),
        com::Entry<COleSite, IDispatch>(),
    };

    // One IUnknown for all the site's interfaces (com::Object gives it).
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override = 0;
    ULONG STDMETHODCALLTYPE AddRef() override = 0;
    ULONG STDMETHODCALLTYPE Release() override = 0;

    // Creates the control and gives it this site; nothing more.
    static HRESULT Create(REFCLSID clsid, SiteContainer* container, COleSite** out);

    HRESULT InitNew();
    HRESULT Load(IStorage* storage);
    // The control's state into the storage: stream "Contents" by IPersistStreamInit::Save,
    // or whatever IPersistStorage::Save writes (then SaveCompleted: with the storage when
    // clearDirty, else with none); the storage's class is the control's.
    HRESULT Save(IStorage* storage, bool clearDirty);
    HRESULT SetExtent(const SIZEL& himetric);
    HRESULT GetExtent(SIZEL* himetric);
    HRESULT Advise();
    HRESULT Activate();
    HRESULT Deactivate();
    // A new place for an active control (SetObjectRects); nothing for an inactive one.
    HRESULT Move(const RECT& rect);
    // Ends the control's life in the container; the site answers nothing from then on.
    void Remove();

    bool IsActive() const { return active_; }
    bool IsRemoved() const { return !object_; }
    // S_OK when the control has changes to save.
    HRESULT IsDirty();
    IOleObject* Object() const { return object_; }
    const CLSID& ClassId() const { return clsid_; }
    HWND ControlWindow() const;
    // The control's picture (CF_METAFILEPICT, TYMED_MFPICT); the caller releases the medium.
    HRESULT GetPicture(STGMEDIUM* medium);

    // IOleClientSite
    HRESULT STDMETHODCALLTYPE SaveObject() override;
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) override;
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** ppContainer) override;
    HRESULT STDMETHODCALLTYPE ShowObject() override;
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL fShow) override;
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override;
    // IOleWindow
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* phwnd) override;
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL fEnterMode) override;
    // IOleInPlaceSite
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override;
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override;
    HRESULT STDMETHODCALLTYPE OnUIActivate() override;
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc,
                                               LPRECT lprcPosRect, LPRECT lprcClipRect,
                                               LPOLEINPLACEFRAMEINFO lpFrameInfo) override;
    HRESULT STDMETHODCALLTYPE Scroll(SIZE scrollExtant) override;
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL fUndoable) override;
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override;
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override;
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override;
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT lprcPosRect) override;
    // IAdviseSink
    void STDMETHODCALLTYPE OnDataChange(FORMATETC* pFormatetc, STGMEDIUM* pStgmed) override;
    void STDMETHODCALLTYPE OnViewChange(DWORD dwAspect, LONG lindex) override;
    void STDMETHODCALLTYPE OnRename(IMoniker* pmk) override;
    void STDMETHODCALLTYPE OnSave() override;
    void STDMETHODCALLTYPE OnClose() override;
    // IDispatch: the ambient properties, none of which is there.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                            DISPID* rgDispId) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                     DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                     UINT* puArgErr) override;

protected:
    COleSite() = default;

private:
    SiteContainer* container_ = nullptr;
    CLSID clsid_{};
    CComPtr<IOleObject> object_;
    CComPtr<IOleInPlaceObject> inPlace_;
    CComPtr<IStorage> ownStorage_;  // given to an IPersistStorage control by InitNew
    DWORD dataConnection_ = 0;
    bool dataAdvised_ = false;
    bool viewAdvised_ = false;
    bool active_ = false;
};

// Pixels at the screen's 96 dots per inch and HIMETRIC (0.01 mm).
LONG PixelsToHimetric(LONG pixels);
LONG HimetricToPixels(LONG himetric);

// Copies every stream and storage of one storage into another, with the class ids.
HRESULT CopyStorage(IStorage* from, IStorage* to);

// A METAFILEPICT block (TYMED_MFPICT) for a metafile of the given HIMETRIC size, mapping
// mode MM_ANISOTROPIC; the block owns the metafile from then on. Null when out of memory.
HGLOBAL CreateMetaFilePict(HMETAFILE metafile, LONG xExtHimetric, LONG yExtHimetric);
// Plays a METAFILEPICT into the rectangle of a DC (in the DC's device units): the
// metafile's own window extent is mapped onto it.
HRESULT PlayMetaFilePict(HDC hdc, HGLOBAL metaFilePict, const RECT& bounds);

}  // namespace ole
