/*
 * Hosts one in-process OLE control for a SiteContainer. Create makes the control and hands it this
 * site. InitNew or Load then gives the control its state, and Save writes it as a "Contents"
 * stream or through the control's storage persistence. Activate asks for in-place activation, and
 * the control's calls to OnInPlaceActivate and OnInPlaceDeactivate keep active_ and inPlace_,
 * which Move, Deactivate and ControlWindow read. Advise registers the site for view and data
 * changes, which reach the container as DataChanged. Remove undoes all of this, after which most
 * calls return E_UNEXPECTED or do nothing.
 */
#include "ole/site.h"

#include <new>

#include "win/clipboard.h"
#include "win/memory.h"

namespace ole {

namespace {

// The frame and document window a control asks for when it activates: nothing to do,
// there are no menus, borders or status line.
class NoOpFrame : public IOleInPlaceFrame {
public:
    // Lists the frame interface and its two base interfaces, so a query for any of them finds this
    // frame.
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<NoOpFrame, IOleInPlaceFrame>(),
        com::Entry<NoOpFrame, IOleInPlaceFrame, IOleInPlaceUIWindow>(),
        com::Entry<NoOpFrame, IOleInPlaceFrame, IOleWindow>(),
    };
    explicit NoOpFrame(HWND window) : window_(window) {}

    HRESULT STDMETHODCALLTYPE GetWindow(HWND* phwnd) override
    {
        if (!phwnd) return E_POINTER;
        *phwnd = window_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetBorder(LPRECT lprectBorder) override
    {
        if (!lprectBorder) return E_POINTER;
        // An empty border means there is no border space for tools.
        SetRectEmpty(lprectBorder);
        return S_OK;
    }
    // Border space is refused, in keeping with the empty border GetBorder reports.
    HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE(); }
    HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
    // S_FALSE tells the control the keystroke was not handled here.
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

private:
    static HRESULT INPLACE_E_NOTOOLSPACE() { return MakeHResult(0x800401A1u); }
    HWND window_;
};

// Streams inside a storage are opened with exclusive sharing, for writing and for reading alike.
constexpr DWORD kStreamMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kReadMode = STGM_READ | STGM_SHARE_EXCLUSIVE;

}  // namespace

// Converts at 96 pixels per inch and 2540 HIMETRIC per inch, rounding half up. 100 pixels gives
// (254000+48)/96 = 2646, and HimetricToPixels(2646) gives (254016+1270)/2540 = 100.
LONG PixelsToHimetric(LONG pixels) { return static_cast<LONG>((static_cast<long long>(pixels) * 2540 + 48) / 96); }
LONG HimetricToPixels(LONG himetric) { return static_cast<LONG>((static_cast<long long>(himetric) * 96 + 1270) / 2540); }

// holder keeps the new site's reference, so an early return releases it, and Detach hands that
// reference to the caller on success. Only in-process servers are created.
HRESULT COleSite::Create(REFCLSID clsid, SiteContainer* container, COleSite** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!container) return E_INVALIDARG;
    com::Object<COleSite>* site = nullptr;
    HRESULT hr = com::Object<COleSite>::CreateInstance(&site);
    if (FAILED(hr)) return hr;
    CComPtr<COleSite> holder;
    holder.Attach(site);
    site->container_ = container;
    site->clsid_ = clsid;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject, reinterpret_cast<void**>(&site->object_));
    if (FAILED(hr)) return hr;
    // The controls want their site before they are initialised or loaded.
    hr = site->object_->SetClientSite(static_cast<IOleClientSite*>(site));
    if (FAILED(hr)) {
        // The control is dropped before holder releases the half-made site.
        site->object_ = nullptr;
        return hr;
    }
    *out = holder.Detach();
    return S_OK;
}

// A stream-initialised control is preferred. A storage-only control gets a fresh memory storage,
// which the site keeps in ownStorage_ in place of any earlier one.
HRESULT COleSite::InitNew()
{
    if (!object_) return E_UNEXPECTED;
    if (CComQIPtr<IPersistStreamInit> stream{static_cast<IUnknown*>(object_)}) return stream->InitNew();
    CComQIPtr<IPersistStorage> storage{static_cast<IUnknown*>(object_)};
    if (!storage) return E_NOINTERFACE;
    ownStorage_ = nullptr;
    HRESULT hr = com::CreateMemoryStorage(&ownStorage_);
    if (FAILED(hr)) return hr;
    return storage->InitNew(ownStorage_);
}

