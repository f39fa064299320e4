// The base of a full control (see ole/control.h).
#include "ole/control.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "ole/site.h"
#include "win/clipboard.h"
#include "win/memory.h"

namespace ole {

namespace {

constexpr const char16_t* kWindowClass = u"QelControlWindow";
// Loading opens the "Contents" stream read-only; saving creates it or replaces it.
constexpr DWORD kReadMode = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kWriteMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE;

// A difference of two coordinates, kept inside a LONG whatever the coordinates are.
LONG Span(LONG from, LONG to)
{
    // Worked in 64 bits, then clamped: from = -2147483648 and to = 2147483647 give 4294967295,
    // which becomes 2147483647.
    const std::int64_t d = static_cast<std::int64_t>(to) - from;
    return static_cast<LONG>(std::clamp<std::int64_t>(d, std::numeric_limits<LONG>::min(),
                                                      std::numeric_limits<LONG>::max()));
}

SIZEL ToPixels(const SIZEL& himetric) { return SIZEL{HimetricToPixels(himetric.cx), HimetricToPixels(himetric.cy)}; }

}  // namespace

HDC CreateTargetDC(HDC hdc, const DVTARGETDEVICE* ptd)
{
    // A real device DC with no target device measures itself; a metafile or a target device gets a
    // new display DC, which the caller must delete when it differs from hdc.
    if (hdc && !ptd && GetDeviceCaps(hdc, TECHNOLOGY) != DT_METAFILE) return hdc;
    return win::CreateDisplayDC();
}

CComControl::CComControl() = default;

CComControl::~CComControl()
{
    // Only a control that lost its last reference outside FinalRelease gets here with a
    // window; what is left of the object must not see its messages.
    if (m_hWnd && IsWindow(m_hWnd)) {
        // Clearing the user data first sends every message produced while the window is destroyed
        // to DefWindowProcW instead of this half-destroyed object.
        SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hWnd);
    }
    m_hWnd = nullptr;
}

void CComControl::FinalRelease()
{
    // The whole control still exists here, so its window goes with its usual WM_DESTROY.
    m_bUIActive = FALSE;
    m_bInPlaceActive = FALSE;
    if (m_hWnd) DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
    frame_ = nullptr;
    document_ = nullptr;
    m_spInPlaceSite = nullptr;
}

// ---- services --------------------------------------------------------------------------

HRESULT CComControl::FireViewChange()
{
    // An in-place active control repaints its own window; an inactive one tells its view sink
    // instead.
    if (m_bInPlaceActive) {
        if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
        return S_OK;
    }
    return SendOnViewChange(DVASPECT_CONTENT);
}

HRESULT CComControl::SendOnViewChange(DWORD dwAspect, LONG lindex)
{
    // A local reference, because ADVF_ONLYONCE clears the member before the call and the sink must
    // still be alive for it.
    CComPtr<IAdviseSink> sink = m_spAdviseSink;
    // Only aspects named in SetAdvise are passed on; with no sink, nothing happens and the result
    // is still S_OK.
    if (!sink || !(viewAspects_ & dwAspect)) return S_OK;
    if (viewAdvf_ & ADVF_ONLYONCE) m_spAdviseSink = nullptr;
    sink->OnViewChange(dwAspect, lindex);
    return S_OK;
}

HRESULT CComControl::SendOnDataChange(DWORD advf)
{
    CComPtr<IDataAdviseHolder> holder = m_spDataAdviseHolder;
    // No holder means no DAdvise has happened yet, so there is nobody to tell.
    if (!holder) return S_OK;
    return holder->SendOnDataChange(static_cast<IDataObject*>(this), 0, advf);
}

// The zoom of one drawing: the bounds' size against the extent the control draws at (the
// natural extent when it draws from it), in pixels of the screen unless it keeps its data
// in HIMETRIC. A zero anywhere makes the drawing 1:1.
void CComControl::GetZoomInfo(DrawInfo& di) const
{
    // Without bounds the numerator is 1x1.
    SIZEL num{1, 1};
    if (di.prcBounds) {
        num.cx = Span(di.prcBounds->left, di.prcBounds->right);
        num.cy = Span(di.prcBounds->top, di.prcBounds->bottom);
    }
    SIZEL den = m_bDrawFromNatural ? m_sizeNatural : m_sizeExtent;
    // Example: an extent of 2540x1270 HIMETRIC becomes 96x48 pixels; bounds of 192x96 then give
    // ZoomNum 192x96, ZoomDen 96x48, bZoomed TRUE.
    if (!m_bDrawGetDataInHimetric) den = ToPixels(den);
    if (num.cx == 0 || num.cy == 0 || den.cx == 0 || den.cy == 0) {
        di.ZoomNum = SIZEL{1, 1};
        di.ZoomDen = SIZEL{1, 1};
        di.bZoomed = FALSE;
        return;
    }
    di.ZoomNum = num;
    di.ZoomDen = den;
    di.bZoomed = (num.cx != den.cx || num.cy != den.cy) ? TRUE : FALSE;
}

