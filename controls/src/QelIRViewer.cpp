// The IR viewer object: construction, its three servers, the window's creation and
// destruction, and the members of its interfaces.
#include "QelIRViewer.h"

#include <string>

#include "QelGraphics.h"
#include "ViewerDrop.h"
#include "com/bstr.h"
#include "com/combase.h"
#include "ole/ole2.h"
#include "ole/site.h"
#include "random/RandomId.h"
#include "win/dialog.h"
#include "win/mci.h"
#include "win/module.h"
#include "win/version.h"
#include "win/window.h"

namespace {

// The size the constructor hands to the base for a new viewer, in pixels, before any container
// sets an extent.
constexpr LONG kDefaultWidthPixels = 330;
constexpr LONG kDefaultHeightPixels = 208;
constexpr UINT kVersionText = 2166;

// Error codes of the methods with a trailing plError.
constexpr LONG kNoError = 0;
// Any failed call to the SDK or a server is reported with this code in *plError, while the method
// itself still returns S_OK.
constexpr LONG kComFailure = 4;

// Creates one of the viewer's servers: any class context, run, then the interface.
template <class I>
HRESULT CreateRunning(REFCLSID clsid, CComPtr<I>& out)
{
    CComPtr<IUnknown> object;
    // The object is asked for IUnknown first, so that OleRun can put it in its running state
    // before the wanted interface is queried.
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&object));
    if (FAILED(hr)) return hr;
    // A success that hands back no object is turned into E_NOINTERFACE, so the caller never runs a
    // null server.
    if (!object) return E_NOINTERFACE;
    hr = OleRun(object);
    if (FAILED(hr)) return hr;
    return object.QueryInterface(&out.p);
}

// The interface of the SDK object, handed out as IUnknown.
template <class I>
HRESULT QuerySdk(IQelIRSDK* sdk, IUnknown** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!sdk) return E_UNEXPECTED;
    return sdk->QueryInterface(com::iid_of<I>::value, reinterpret_cast<void**>(out));
}

}  // namespace

// The viewer is always windowed and is drawn anew when its size changes.
CQelIRViewer::CQelIRViewer() : Base(kDefaultWidthPixels, kDefaultHeightPixels) {}

// The strip bitmap is freed first. The servers are then released in the reverse of the order
// FinalConstruct creates them: table manager, dialog manager, SDK.
CQelIRViewer::~CQelIRViewer()
{
    if (m_hStripBitmap) DeleteObject(m_hStripBitmap);
    m_hStripBitmap = nullptr;
    m_spTableMgr.Release();
    m_spDlgMgr.Release();
    m_spSdk.Release();
}

const com::ServerClass& CQelIRViewer::ClassRow() const { return kQelIRViewerClass; }

HRESULT CQelIRViewer::FinalConstruct()
{
    // The order matters: the dialog and table managers are both tied to the SDK object, so the SDK
    // must exist first. Any failure returns its HRESULT and ends the viewer's creation.
    HRESULT hr = CreateRunning(CLSID_QelIRSDK, m_spSdk);
    if (FAILED(hr)) return hr;
    hr = CreateRunning(CLSID_QelIRDlg, m_spDlgMgr);
    if (FAILED(hr)) return hr;
    hr = CreateRunning(CLSID_QelTableManager, m_spTableMgr);
    if (FAILED(hr)) {
        m_spTableMgr.Release();
        return hr;
    }
    // The table manager gets the SDK with identifier 0 here; ConnectClients later hands it the
    // viewer's own identifier.
    return m_spTableMgr->SetIRSDK(m_spSdk, 0);
}

void CQelIRViewer::FinalRelease()
{
    // A window still there goes first, with everything its destruction undoes.
    CComControl::FinalRelease();
    // OnDestroy can stop at a failing server call before it unadvises, leaving the flag set; this
    // catches those sinks. Clearing the flag first keeps them from being unadvised twice.
    if (m_bSinksAdvised) {
        m_bSinksAdvised = 0;
        UnadviseSdkSinks();
    }
    // The table manager is cut loose from the SDK under the viewer's current identifier.
    if (m_spTableMgr) m_spTableMgr->SetIRSDK(nullptr, m_lIdentifier);
    ReleaseDropCopy();
}

// ---- the window ---------------------------------------------------------------------------