HRESULT COleSite::Load(IStorage* from)
{
    if (!object_) return E_UNEXPECTED;
    if (!from) return E_POINTER;
    // The stream first: the controls keep their state in one stream, and a storage-only
    // control finds it through its own storage persistence.
    if (CComQIPtr<IPersistStreamInit> persist{static_cast<IUnknown*>(object_)}) {
        CComPtr<IStream> stream;
        // Without a "Contents" stream the load falls through to storage persistence. A control
        // that has only stream persistence then gets STG_E_FILENOTFOUND.
        if (SUCCEEDED(from->OpenStream(u"Contents", nullptr, kReadMode, 0, &stream))) return persist->Load(stream);
    }
    CComQIPtr<IPersistStorage> storage{static_cast<IUnknown*>(object_)};
    if (!storage) return STG_E_FILENOTFOUND;
    return storage->Load(from);
}

HRESULT COleSite::Save(IStorage* to, bool clearDirty)
{
    if (!object_) return E_UNEXPECTED;
    if (!to) return E_POINTER;
    // The class ID is written first. A storage that returns E_NOTIMPL for it is still saved into.
    HRESULT hr = WriteClassStg(to, clsid_);
    if (FAILED(hr) && hr != E_NOTIMPL) return hr;
    if (CComQIPtr<IPersistStreamInit> persist{static_cast<IUnknown*>(object_)}) {
        CComPtr<IStream> stream;
        // STGM_CREATE replaces any "Contents" stream already there.
        hr = to->CreateStream(u"Contents", kStreamMode | STGM_CREATE, 0, 0, &stream);
        if (FAILED(hr)) return hr;
        return persist->Save(stream, clearDirty ? TRUE : FALSE);
    }
    CComQIPtr<IPersistStorage> storage{static_cast<IUnknown*>(object_)};
    if (!storage) return E_NOINTERFACE;
    // SaveCompleted runs whatever Save returned, with the storage only when clearDirty is set.
    // Save's failure is returned in preference to SaveCompleted's result.
    hr = storage->Save(to, FALSE);
    const HRESULT completed = storage->SaveCompleted(clearDirty ? to : nullptr);
    return FAILED(hr) ? hr : completed;
}

HRESULT COleSite::IsDirty()
{
    // No control, or a control with neither persistence, counts as clean.
    if (!object_) return S_FALSE;
    if (CComQIPtr<IPersistStreamInit> persist{static_cast<IUnknown*>(object_)}) return persist->IsDirty();
    if (CComQIPtr<IPersistStorage> storage{static_cast<IUnknown*>(object_)}) return storage->IsDirty();
    return S_FALSE;
}

HRESULT COleSite::SetExtent(const SIZEL& himetric)
{
    if (!object_) return E_UNEXPECTED;
    SIZEL size = himetric;
    return object_->SetExtent(DVASPECT_CONTENT, &size);
}

HRESULT COleSite::GetExtent(SIZEL* himetric)
{
    if (!himetric) return E_POINTER;
    if (!object_) return E_UNEXPECTED;
    return object_->GetExtent(DVASPECT_CONTENT, himetric);
}

// Each connection is tried until it succeeds once. The flags stop a later call from registering
// twice. A failure leaves its flag false but still returns S_OK. dataConnection_ keeps the token
// Remove needs.
HRESULT COleSite::Advise()
{
    if (!object_) return E_UNEXPECTED;
    if (!viewAdvised_) {
        if (CComQIPtr<IViewObject> view{static_cast<IUnknown*>(object_)})
            viewAdvised_ = SUCCEEDED(view->SetAdvise(DVASPECT_CONTENT, 0, static_cast<IAdviseSink*>(this)));
    }
    if (!dataAdvised_) {
        if (CComQIPtr<IDataObject> data{static_cast<IUnknown*>(object_)}) {
            FORMATETC format{static_cast<CLIPFORMAT>(CF_METAFILEPICT), nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
            dataAdvised_ = SUCCEEDED(data->DAdvise(&format, 0, static_cast<IAdviseSink*>(this), &dataConnection_));
        }
    }
    return S_OK;
}

// active_ is not set here. The control sets it through OnInPlaceActivate while DoVerb runs.
HRESULT COleSite::Activate()
{
    if (!object_) return E_UNEXPECTED;
    if (active_) return S_OK;
    RECT rect = container_->PositionOf(*this);
    return object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(this), 0,
                           container_->ContainerWindow(), &rect);
}