// ---- activation ------------------------------------------------------------------------

HRESULT CComControl::InPlaceActivate(LONG iVerb, const RECT* prcPosRect)
{
    // In-place activation needs a client site given by SetClientSite.
    if (!m_spClientSite) return E_UNEXPECTED;
    // Keeps the control alive while the site is called, since a site may release it from inside
    // those calls.
    CComPtr<IUnknown> keep(Identity());
    if (!m_bInPlaceActive) {
        CComQIPtr<IOleInPlaceSite> site{static_cast<IUnknown*>(m_spClientSite.p)};
        if (!site) return E_NOINTERFACE;
        // Only S_OK allows activation; S_FALSE refuses it like a failure.
        if (site->CanInPlaceActivate() != S_OK) return E_FAIL;
        // The flag and site are set before OnInPlaceActivate and both are undone if the site
        // fails.
        m_bInPlaceActive = TRUE;
        m_spInPlaceSite = site;
        const HRESULT hr = site->OnInPlaceActivate();
        if (FAILED(hr)) {
            m_bInPlaceActive = FALSE;
            m_spInPlaceSite = nullptr;
            return hr;
        }
    }
    // Taken from the member so that an already active control, called again, uses the site it
    // activated with.
    CComPtr<IOleInPlaceSite> site = m_spInPlaceSite;
    if (!m_hWnd) {
        HWND parent = nullptr;
        // A site that gives no window leaves parent null, which leads to the failed-activation
        // path below.
        if (FAILED(site->GetWindow(&parent))) parent = nullptr;
        RECT pos = prcPosRect ? *prcPosRect : m_rcPos;
        RECT clip = pos;
        frame_ = nullptr;
        document_ = nullptr;
        OLEINPLACEFRAMEINFO info{sizeof(OLEINPLACEFRAMEINFO), FALSE, nullptr, nullptr, 0};
        // Kept so that a failing GetWindowContext cannot leave a half-written rectangle in pos.
        const RECT asked = pos;
        if (FAILED(site->GetWindowContext(&frame_, &document_, &pos, &clip, &info))) {
            frame_ = nullptr;
            document_ = nullptr;
            pos = asked;
        }
        m_rcPos = pos;
        HWND hwnd = parent ? CreateControlWindow(parent, pos) : nullptr;
        if (!hwnd) {
            // No window, no activation: the site hears of it as of any deactivation.
            m_bInPlaceActive = FALSE;
            m_spInPlaceSite = nullptr;
            frame_ = nullptr;
            document_ = nullptr;
            site->OnInPlaceDeactivate();
            return E_FAIL;
        }
        // WindowProc may already have set m_hWnd at WM_NCCREATE; it is set here only if it has
        // not.
        if (!m_hWnd && IsWindow(hwnd)) m_hWnd = hwnd;
    } else if (!IsWindowVisible(m_hWnd)) {
        ShowWindow(m_hWnd, SW_SHOW);
    }
    if (iVerb == OLEIVERB_UIACTIVATE) {
        const HRESULT hr = UIActivate();
        if (FAILED(hr)) return hr;
        // UI activation also moves the keyboard focus into the control's window.
        if (m_hWnd && GetFocus() != m_hWnd) SetFocus(m_hWnd);
    }
    return S_OK;
}

HRESULT CComControl::UIActivate()
{
    // Calling it again while UI active does nothing.
    if (m_bUIActive) return S_OK;
    if (!m_bInPlaceActive || !m_spInPlaceSite) return E_UNEXPECTED;
    // Set before OnUIActivate, so a focus change during that call does not start a second UI
    // activation from WindowProc.
    m_bUIActive = TRUE;
    CComPtr<IOleInPlaceSite> site = m_spInPlaceSite;
    site->OnUIActivate();
    IOleInPlaceActiveObject* active = this;
    // Local references keep frame and document alive while they are called.
    if (CComPtr<IOleInPlaceFrame> frame = frame_) frame->SetActiveObject(active, nullptr);
    if (CComPtr<IOleInPlaceUIWindow> document = document_) document->SetActiveObject(active, nullptr);
    return S_OK;
}