bool CQelIRViewer::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    // Only handled messages get lResult 0. False leaves lResult alone and sends the message on to
    // default processing.
    const auto answered = [&lResult](bool handled) {
        if (handled) lResult = 0;
        return handled;
    };
    switch (uMsg) {
    case WM_CREATE:
        OnCreate();
        lResult = 0;
        return true;
    case WM_DESTROY:
        OnDestroy();
        // Default processing runs here and its result is returned. The drop target is revoked
        // after it, while hWnd still names the window, and only when OnCreate registered one.
        lResult = DefWindowProcW(hWnd, uMsg, wParam, lParam);
        if (m_bDropTargetRegistered) {
            RevokeDragDrop(hWnd);
            m_bDropTargetRegistered = 0;
        }
        return true;
    case WM_SETFOCUS:
        // The focus handlers return false, so the default focus handling still runs after them.
        OnSetFocus();
        return false;
    case WM_KILLFOCUS:
        OnKillFocus();
        return false;
    case WM_SETCURSOR:
        return answered(OnSetCursorMessage(reinterpret_cast<HWND>(wParam)));
    case WM_LBUTTONDOWN: return answered(OnLButtonDown(wParam, lParam));
    case WM_LBUTTONUP: return answered(OnLButtonUp(wParam, lParam));
    case WM_LBUTTONDBLCLK: return answered(OnLButtonDblClk(wParam, lParam));
    case WM_INITMENUPOPUP:
        // A menu opened while the right button is pressed runs its own loop, which takes the
        // button's release.
        if (m_bRButtonPressing) m_bMenuTookRelease = 1;
        return false;
    case WM_RBUTTONDOWN: return answered(OnRButtonDown(wParam, lParam));
    case WM_RBUTTONUP: return answered(OnRButtonUp(wParam, lParam));
    case WM_RBUTTONDBLCLK: return answered(OnRButtonDblClk(wParam, lParam));
    case WM_MOUSEMOVE: return answered(OnMouseMove(wParam, lParam));
    case WM_MOUSEHOVER: return answered(OnMouseHover(wParam, lParam));
    case WM_MOUSELEAVE: return answered(OnMouseLeave());
    case WM_KEYDOWN: return answered(OnKeyDown(wParam, lParam));
    case WM_KEYUP: return answered(OnKeyUp(wParam, lParam));
    case WM_TRACKER_RESIZED:
        if (m_pTracker) ApplyTrackerRect(m_pTracker->m_rect);
        lResult = 0;
        return true;
    // The sequence player and the voice annotation (ViewerPlayer.cpp).
    case WM_COMMAND: return answered(OnPlayerCommand(LOWORD(wParam)));
    case WM_HSCROLL: return answered(OnPlayerScroll(wParam, lParam));
    case WM_TIMER:
        OnPlayTimer();
        lResult = 0;
        return true;
    case WM_DRAWITEM:
        // A draw request that is not for a player button goes on unhandled. TRUE tells the system
        // the item was drawn.
        if (!OnPlayerDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return false;
        lResult = TRUE;
        return true;
    case MM_MCINOTIFY:
        FireSoundEnd();
        lResult = 0;
        return true;
    default: return false;
    }
}

void CQelIRViewer::OnCreate()
{
    const LONG_PTR hwnd = reinterpret_cast<LONG_PTR>(m_hWnd);
    // Steps that talk to the servers end the handler at their first failure; the window is
    // made all the same.
    if (FAILED(m_spDlgMgr->put_IRSDK(m_spSdk))) return;
    CComQIPtr<IQelGUI3> gui{m_spSdk.p};
    if (!gui || FAILED(gui->WindowCreated(hwnd))) return;
    // The flag keeps a recreated window from advising the sinks a second time while they are still
    // connected.
    if (!m_bSinksAdvised) {
        if (FAILED(AdviseSdkSinks())) return;
        m_bSinksAdvised = 1;
    }
    if (FAILED(m_spDlgMgr->SetHwnd(hwnd))) return;

    CComPtr<IDropTarget> target{static_cast<IDropTarget*>(this)};
    // The flag lets WM_DESTROY revoke only a registration that succeeded.
    if (SUCCEEDED(RegisterDragDrop(m_hWnd, target))) m_bDropTargetRegistered = 1;

    if (m_nEnableResize) CreateTracker();
    SendOnDataChange();
    LayoutPlayer();
    UpdateTrackbarRange();
    FireCreated();
    ReportToAddIn();

    // The pointer of cursor codes 14 and 15: a cross on Windows NT 4.0, which has no hand;
    // the platform reports 5.1, so that branch is kept for fidelity but never taken here.
    OSVERSIONINFOW version{};
    // GetVersionExW reads the structure's size before it fills the rest, so the size must be set
    // first.
    version.dwOSVersionInfoSize = sizeof version;
    const bool nt40 = GetVersionExW(&version) && version.dwMajorVersion == 4 && version.dwMinorVersion == 0;
    const HCURSOR pointer = LoadCursorW(nullptr, nt40 ? IDC_CROSS : IDC_HAND);
    // Cursor codes 14 and 15 share one cursor.
    m_hPointerCursor[0] = pointer;
    m_hPointerCursor[1] = pointer;
}