HRESULT COleSite::Deactivate()
{
    if (!active_) return S_OK;
    // The local reference keeps the in-place object alive through InPlaceDeactivate, whose
    // callback clears inPlace_.
    CComPtr<IOleInPlaceObject> inPlace = inPlace_;
    if (!inPlace) {
        active_ = false;
        return S_OK;
    }
    const HRESULT hr = inPlace->InPlaceDeactivate();
    // A control that forgot to say it is no longer active is taken at its word anyway.
    active_ = false;
    inPlace_ = nullptr;
    return hr;
}

HRESULT COleSite::Move(const RECT& rect)
{
    if (!active_ || !inPlace_) return S_OK;
    // A local reference, because the control's callbacks can clear inPlace_ during the call.
    CComPtr<IOleInPlaceObject> inPlace = inPlace_;
    return inPlace->SetObjectRects(&rect, &rect);
}

void COleSite::Remove()
{
    if (!object_) return;
    // keep holds the site alive while the control lets go of it, since SetClientSite(nullptr) may
    // release the control's reference to it. The order is: deactivate, close without saving, drop
    // both advise connections, detach the site, then forget the control.
    CComPtr<COleSite> keep(this);
    Deactivate();
    CComPtr<IOleObject> object = object_;
    object->Close(OLECLOSE_NOSAVE);
    if (viewAdvised_) {
        if (CComQIPtr<IViewObject> view{static_cast<IUnknown*>(object)}) view->SetAdvise(DVASPECT_CONTENT, 0, nullptr);
        viewAdvised_ = false;
    }
    if (dataAdvised_) {
        if (CComQIPtr<IDataObject> data{static_cast<IUnknown*>(object)}) data->DUnadvise(dataConnection_);
        dataAdvised_ = false;
    }
    object->SetClientSite(nullptr);
    object_ = nullptr;
    ownStorage_ = nullptr;
    container_ = nullptr;
}

HWND COleSite::ControlWindow() const
{
    HWND hwnd = nullptr;
    if (inPlace_ && SUCCEEDED(inPlace_->GetWindow(&hwnd))) return hwnd;
    return nullptr;
}

HRESULT COleSite::GetPicture(STGMEDIUM* medium)
{
    if (!medium) return E_POINTER;
    // The medium is emptied first, so the caller can release it after any failure.
    medium->tymed = TYMED_NULL;
    medium->hGlobal = nullptr;
    medium->pUnkForRelease = nullptr;
    if (!object_) return E_UNEXPECTED;
    CComQIPtr<IDataObject> data{static_cast<IUnknown*>(object_)};
    if (!data) return E_NOINTERFACE;
    FORMATETC format{static_cast<CLIPFORMAT>(CF_METAFILEPICT), nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    const HRESULT hr = data->GetData(&format, medium);
    // Any medium other than a metafile picture is released and refused.
    if (SUCCEEDED(hr) && medium->tymed != TYMED_MFPICT) {
        ReleaseStgMedium(medium);
        return DV_E_TYMED;
    }
    return hr;
}

// ---- IOleClientSite ---------------------------------------------------------------------

HRESULT COleSite::SaveObject() { return S_OK; }
HRESULT COleSite::GetMoniker(DWORD, DWORD, IMoniker** ppmk)
{
    if (ppmk) *ppmk = nullptr;
    return E_NOTIMPL;
}
HRESULT COleSite::GetContainer(IOleContainer** ppContainer)
{
    if (!ppContainer) return E_POINTER;
    *ppContainer = nullptr;
    return E_NOINTERFACE;
}
HRESULT COleSite::ShowObject() { return S_OK; }
HRESULT COleSite::OnShowWindow(BOOL) { return S_OK; }
HRESULT COleSite::RequestNewObjectLayout() { return E_NOTIMPL; }

// ---- IOleInPlaceSite --------------------------------------------------------------------

HRESULT COleSite::GetWindow(HWND* phwnd)
{
    if (!phwnd) return E_POINTER;
    *phwnd = container_ ? container_->ContainerWindow() : nullptr;
    // E_FAIL when there is no container or it has no window.
    return *phwnd ? S_OK : E_FAIL;
}
HRESULT COleSite::ContextSensitiveHelp(BOOL) { return S_OK; }
// Refused once Remove has cleared the container.
HRESULT COleSite::CanInPlaceActivate() { return container_ ? S_OK : S_FALSE; }

HRESULT COleSite::OnInPlaceActivate()
{
    if (!object_) return E_UNEXPECTED;
    inPlace_ = nullptr;
    // A failed query leaves inPlace_ null while active_ is still set. Move and ControlWindow then
    // do nothing, and Deactivate only clears the flag.
    object_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace_));
    active_ = true;
    return S_OK;
}