HRESULT CComControl::UIDeactivate()
{
    if (!m_bUIActive) return S_OK;
    CComPtr<IUnknown> keep(Identity());
    // The document, the frame and then the site are told, in the reverse order of UIActivate.
    m_bUIActive = FALSE;
    if (CComPtr<IOleInPlaceUIWindow> document = document_) document->SetActiveObject(nullptr, nullptr);
    if (CComPtr<IOleInPlaceFrame> frame = frame_) frame->SetActiveObject(nullptr, nullptr);
    if (CComPtr<IOleInPlaceSite> site = m_spInPlaceSite) site->OnUIDeactivate(FALSE);
    return S_OK;
}

HRESULT CComControl::InPlaceDeactivate()
{
    if (!m_bInPlaceActive) return S_OK;
    CComPtr<IUnknown> keep(Identity());
    // UI deactivation always comes first, so the site hears OnUIDeactivate before
    // OnInPlaceDeactivate.
    UIDeactivate();
    m_bInPlaceActive = FALSE;
    if (m_hWnd) DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
    frame_ = nullptr;
    document_ = nullptr;
    CComPtr<IOleInPlaceSite> site;
    // The member is emptied before the site is told, so a re-activation from inside
    // OnInPlaceDeactivate starts over with a fresh site.
    site.Attach(m_spInPlaceSite.Detach());
    if (site) site->OnInPlaceDeactivate();
    return S_OK;
}

HRESULT CComControl::SetObjectRects(LPCRECT lprcPosRect, LPCRECT)
{
    if (!lprcPosRect) return E_POINTER;
    m_rcPos = *lprcPosRect;
    if (m_hWnd) {
        // The clip rectangle is not used; an inverted rectangle gives a window of zero width or
        // height rather than a negative one.
        const LONG cx = std::max<LONG>(0, Span(m_rcPos.left, m_rcPos.right));
        const LONG cy = std::max<LONG>(0, Span(m_rcPos.top, m_rcPos.bottom));
        SetWindowPos(m_hWnd, nullptr, m_rcPos.left, m_rcPos.top, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return S_OK;
}

HRESULT CComControl::ReactivateAndUndo() { return E_NOTIMPL; }

HRESULT CComControl::OnWindowMessage(UINT, WPARAM, LPARAM, LRESULT* plResult)
{
    // A windowed control takes its messages through its window, never from the container.
    if (!plResult) return E_POINTER;
    *plResult = 0;
    // S_FALSE: the message is not handled here.
    return S_FALSE;
}

HRESULT CComControl::GetDropTarget(IDropTarget** ppDropTarget)
{
    if (!ppDropTarget) return E_POINTER;
    *ppDropTarget = nullptr;
    return E_NOTIMPL;
}

HRESULT CComControl::GetWindow(HWND* phwnd)
{
    if (!phwnd) return E_POINTER;
    *phwnd = m_hWnd;
    // Without a window the handle written is null and the result is E_FAIL.
    return m_hWnd ? S_OK : E_FAIL;
}

HRESULT CComControl::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

// No accelerators: S_FALSE lets the container handle the key.
HRESULT CComControl::TranslateAccelerator(LPMSG) { return S_FALSE; }
HRESULT CComControl::OnFrameWindowActivate(BOOL) { return S_OK; }
HRESULT CComControl::OnDocWindowActivate(BOOL fActivate)
{
    // Losing the document window ends UI activation; gaining it changes nothing.
    if (!fActivate) UIDeactivate();
    return S_OK;
}
HRESULT CComControl::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return S_OK; }
HRESULT CComControl::EnableModeless(BOOL) { return S_OK; }

// ---- the window ----------------------------------------------------------------------------

HWND CComControl::CreateControlWindow(HWND hWndParent, RECT& rcPos)
{
    // Registered once for the process on the first call; if registration fails, every later call
    // returns null.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
        wc.lpfnWndProc = &CComControl::StartWindowProc;
        wc.lpszClassName = kWindowClass;
        return RegisterClassW(&wc) != 0;
    }();
    if (!registered) return nullptr;
    const LONG cx = std::max<LONG>(0, Span(rcPos.left, rcPos.right));
    const LONG cy = std::max<LONG>(0, Span(rcPos.top, rcPos.bottom));
    // The control pointer travels as the creation parameter, which StartWindowProc stores at
    // WM_NCCREATE.
    return CreateWindowExW(0, kWindowClass, u"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, rcPos.left,
                           rcPos.top, cx, cy, hWndParent, nullptr, nullptr, static_cast<CComControl*>(this));
}

// Handles nothing by default; a control that overrides it and returns true keeps a message from
// OnPaint and DefWindowProcW.
bool CComControl::ProcessWindowMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&) { return false; }

LRESULT CALLBACK CComControl::StartWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        if (create) SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    // Messages before WM_NCCREATE, and after WM_NCDESTROY clears the user data, have no control
    // and go to DefWindowProcW.
    auto* control = reinterpret_cast<CComControl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!control) return DefWindowProcW(hwnd, msg, wParam, lParam);
    return control->WindowProc(hwnd, msg, wParam, lParam);
}