void CQelIRViewer::OnDestroy()
{
    // The play timer and the player windows go before the tracker and before the servers are told
    // the window is gone.
    if (m_nPlayTimer) {
        KillTimer(m_hWnd, m_nPlayTimer);
        m_nPlayTimer = 0;
    }
    if (PlayerWindowsExist()) DestroyPlayerWindows();
    m_pTracker.reset();

    const LONG_PTR hwnd = reinterpret_cast<LONG_PTR>(m_hWnd);
    // Each failure ends the handler early, which skips FireDestroyed and leaves the sinks advised
    // for FinalRelease to undo.
    if (FAILED(m_spDlgMgr->SetHwnd(0))) return;
    if (FAILED(m_spDlgMgr->put_IRSDK(nullptr))) return;
    CComQIPtr<IQelGUI3> gui{m_spSdk.p};
    if (!gui || FAILED(gui->WindowDestroyed(hwnd))) return;
    FireDestroyed();
    if (m_bSinksAdvised) {
        m_bSinksAdvised = 0;
        UnadviseSdkSinks();
    }
}

void CQelIRViewer::RedrawForContainer() { FireViewChange(); }

// ---- IQelIRViewer ---------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CQelIRViewer::get_IRIdentifier(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = m_lIdentifier;
    return S_OK;
}

// Each SDK interface getter goes through QuerySdk: a null out pointer gives E_POINTER, a missing
// SDK object gives E_UNEXPECTED, and anything else is the SDK's own QueryInterface result.
HRESULT STDMETHODCALLTYPE CQelIRViewer::get_IQelAnalysis(IUnknown** pVal) { return QuerySdk<IQelAnalysis>(m_spSdk, pVal); }
HRESULT STDMETHODCALLTYPE CQelIRViewer::get_IQelDib(IUnknown** pVal) { return QuerySdk<IQelDib>(m_spSdk, pVal); }
HRESULT STDMETHODCALLTYPE CQelIRViewer::get_IQelEventMgr(IUnknown** pVal) { return QuerySdk<IQelEventMgr>(m_spSdk, pVal); }
HRESULT STDMETHODCALLTYPE CQelIRViewer::get_IQelImage(IUnknown** pVal) { return QuerySdk<IQelImage>(m_spSdk, pVal); }
HRESULT STDMETHODCALLTYPE CQelIRViewer::get_IQelSound(IUnknown** pVal) { return QuerySdk<IQelSound>(m_spSdk, pVal); }
HRESULT STDMETHODCALLTYPE CQelIRViewer::get_IQelPalette(IUnknown** pVal) { return QuerySdk<IQelPalette>(m_spSdk, pVal); }
HRESULT STDMETHODCALLTYPE CQelIRViewer::get_IQelIsotherm(IUnknown** pVal) { return QuerySdk<IQelIsotherm>(m_spSdk, pVal); }