HRESULT COleSite::OnUIActivate() { return S_OK; }

HRESULT COleSite::GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc, LPRECT lprcPosRect,
                                   LPRECT lprcClipRect, LPOLEINPLACEFRAMEINFO lpFrameInfo)
{
    if (ppFrame) *ppFrame = nullptr;
    if (ppDoc) *ppDoc = nullptr;
    if (!ppFrame || !ppDoc || !lprcPosRect || !lprcClipRect) return E_POINTER;
    if (!container_) return E_UNEXPECTED;
    const HWND window = container_->ContainerWindow();
    // A new frame is made on each call, over the container's window, and the caller receives its
    // reference.
    HRESULT hr = com::Object<NoOpFrame>::CreateInstance(IID_IOleInPlaceFrame, reinterpret_cast<void**>(ppFrame), window);
    if (FAILED(hr)) return hr;
    *lprcPosRect = container_->PositionOf(*this);
    *lprcClipRect = *lprcPosRect;
    if (lpFrameInfo) {
        lpFrameInfo->fMDIApp = FALSE;
        lpFrameInfo->hwndFrame = window;
        lpFrameInfo->haccel = nullptr;
        lpFrameInfo->cAccelEntries = 0;
    }
    return S_OK;
}

HRESULT COleSite::Scroll(SIZE) { return S_OK; }
HRESULT COleSite::OnUIDeactivate(BOOL) { return S_OK; }

HRESULT COleSite::OnInPlaceDeactivate()
{
    active_ = false;
    inPlace_ = nullptr;
    return S_OK;
}

HRESULT COleSite::DiscardUndoState() { return S_OK; }
// No undo state is kept, so undo is plain deactivation.
HRESULT COleSite::DeactivateAndUndo() { return Deactivate(); }

HRESULT COleSite::OnPosRectChange(LPCRECT lprcPosRect)
{
    if (!lprcPosRect) return E_POINTER;
    if (!container_) return E_UNEXPECTED;
    // keep holds the site while the control and the container run code below. container_ is
    // checked again before PositionChanged because Remove clears it.
    CComPtr<COleSite> keep(this);
    // The control reads its client rectangle as soon as this returns: it must already
    // have its new place.
    if (CComPtr<IOleInPlaceObject> inPlace = inPlace_) {
        const HRESULT hr = inPlace->SetObjectRects(lprcPosRect, lprcPosRect);
        if (FAILED(hr)) return hr;
    }
    if (container_) container_->PositionChanged(*this, *lprcPosRect);
    return S_OK;
}

// ---- IAdviseSink ------------------------------------------------------------------------

void COleSite::OnDataChange(FORMATETC*, STGMEDIUM*)
{
    // Data and view changes both reach the container as DataChanged.
    if (container_) container_->DataChanged(*this);
}
void COleSite::OnViewChange(DWORD, LONG)
{
    if (container_) container_->DataChanged(*this);
}
void COleSite::OnRename(IMoniker*) {}
void COleSite::OnSave() {}
void COleSite::OnClose() {}

// ---- IDispatch (ambient properties) -----------------------------------------------------

HRESULT COleSite::GetTypeInfoCount(UINT* pctinfo)
{
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}
HRESULT COleSite::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo)
{
    if (ppTInfo) *ppTInfo = nullptr;
    return E_NOTIMPL;
}
// No ambient property is known by name, and Invoke finds no member for any DISPID.
HRESULT COleSite::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return DISP_E_UNKNOWNNAME; }
HRESULT COleSite::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)
{
    return DISP_E_MEMBERNOTFOUND;
}

}  // namespace ole
