/*
 * Connects a GUI-event sink to the SDK object handed in through put_IRSDK, turns each hint the SDK
 * raises into a HintAction and answers it with a menu, dialog or sheet built over the resource
 * library. The sink is a separate reference-counted object with a back pointer that the manager
 * clears when it is destroyed, so a late call from the SDK finds no owner. A counter of open
 * menus, dialogs and sheets, raised around each of them, drops hints that arrive during their
 * modal loops, and each such call holds a reference to this object until its loop ends.
 */
#include "QelIRDlg.h"

#include <atomic>
#include <new>
#include <string>

#include "ContextMenus.h"
#include "DeltaTDlg.h"
#include "FormulaDlgs.h"
#include "SettingsSheets.h"
#include "resmodule/ResourceLocator.h"
#include "win/dialog.h"
#include "win/module.h"

namespace {

// Hint numbers without a case in ActionOfHint, 3 and 6 among them, map to HintAction::None through
// its default case.
enum : long {
    HINT_ANA_MENU = 0,
    HINT_ANA_SETTINGS = 1,
    HINT_EDIT_DELTA = 2,
    HINT_VIEWER_MENU = 4,
    HINT_OPEN_IMG = 5,
    HINT_IMG_SETTINGS = 7,
};

constexpr UINT kDeltaCaption = 1501;

}  // namespace

HintAction ActionOfHint(long hint, long wParam, long lParam)
{
    switch (hint) {
    // Only the analysis menu keeps lParam, as its analysis type bits; the other actions take
    // wParam or fixed values.
    case HINT_ANA_MENU: return {HintAction::AnalysisMenu, wParam, lParam};
    case HINT_ANA_SETTINGS: return {HintAction::AnalysisSettings, wParam, 0};
    // Analysis ids start at 1.
    case HINT_EDIT_DELTA: return wParam >= 1 ? HintAction{HintAction::EditDelta, wParam, 0} : HintAction{};
    case HINT_VIEWER_MENU: return {HintAction::ViewerMenu, -1, 0};
    case HINT_OPEN_IMG: return {HintAction::OpenImage, -1, 0};
    case HINT_IMG_SETTINGS: return {HintAction::ImageSettings, wParam, 0};
    default: return {};
    }
}

// The sink of the SDK's GUI events. It lives on its own: the SDK's connection holds a
// reference to it, so the dialog manager may go while the SDK is still calling out; the
// manager forgets itself here when it goes.
class CQelIRDlg::GuiSink final : public _IQelGUIEventsSink {
public:
    explicit GuiSink(CQelIRDlg* owner) : owner_(owner) {}
    // Starts at 1, the manager's reference held in sink_; the sink deletes itself when the last
    // reference goes, which may be after the manager is gone.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    void QelIRSDKHint(LONG nHint, LONG wParam, LONG lParam) override
    {
        // Null once the manager's destructor has run, so the hint is dropped.
        if (owner_) owner_->OnQelIRSDKHint(nHint, wParam, lParam);
    }
    void Forget() { owner_ = nullptr; }

private:
    CQelIRDlg* owner_;
    std::atomic<ULONG> refs_{1};
};

// The sink is made once here and reused by every later put_IRSDK call.
CQelIRDlg::CQelIRDlg() : resources_(LocateResourceDllDev("QelIRDlgMgr.QelIRDlg")), sink_(new GuiSink(this)) {}

CQelIRDlg::~CQelIRDlg()
{
    if (sink_) {
        // Forget comes before Release: if a connection still holds the sink, the sink lives on but
        // no longer calls into the destroyed manager.
        sink_->Forget();
        sink_->Release();
    }
}

void CQelIRDlg::FinalRelease()
{
    // Disconnect needs sdk_ to find the connection point, so it runs before the SDK is released.
    Disconnect();
    sdk_.Release();
    if (resources_) FreeLibrary(resources_);
    resources_ = nullptr;
}

void CQelIRDlg::Disconnect()
{
    if (connected_ && sdk_) {
        CComQIPtr<IConnectionPointContainer> container(sdk_.p);
        CComPtr<IConnectionPoint> point;
        if (container && SUCCEEDED(container->FindConnectionPoint(IID__IQelGUIEvents, &point)) && point)
            point->Unadvise(cookie_);
    }
    // Cleared even when no SDK was held or Unadvise could not be reached, so a later put_IRSDK
    // starts disconnected.
    cookie_ = 0;
    connected_ = false;
}

HRESULT CQelIRDlg::put_IRSDK(IUnknown* newVal)
{
    try {
        // Any earlier SDK is unadvised and dropped first; a null argument, or an object without
        // IQelIRSDK, leaves this object with no SDK. Every path returns S_OK, thrown exceptions
        // included.
        Disconnect();
        sdk_.Release();
        if (!newVal) return S_OK;
        CComPtr<IQelIRSDK> sdk;
        if (FAILED(newVal->QueryInterface(IID_IQelIRSDK, reinterpret_cast<void**>(&sdk))) || !sdk) {
            sdk_.Release();
            return S_OK;
        }
        sdk_ = sdk;
        CComQIPtr<IConnectionPointContainer> container(sdk.p);
        CComPtr<IConnectionPoint> point;
        DWORD cookie = 0;
        // When the SDK offers no event connection or Advise fails, the SDK is still kept for the
        // menus and dialogs, but no hints arrive.
        if (container && SUCCEEDED(container->FindConnectionPoint(IID__IQelGUIEvents, &point)) && point &&
            SUCCEEDED(point->Advise(static_cast<_IQelGUIEvents*>(sink_), &cookie))) {
            cookie_ = cookie;
            connected_ = true;
        }
    } catch (...) {
    }
    return S_OK;
}