HRESULT STDMETHODCALLTYPE CQelIRViewer::SetDrawTool(SHORT DrawTool, SHORT* pOldTool)
{
    if (!pOldTool) return E_POINTER;
    // Without IQelAnalysis on the SDK, S_OK is still returned and *pOldTool is not written.
    CComQIPtr<IQelAnalysis> analysis{m_spSdk.p};
    if (analysis) analysis->SetDrawTool(DrawTool, pOldTool);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQelIRViewer::CreateNewIdentifier(LONG* pIdentifier)
{
    if (!pIdentifier) return E_POINTER;
    // A fresh random identifier replaces the old one. The viewer is marked dirty before the caller
    // receives it.
    m_lIdentifier = static_cast<LONG>(qel::CreateRandomId());
    SetDirty(TRUE);
    *pIdentifier = m_lIdentifier;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQelIRViewer::GetVersion(BSTR* pstrVersion) { return VersionText(kVersionText, pstrVersion); }

HRESULT STDMETHODCALLTYPE CQelIRViewer::get_IQelTableMgr(IUnknown** pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // With no table manager, the caller gets null and E_NOINTERFACE.
    if (!m_spTableMgr) return E_NOINTERFACE;
    return m_spTableMgr->QueryInterface(IID_IQelTableManager, reinterpret_cast<void**>(pVal));
}

HRESULT STDMETHODCALLTYPE CQelIRViewer::get_QelDirty(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = GetDirty() ? 1 : 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQelIRViewer::put_QelDirty(SHORT newVal)
{
    // Only bit 0 counts: VARIANT_TRUE (-1) and 1 set dirty, while 2 clears it. The container is
    // then told of changed data and the view is invalidated.
    SetDirty((newVal & 1) != 0);
    SendOnDataChange();
    OnQelInvalidate();
    return S_OK;
}

// ---- IQelIRViewer2, IQelIRViewer3 -------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CQelIRViewer::get_FocusState(SHORT* pbFocus)
{
    if (!pbFocus) return E_POINTER;
    *pbFocus = static_cast<SHORT>(m_bFocusState);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQelIRViewer::get_BorderColor(OLE_COLOR* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = m_clrBorderColor;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQelIRViewer::put_BorderColor(OLE_COLOR newVal)
{
    // Border values are stored unchecked; each put only asks the container to redraw.
    m_clrBorderColor = newVal;
    RedrawForContainer();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQelIRViewer::get_BorderStyle(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = m_nBorderStyle;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQelIRViewer::put_BorderStyle(LONG newVal)
{
    m_nBorderStyle = newVal;
    RedrawForContainer();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQelIRViewer::put_BorderWidth(LONG newVal)
{
    m_nBorderWidth = newVal;
    RedrawForContainer();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQelIRViewer::get_BorderWidth(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = m_nBorderWidth;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQelIRViewer::put_BorderVisible(VARIANT_BOOL newVal)
{
    // Stored as given, sign-extended: VARIANT_TRUE is kept as -1, as the viewer's stream
    // has always carried it.
    m_bBorderVisible = static_cast<LONG>(static_cast<SHORT>(newVal));
    RedrawForContainer();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQelIRViewer::get_BorderVisible(VARIANT_BOOL* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = static_cast<VARIANT_BOOL>(m_bBorderVisible);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQelIRViewer::ConnectClients(LONG* plError)
{
    if (!plError) return E_POINTER;
    *plError = kNoError;
    // The table manager is connected under the viewer's real identifier. A failure shows only in
    // *plError, and the method still returns S_OK.
    if (m_spTableMgr && FAILED(m_spTableMgr->SetIRSDK(m_spSdk, m_lIdentifier))) *plError = kComFailure;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQelIRViewer::DisconnectClients(LONG* plError)
{
    if (!plError) return E_POINTER;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQelIRViewer::get_IQelIRDlgMgr(IUnknown** pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    if (!m_spDlgMgr) return E_NOINTERFACE;
    return m_spDlgMgr->QueryInterface(IID_IQelIRDlg, reinterpret_cast<void**>(pVal));
}

namespace {

// Sets one of the image's units; the tables hear of it from the viewer itself when no SDK
// event will reach them (the sinks are connected only while the window exists).
template <class Get, class Put>
LONG SetImageUnit(IQelIRSDK* sdk, IQelTableManager2* tables, LONG identifier, bool sinksAdvised, SHORT unit, Get get,
                  Put put)
{
    CComQIPtr<IQelImage> image{sdk};
    if (!image) return kComFailure;
    SHORT current = 0;
    // Get and put are IQelImage member pointers, so one body serves both the temperature unit and
    // the distance unit.
    if (FAILED(((*image).*get)(&current))) return kComFailure;
    // An unchanged unit returns at once: nothing is put and no table update is sent. For example,
    // asking for unit 2 while 2 is current ends here.
    if (current == unit) return kNoError;
    if (FAILED(((*image).*put)(unit))) return kComFailure;
    if (!sinksAdvised && tables &&
        FAILED(tables->UpdateTableMgr(identifier, 0, 0, qelviewer::kUpdateUnits, qelviewer::kUpdateKindImage)))
        return kComFailure;
    return kNoError;
}

}  // namespace

HRESULT STDMETHODCALLTYPE CQelIRViewer::SetTemperatureUnit(SHORT nTempUnit, LONG* plError)
{
    if (!plError) return E_POINTER;
    *plError = SetImageUnit(m_spSdk, m_spTableMgr, m_lIdentifier, m_bSinksAdvised != 0, nTempUnit,
                            &IQelImage::get_TempUnit, &IQelImage::put_TempUnit);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQelIRViewer::SetDistanceUnit(SHORT nDistUnit, LONG* plError)
{
    if (!plError) return E_POINTER;
    *plError = SetImageUnit(m_spSdk, m_spTableMgr, m_lIdentifier, m_bSinksAdvised != 0, nDistUnit,
                            &IQelImage::get_DistUnit, &IQelImage::put_DistUnit);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQelIRViewer::ReplaceAndUpdate(LONG* plError)
{
    if (!plError) return E_POINTER;
    *plError = kNoError;
    // Without a table manager there is nothing to replace, and kNoError stands.
    if (!m_spTableMgr) return S_OK;
    // The SDK object stands for the viewer; the new number is the table manager's business.
    LONG newId = 0;
    // The number handed back is not kept; only failure matters here.
    if (FAILED(m_spTableMgr->ReplaceTable(0, m_spSdk, &newId))) *plError = kComFailure;
    return S_OK;
}

// ---- IDropTarget ------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CQelIRViewer::Drop(IDataObject* pDataObj, DWORD, POINTL, DWORD* pdwEffect)
{
    if (!pdwEffect) return E_POINTER;
    *pdwEffect = DropImage(pDataObj);
    return S_OK;
}

// ---- what comes with persistence and opening images ----------------------