LRESULT CComControl::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Set this early so handlers running during CreateWindowExW already see the window.
    if (msg == WM_NCCREATE) m_hWnd = hwnd;
    // Keeps the control alive if a handler releases it during the message.
    CComPtr<IUnknown> keep(Identity());
    // Taking the focus makes the control the container's active object.
    if (msg == WM_SETFOCUS && m_bInPlaceActive && !m_bUIActive) UIActivate();
    LRESULT result = 0;
    if (!ProcessWindowMessage(hwnd, msg, wParam, lParam, result)) {
        // A WM_PAINT with an HDC in wParam is drawn into that DC without BeginPaint; the result
        // stays 0.
        if (msg == WM_PAINT)
            OnPaint(reinterpret_cast<HDC>(wParam));
        else
            result = DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    // After WM_NCDESTROY no later message reaches the control and m_hWnd no longer names the dead
    // window.
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        if (m_hWnd == hwnd) m_hWnd = nullptr;
    }
    return result;
}

void CComControl::OnPaint(HDC given)
{
    PAINTSTRUCT ps{};
    HDC hdc = given ? given : BeginPaint(m_hWnd, &ps);
    if (!hdc) return;
    RECT client{};
    GetClientRect(m_hWnd, &client);
    // The whole client area, in pixels, is the drawing's bounds.
    const RECTL bounds{client.left, client.top, client.right, client.bottom};
    DrawInfo di;
    di.hdcDraw = hdc;
    di.prcBounds = &bounds;
    OnDrawAdvanced(di);
    if (!given) EndPaint(m_hWnd, &ps);
}

// ---- drawing ---------------------------------------------------------------------------

HRESULT CComControl::OnDrawAdvanced(DrawInfo& di)
{
    // A DC and bounds are required; Draw and OnPaint supply both.
    if (!di.hdcDraw || !di.prcBounds) return E_INVALIDARG;
    HDC made = nullptr;
    if (!di.hicTargetDev) {
        di.hicTargetDev = CreateTargetDC(di.hdcDraw, di.ptd);
        // Only a DC made here is deleted afterwards; one given by the caller is left alone.
        if (di.hicTargetDev != di.hdcDraw) made = di.hicTargetDev;
    }
    const LPCRECTL given = di.prcBounds;
    RECTL bounds = *given;
    int saved = 0;
    // A metafile has no device units: it keeps its logical ones, for the player to map.
    if (GetDeviceCaps(di.hdcDraw, TECHNOLOGY) != DT_METAFILE) {
        POINT corners[2] = {{bounds.left, bounds.top}, {bounds.right, bounds.bottom}};
        LPtoDP(di.hdcDraw, corners, 2);
        bounds = RECTL{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
        // SaveDC returns 0 on failure, and then nothing is restored.
        saved = SaveDC(di.hdcDraw);
        SetMapMode(di.hdcDraw, MM_TEXT);
        SetWindowOrgEx(di.hdcDraw, 0, 0, nullptr);
        SetViewportOrgEx(di.hdcDraw, 0, 0, nullptr);
        di.bOptimize = TRUE;
    }
    di.prcBounds = &bounds;
    GetZoomInfo(di);
    const HRESULT hr = OnDraw(di);
    // The caller's pointer is put back, since bounds is a local that goes when the function
    // returns.
    di.prcBounds = given;
    if (saved) RestoreDC(di.hdcDraw, saved);
    if (made) {
        DeleteDC(made);
        di.hicTargetDev = nullptr;
    }
    return hr;
}

HRESULT CComControl::OnDraw(DrawInfo&) { return S_OK; }

HRESULT CComControl::Draw(DWORD dwDrawAspect, LONG lindex, void*, DVTARGETDEVICE* ptd, HDC hdcTargetDev, HDC hdcDraw,
                          LPCRECTL lprcBounds, LPCRECTL lprcWBounds, BOOL (*)(ULONG_PTR), ULONG_PTR)
{
    // Only the content aspect is drawn; the continue callback and its argument are not used.
    if (dwDrawAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!hdcDraw || !lprcBounds) return E_INVALIDARG;
    CComPtr<IUnknown> keep(Identity());
    DrawInfo di;
    di.dwDrawAspect = dwDrawAspect;
    di.lindex = lindex;
    di.ptd = ptd;
    di.hicTargetDev = hdcTargetDev;
    di.hdcDraw = hdcDraw;
    di.prcBounds = lprcBounds;
    di.prcWBounds = lprcWBounds;
    return OnDrawAdvanced(di);
}

HRESULT CComControl::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** ppColorSet)
{
    if (ppColorSet) *ppColorSet = nullptr;
    return E_NOTIMPL;
}