HRESULT CQelIRDlg::SetHwnd(LONG_PTR hWnd)
{
    owner_ = reinterpret_cast<HWND>(hWnd);
    return S_OK;
}

HRESULT CQelIRDlg::get_DlgPackage(LONG* plDlgPackage)
{
    if (!plDlgPackage) return E_POINTER;
    *plDlgPackage = dlgPackage_;
    return S_OK;
}

HRESULT CQelIRDlg::put_DlgPackage(LONG newVal)
{
    dlgPackage_ = newVal;
    return S_OK;
}

HRESULT CQelIRDlg::get_FileFilterImg(LONG* plFileFilter)
{
    if (!plFileFilter) return E_POINTER;
    *plFileFilter = fileFilterImg_;
    return S_OK;
}

HRESULT CQelIRDlg::put_FileFilterImg(LONG newVal)
{
    fileFilterImg_ = newVal;
    return S_OK;
}

HRESULT CQelIRDlg::ShowOpenFileDlg(LONG* plResult)
{
    if (!plResult) return E_POINTER;
    *plResult = 0;
    // The same guard as for hints: the reference keeps this object through the modal loop, and
    // modal_ makes hints arriving during it be dropped.
    CComPtr<IQelIRDlg> alive(this);
    ++modal_;
    try {
        CViewerMenu menu(sdk_, owner_, resources_);
        menu.SetFilterKind(fileFilterImg_);
        *plResult = menu.RunOpen() ? 1 : 0;
    } catch (...) {
    }
    --modal_;
    return S_OK;
}

HRESULT CQelIRDlg::ShowAddFormulaDlg(LONG* plResult)
{
    if (!plResult) return E_POINTER;
    *plResult = 0;
    // Without the analysis interface on the SDK, or without any SDK, no dialog is shown and the
    // result stays 0.
    CComQIPtr<IQelAnalysis> analysis(sdk_.p);
    if (!analysis) return S_OK;
    CComPtr<IQelIRDlg> alive(this);
    ++modal_;
    try {
        CFormulasDlg dialog(analysis, resources_);
        dialog.DoModal(GetActiveWindow());
    } catch (...) {
    }
    --modal_;
    return S_OK;
}

HRESULT CQelIRDlg::GetClassInfo(ITypeInfo** ppTI)
{
    if (!ppTI) return E_POINTER;
    *ppTI = nullptr;
    return E_NOTIMPL;  // the platform carries no type information
}

HRESULT CQelIRDlg::GetGUID(DWORD dwGuidKind, GUID* pGUID)
{
    if (!pGUID) return E_POINTER;
    // Only the default source dispinterface kind is answered; any other kind zeroes the GUID.
    if (dwGuidKind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
        *pGUID = GUID{};
        return E_INVALIDARG;
    }
    *pGUID = IID__IQelIRDlgEvents;
    return S_OK;
}

HRESULT CQelIRDlg::InterfaceSupportsErrorInfo(REFIID riid) { return riid == IID_IQelIRDlg ? S_OK : S_FALSE; }

void CQelIRDlg::OnQelIRSDKHint(LONG nHint, LONG wParam, LONG lParam)
{
    if (dlgPackage_ != 0) return;
    // A hint that arrives while one of this object's menus, dialogs or sheets is open
    // would act on what that one still shows; it is dropped.
    if (modal_ > 0) return;
    const HintAction action = ActionOfHint(nHint, wParam, lParam);
    if (action.kind == HintAction::None) return;
    // The host may let this object go while its modal loop runs; it stays until the loop ends.
    CComPtr<IQelIRDlg> alive(this);
    // Raised before dispatch so that hints arriving inside the dispatched modal loop see modal_ >
    // 0.
    ++modal_;
    try {
        DispatchHint(action);
    } catch (...) {
    }
    --modal_;
}

void CQelIRDlg::DispatchHint(const HintAction& action)
{
    // The SDK held when the hint came: a new one handed over meanwhile does not change
    // what this hint works on.
    CComPtr<IQelIRSDK> sdk = sdk_;
    switch (action.kind) {
    case HintAction::AnalysisMenu: {
        CAnalysisMenu menu(sdk, owner_, resources_);
        // id is the hint's wParam and typeBits its lParam, as ActionOfHint set them.
        menu.SetAnalysis(action.id, action.typeBits);
        menu.SetFilterKind(fileFilterImg_);
        menu.BuildAndTrack();
        return;
    }
    case HintAction::AnalysisSettings: ShowAnalysisSettingsSheet(sdk, resources_, action.id); return;
    case HintAction::EditDelta: {
        CComQIPtr<IQelAnalysis> analysis(sdk.p);
        if (!analysis) return;
        // Stays empty when the library lacks the caption string.
        char caption[260] = "";
        LoadStringA(resources_, kDeltaCaption, caption, sizeof caption);
        CDeltaTDlg dialog(action.id, caption, analysis, resources_);
        dialog.DoModal(GetActiveWindow());
        return;
    }
    case HintAction::ViewerMenu: {
        CViewerMenu menu(sdk, owner_, resources_);
        menu.SetFilterKind(fileFilterImg_);
        menu.BuildAndTrack();
        return;
    }
    case HintAction::OpenImage: {
        CViewerMenu menu(sdk, owner_, resources_);
        menu.SetFilterKind(fileFilterImg_);
        menu.RunOpen();
        return;
    }
    // The hint's wParam becomes the sheet's start parameter, and the sheet opens on the comments
    // page.
    case HintAction::ImageSettings: ShowImageSettingsSheet(sdk, resources_, action.id, kCommentsPage); return;
    case HintAction::None: return;
    }
}