HRESULT CComControl::Freeze(DWORD, LONG, void*, DWORD* pdwFreeze)
{
    if (pdwFreeze) *pdwFreeze = 0;
    return E_NOTIMPL;
}

HRESULT CComControl::Unfreeze(DWORD) { return E_NOTIMPL; }

HRESULT CComControl::SetAdvise(DWORD aspects, DWORD advf, IAdviseSink* pAdvSink)
{
    // Replaces any earlier sink; a null sink ends view advising.
    m_spAdviseSink = pAdvSink;
    viewAspects_ = aspects;
    viewAdvf_ = advf;
    // ADVF_PRIMEFIRST sends a first view change at once.
    if (pAdvSink && (advf & ADVF_PRIMEFIRST)) SendOnViewChange(DVASPECT_CONTENT);
    return S_OK;
}

HRESULT CComControl::GetAdvise(DWORD* pAspects, DWORD* pAdvf, IAdviseSink** ppAdvSink)
{
    if (pAspects) *pAspects = viewAspects_;
    if (pAdvf) *pAdvf = viewAdvf_;
    if (ppAdvSink) return m_spAdviseSink.CopyTo(ppAdvSink);
    return S_OK;
}

HRESULT CComControl::GetExtent(DWORD dwDrawAspect, LONG, DVTARGETDEVICE*, LPSIZEL lpsizel)
{
    if (!lpsizel) return E_POINTER;
    if (dwDrawAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    *lpsizel = m_sizeExtent;
    return S_OK;
}

HRESULT CComControl::GetRect(DWORD, LPRECTL) { return E_NOTIMPL; }

HRESULT CComControl::GetViewStatus(DWORD* pdwStatus)
{
    // No promise about the background: the container paints what lies under the control.
    if (!pdwStatus) return E_POINTER;
    *pdwStatus = 0;
    return S_OK;
}

HRESULT CComControl::QueryHitPoint(DWORD dwAspect, LPCRECT pRectBounds, POINT ptlLoc, LONG, DWORD* pHitResult)
{
    if (!pRectBounds || !pHitResult) return E_POINTER;
    if (dwAspect != DVASPECT_CONTENT) return E_FAIL;
    *pHitResult = PtInRect(pRectBounds, ptlLoc) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
    return S_OK;
}

HRESULT CComControl::QueryHitRect(DWORD dwAspect, LPCRECT pRectBounds, LPCRECT pRectLoc, LONG, DWORD* pHitResult)
{
    if (!pRectBounds || !pRectLoc || !pHitResult) return E_POINTER;
    if (dwAspect != DVASPECT_CONTENT) return E_FAIL;
    RECT common{};
    *pHitResult = IntersectRect(&common, pRectBounds, pRectLoc) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
    return S_OK;
}

HRESULT CComControl::GetNaturalExtent(DWORD dwAspect, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO* pExtentInfo,
                                      LPSIZEL pSizel)
{
    if (!pExtentInfo || !pSizel) return E_POINTER;
    // Only the content aspect in DVEXTENT_CONTENT mode has a natural extent.
    if (dwAspect != DVASPECT_CONTENT || pExtentInfo->dwExtentMode != DVEXTENT_CONTENT) return E_NOTIMPL;
    *pSizel = m_sizeNatural;
    return S_OK;
}

// ---- IOleObject ------------------------------------------------------------------------

HRESULT CComControl::SetClientSite(IOleClientSite* pClientSite)
{
    m_spClientSite = pClientSite;
    return S_OK;
}

HRESULT CComControl::GetClientSite(IOleClientSite** ppClientSite)
{
    if (!ppClientSite) return E_POINTER;
    return m_spClientSite.CopyTo(ppClientSite);
}

HRESULT CComControl::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }

HRESULT CComControl::Close(DWORD dwSaveOption)
{
    CComPtr<IUnknown> keep(Identity());
    if (m_bInPlaceActive) InPlaceDeactivate();
    // Nobody is there to be asked: a prompt saves as "save if dirty" does.
    if ((dwSaveOption == OLECLOSE_SAVEIFDIRTY || dwSaveOption == OLECLOSE_PROMPTSAVE) && m_bRequiresSave) {
        if (CComPtr<IOleClientSite> site = m_spClientSite) site->SaveObject();
    }
    return S_OK;
}

HRESULT CComControl::SetMoniker(DWORD, IMoniker*) { return E_NOTIMPL; }

HRESULT CComControl::GetMoniker(DWORD, DWORD, IMoniker** ppmk)
{
    if (ppmk) *ppmk = nullptr;
    return E_NOTIMPL;
}

HRESULT CComControl::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }

HRESULT CComControl::GetClipboardData(DWORD, IDataObject** ppDataObject)
{
    if (ppDataObject) *ppDataObject = nullptr;
    return E_NOTIMPL;
}

HRESULT CComControl::DoVerb(LONG iVerb, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT lprcPosRect)
{
    switch (iVerb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_UIACTIVATE: return InPlaceActivate(iVerb, lprcPosRect);
    case OLEIVERB_HIDE:
        UIDeactivate();
        if (m_hWnd) ShowWindow(m_hWnd, SW_HIDE);
        return S_OK;
    default: break;
    }
    // A verb of its own the control does not have is taken as the primary one.
    if (iVerb > 0) {
        const HRESULT hr = InPlaceActivate(OLEIVERB_PRIMARY, lprcPosRect);
        return SUCCEEDED(hr) ? OLEOBJ_S_INVALIDVERB : hr;
    }
    return E_NOTIMPL;
}

HRESULT CComControl::EnumVerbs(IEnumOLEVERB** ppEnumOleVerb)
{
    if (ppEnumOleVerb) *ppEnumOleVerb = nullptr;
    return OLEOBJ_E_NOVERBS;
}

HRESULT CComControl::Update() { return S_OK; }
HRESULT CComControl::IsUpToDate() { return S_OK; }

HRESULT CComControl::GetUserClassID(CLSID* pClsid) { return GetClassID(pClsid); }

HRESULT CComControl::GetUserType(DWORD, LPOLESTR* pszUserType)
{
    if (pszUserType) *pszUserType = nullptr;
    // OLE_S_USEREG tells the caller to read the user type from the registry.
    return OLE_S_USEREG;
}

HRESULT CComControl::SetExtent(DWORD dwDrawAspect, SIZEL* psizel)
{
    if (!psizel) return E_POINTER;
    if (dwDrawAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    // A negative side is refused; zero is allowed.
    if (psizel->cx < 0 || psizel->cy < 0) return E_INVALIDARG;
    const bool changed = psizel->cx != m_sizeExtent.cx || psizel->cy != m_sizeExtent.cy;
    m_sizeExtent = *psizel;
    if (m_bResizeNatural) m_sizeNatural = *psizel;
    // Data and view changes are sent only when the size really changes.
    if (changed && m_bRecomposeOnResize) {
        SendOnDataChange();
        FireViewChange();
    }
    return S_OK;
}

HRESULT CComControl::GetExtent(DWORD dwDrawAspect, SIZEL* psizel)
{
    if (!psizel) return E_POINTER;
    if (dwDrawAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    *psizel = m_sizeExtent;
    return S_OK;
}

HRESULT CComControl::Advise(IAdviseSink*, DWORD* pdwConnection)
{
    if (pdwConnection) *pdwConnection = 0;
    return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT CComControl::Unadvise(DWORD) { return OLE_E_NOCONNECTION; }

HRESULT CComControl::EnumAdvise(IEnumSTATDATA** ppenumAdvise)
{
    if (ppenumAdvise) *ppenumAdvise = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT CComControl::GetMiscStatus(DWORD dwAspect, DWORD* pdwStatus)
{
    if (!pdwStatus) return E_POINTER;
    const com::ServerClass& row = ClassRow();
    *pdwStatus = (dwAspect == DVASPECT_CONTENT && row.control) ? row.control->miscStatus : 0;
    return S_OK;
}

HRESULT CComControl::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

// ---- IOleControl -----------------------------------------------------------------------

HRESULT CComControl::GetControlInfo(CONTROLINFO* pCI)
{
    if (!pCI) return E_POINTER;
    return E_NOTIMPL;
}

HRESULT CComControl::OnMnemonic(MSG*) { return E_NOTIMPL; }
HRESULT CComControl::OnAmbientPropertyChange(DISPID) { return S_OK; }

HRESULT CComControl::FreezeEvents(BOOL bFreeze)
{
    // Freezes nest; an unfreeze with no freeze left is ignored, so the count never goes below
    // zero.
    if (bFreeze)
        ++frozenEvents_;
    else if (frozenEvents_ > 0)
        --frozenEvents_;
    return S_OK;
}

// ---- IDataObject -----------------------------------------------------------------------

HRESULT CComControl::GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium)
{
    if (!pformatetcIn || !pmedium) return E_POINTER;
    // The medium is emptied first, so every failure below leaves nothing for the caller to free.
    pmedium->tymed = TYMED_NULL;
    pmedium->hGlobal = nullptr;
    pmedium->pUnkForRelease = nullptr;
    // Any request with TYMED_MFPICT in its mask is answered with a metafile picture.
    if (!(pformatetcIn->tymed & TYMED_MFPICT)) return DV_E_FORMATETC;
    CComPtr<IUnknown> keep(Identity());

    HDC metafile = CreateMetaFileW(nullptr);
    if (!metafile) return E_FAIL;
    HDC target = CreateTargetDC(metafile, pformatetcIn->ptd);
    // The metafile's logical units: HIMETRIC, or pixels such as 96x48 for a 2540x1270 HIMETRIC
    // extent.
    const SIZEL window = m_bDrawGetDataInHimetric ? m_sizeExtent : ToPixels(m_sizeExtent);
    SetMapMode(metafile, MM_ANISOTROPIC);
    SetWindowOrgEx(metafile, 0, 0, nullptr);
    SetWindowExtEx(metafile, window.cx, window.cy, nullptr);
    const RECTL bounds{0, 0, window.cx, window.cy};
    DrawInfo di;
    di.ptd = pformatetcIn->ptd;
    di.hicTargetDev = target;
    di.hdcDraw = metafile;
    di.prcBounds = &bounds;
    di.prcWBounds = &bounds;
    di.bRectInHimetric = m_bDrawGetDataInHimetric;
    // OnDraw is called directly, not through OnDrawAdvanced, so the metafile keeps its logical
    // units for the player to map; its result is not checked.
    OnDraw(di);  // what could be drawn is the picture
    if (target && target != metafile) DeleteDC(target);

    // Closing ends the recording; the DC handle is not used after this.
    HMETAFILE picture = CloseMetaFile(metafile);
    if (!picture) return E_UNEXPECTED;
    return MetafilePictMedium(picture, m_sizeExtent, pmedium);
}

// Takes over the metafile: it goes into the medium on success and is deleted on every failure.
HRESULT MetafilePictMedium(HMETAFILE picture, SIZEL himetric, STGMEDIUM* pmedium)
{
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof(METAFILEPICT));
    if (!block) {
        DeleteMetaFile(picture);
        return STG_E_MEDIUMFULL;
    }
    auto* pict = static_cast<METAFILEPICT*>(GlobalLock(block));
    if (!pict) {
        GlobalFree(block);
        DeleteMetaFile(picture);
        return E_UNEXPECTED;
    }
    pict->mm = MM_ANISOTROPIC;
    // The extents are always HIMETRIC, whatever logical units the metafile was drawn in.
    pict->xExt = himetric.cx;
    pict->yExt = himetric.cy;
    pict->hMF = picture;
    GlobalUnlock(block);
    pmedium->tymed = TYMED_MFPICT;
    pmedium->hMetaFilePict = block;
    // No release object: the receiver frees the medium with ReleaseStgMedium.
    pmedium->pUnkForRelease = nullptr;
    return S_OK;
}

HRESULT CComControl::GetDataHere(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }

HRESULT CComControl::QueryGetData(FORMATETC* pformatetc)
{
    if (!pformatetc) return E_POINTER;
    // Answers the same way GetData decides, by the TYMED_MFPICT bit alone.
    return (pformatetc->tymed & TYMED_MFPICT) ? S_OK : DV_E_FORMATETC;
}

HRESULT CComControl::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* pformatetcOut)
{
    if (pformatetcOut) pformatetcOut->ptd = nullptr;
    return E_NOTIMPL;
}

HRESULT CComControl::SetData(FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }

HRESULT CComControl::EnumFormatEtc(DWORD, IEnumFORMATETC** ppenumFormatEtc)
{
    if (ppenumFormatEtc) *ppenumFormatEtc = nullptr;
    return E_NOTIMPL;
}

HRESULT CComControl::DAdvise(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink, DWORD* pdwConnection)
{
    if (pdwConnection) *pdwConnection = 0;
    // The holder is made on the first DAdvise and kept for the control's life.
    if (!m_spDataAdviseHolder) {
        const HRESULT hr = CreateDataAdviseHolder(&m_spDataAdviseHolder);
        if (FAILED(hr)) return hr;
    }
    CComPtr<IDataAdviseHolder> holder = m_spDataAdviseHolder;
    return holder->Advise(static_cast<IDataObject*>(this), pformatetc, advf, pAdvSink, pdwConnection);
}

HRESULT CComControl::DUnadvise(DWORD dwConnection)
{
    if (!m_spDataAdviseHolder) return OLE_E_NOCONNECTION;
    CComPtr<IDataAdviseHolder> holder = m_spDataAdviseHolder;
    return holder->Unadvise(dwConnection);
}

HRESULT CComControl::EnumDAdvise(IEnumSTATDATA** ppenumAdvise)
{
    if (ppenumAdvise) *ppenumAdvise = nullptr;
    // Without a holder nothing was ever advised; with one, the holder's own EnumAdvise answers.
    if (!m_spDataAdviseHolder) return OLE_E_ADVISENOTSUPPORTED;
    return m_spDataAdviseHolder->EnumAdvise(ppenumAdvise);
}

// ---- persistence -----------------------------------------------------------------------

HRESULT CComControl::GetClassID(CLSID* pClassID)
{
    if (!pClassID) return E_POINTER;
    const com::ServerClass& row = ClassRow();
    *pClassID = row.clsid ? *row.clsid : GUID{};
    return S_OK;
}

HRESULT CComControl::IsDirty() { return m_bRequiresSave ? S_OK : S_FALSE; }

HRESULT CComControl::Load(IStream* pStm)
{
    if (!pStm) return E_POINTER;
    CComPtr<IUnknown> keep(Identity());
    return IPersistStreamInit_Load(pStm);
}

HRESULT CComControl::Save(IStream* pStm, BOOL fClearDirty)
{
    if (!pStm) return E_POINTER;
    CComPtr<IUnknown> keep(Identity());
    const HRESULT hr = IPersistStreamInit_Save(pStm, fClearDirty);
    // The control stays dirty unless the save succeeds and the caller asked to clear it.
    if (SUCCEEDED(hr) && fClearDirty) m_bRequiresSave = FALSE;
    return hr;
}

HRESULT CComControl::GetSizeMax(ULARGE_INTEGER* pCbSize)
{
    if (!pCbSize) return E_POINTER;
    pCbSize->QuadPart = 0;
    return E_NOTIMPL;
}

HRESULT CComControl::InitNew() { return IPersistStreamInit_InitNew(); }

HRESULT CComControl::InitNew(IStorage* pStg)
{
    if (!pStg) return E_POINTER;
    // The storage is only checked for null; the state starts new exactly as the stream InitNew
    // does.
    return IPersistStreamInit_InitNew();
}

HRESULT CComControl::Load(IStorage* pStg)
{
    if (!pStg) return E_POINTER;
    CComPtr<IStream> stream;
    // A storage with no "Contents" stream fails with the storage's own error.
    const HRESULT hr = pStg->OpenStream(u"Contents", nullptr, kReadMode, 0, &stream);
    if (FAILED(hr)) return hr;
    CComPtr<IUnknown> keep(Identity());
    return IPersistStreamInit_Load(stream);
}

HRESULT CComControl::Save(IStorage* pStgSave, BOOL fSameAsLoad)
{
    if (!pStgSave) return E_POINTER;
    CComPtr<IStream> stream;
    // STGM_CREATE replaces any "Contents" stream already in the storage.
    HRESULT hr = pStgSave->CreateStream(u"Contents", kWriteMode, 0, 0, &stream);
    if (FAILED(hr)) return hr;
    CComPtr<IUnknown> keep(Identity());
    // fSameAsLoad serves as the clear-dirty flag for the stream save.
    hr = IPersistStreamInit_Save(stream, fSameAsLoad);
    if (SUCCEEDED(hr) && fSameAsLoad) m_bRequiresSave = FALSE;
    return hr;
}

HRESULT CComControl::SaveCompleted(IStorage* pStgNew)
{
    // The control now belongs to the storage it was saved into: it is clean.
    if (pStgNew) m_bRequiresSave = FALSE;
    return S_OK;
}

HRESULT CComControl::HandsOffStorage() { return S_OK; }

// ---- the rest --------------------------------------------------------------------------

HRESULT CComControl::GetPages(CAUUID* pPages)
{
    if (!pPages) return E_POINTER;
    pPages->cElems = 0;
    pPages->pElems = nullptr;
    return S_OK;
}

HRESULT CComControl::QuickActivate(QACONTAINER*, QACONTROL*) { return E_NOTIMPL; }

// Same checks and notifications as IOleObject::SetExtent for the content aspect.
HRESULT CComControl::SetContentExtent(LPSIZEL pSizel) { return SetExtent(DVASPECT_CONTENT, pSizel); }

HRESULT CComControl::GetContentExtent(LPSIZEL pSizel)
{
    if (!pSizel) return E_POINTER;
    *pSizel = m_sizeExtent;
    return S_OK;
}

HRESULT CComControl::GetClassInfo(ITypeInfo** ppTI)
{
    if (!ppTI) return E_POINTER;
    *ppTI = nullptr;
    return E_NOTIMPL;  // the platform carries no type information
}

HRESULT CComControl::GetGUID(DWORD dwGuidKind, GUID* pGUID)
{
    if (!pGUID) return E_POINTER;
    *pGUID = GUID{};
    // The GUID is zeroed before any failure, so a refused kind or a missing source interface
    // leaves no stale value.
    if (dwGuidKind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
    const IID* source = SourceInterface();
    if (!source) return E_FAIL;
    *pGUID = *source;
    return S_OK;
}

}  // namespace ole
