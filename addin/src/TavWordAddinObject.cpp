#include "TavWordAddinObject.h"

#include <iterator>

#include "DocProperties.h"
#include "QelWizards.h"
#include "ReportFunctions.h"
#include "UserFolders.h"
#include "com/dispatch_table.h"
#include "embedded/EmbeddedCtrl.h"
#include "ole/ole2.h"
#include "resmodule/ResourceLocator.h"
#include "settings/SettingsKey.h"
#include "win/window.h"
#include "word/wrappers.h"

using namespace AddInDesignerObjects;

namespace {

struct ControlInterface {
    const IID* iid;
    LONG kind;
};

// Asked in this order; the first that answers names the control.
constexpr ControlInterface kControlInterfaces[] = {
    {&IID_IQelIRViewer3, CTL_VIEWER},
    {&IID_IQelProfile3, CTL_PROFILE},
    {&IID_IQelHistogram3, CTL_HISTOGRAM},
    {&IID_IQelPhoto3, CTL_PHOTO},
};

std::u16string Text(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }

}  // namespace

// --- the add-in interface's dispatch side ----------------------------------------------------

namespace {

using AddInDesignerObjects::_IDTExtensibility2;

// The host's add-in interface numbers its five members 1 to 5, in the order of its vtable.
enum : DISPID {
    kDispOnConnection = 1,
    kDispOnDisconnection = 2,
    kDispOnAddInsUpdate = 3,
    kDispOnStartupComplete = 4,
    kDispOnBeginShutdown = 5,
};

_IDTExtensibility2* Extensibility(IDispatch* self) { return static_cast<_IDTExtensibility2*>(self); }

HRESULT ArgumentFailed(HRESULT hr, UINT index, UINT* argErr)
{
    if (argErr) *argErr = index;
    return hr;
}

// An object argument: an IDispatch or an IUnknown that answers for it (by value or by
// reference), or nothing.
class ObjectArg {
public:
    HRESULT Load(const VARIANT& v)
    {
        IUnknown* given = nullptr;
        switch (v.vt) {
        case VT_EMPTY: return S_OK;
        case VT_DISPATCH: given = v.pdispVal; break;
        case VT_UNKNOWN: given = v.punkVal; break;
        case VT_BYREF | VT_DISPATCH: given = v.ppdispVal ? *v.ppdispVal : nullptr; break;
        case VT_BYREF | VT_UNKNOWN: given = v.ppunkVal ? *v.ppunkVal : nullptr; break;
        default: return DISP_E_TYPEMISMATCH;
        }
        if (!given) return S_OK;
        if (FAILED(given->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&m_object))) || !m_object)
            return DISP_E_TYPEMISMATCH;
        return S_OK;
    }
    IDispatch* get() const { return m_object; }

private:
    CComPtr<IDispatch> m_object;
};

// A mode argument, any value that converts to a 32-bit integer.
HRESULT LoadMode(const VARIANT& v, long* mode)
{
    CComVariant converted;
    const HRESULT hr = VariantChangeType(&converted, &v, 0, VT_I4);
    if (FAILED(hr)) return hr == E_OUTOFMEMORY ? hr : DISP_E_TYPEMISMATCH;
    *mode = converted.lVal;
    return S_OK;
}

// The custom array: by reference as the host's own call passes it, by value, or left out.
// None of the members looks into it.
class CustomArg {
public:
    HRESULT Load(const VARIANT& v)
    {
        switch (v.vt) {
        case VT_BYREF | VT_ARRAY | VT_VARIANT:
            if (!v.byref) return DISP_E_TYPEMISMATCH;
            m_slot = static_cast<SAFEARRAY**>(v.byref);
            return S_OK;
        case VT_ARRAY | VT_VARIANT: m_local = v.parray; return S_OK;
        case VT_EMPTY: return S_OK;
        case VT_ERROR: return v.scode == DISP_E_PARAMNOTFOUND ? S_OK : DISP_E_TYPEMISMATCH;
        default: return DISP_E_TYPEMISMATCH;
        }
    }
    SAFEARRAY** get() { return m_slot ? m_slot : &m_local; }

private:
    SAFEARRAY** m_slot = nullptr;
    SAFEARRAY* m_local = nullptr;
};

// Arguments come in reverse order: the last one first.
HRESULT InvokeOnConnection(IDispatch* self, DISPPARAMS* params, VARIANT*, UINT* argErr)
{
    ObjectArg application, addInInst;
    long mode = 0;
    CustomArg custom;
    if (const HRESULT hr = application.Load(params->rgvarg[3]); FAILED(hr)) return ArgumentFailed(hr, 3, argErr);
    if (const HRESULT hr = LoadMode(params->rgvarg[2], &mode); FAILED(hr)) return ArgumentFailed(hr, 2, argErr);
    if (const HRESULT hr = addInInst.Load(params->rgvarg[1]); FAILED(hr)) return ArgumentFailed(hr, 1, argErr);
    if (const HRESULT hr = custom.Load(params->rgvarg[0]); FAILED(hr)) return ArgumentFailed(hr, 0, argErr);
    return Extensibility(self)->OnConnection(application.get(), static_cast<AddInDesignerObjects::ext_ConnectMode>(mode),
                                             addInInst.get(), custom.get());
}

HRESULT InvokeOnDisconnection(IDispatch* self, DISPPARAMS* params, VARIANT*, UINT* argErr)
{
    long mode = 0;
    CustomArg custom;
    if (const HRESULT hr = LoadMode(params->rgvarg[1], &mode); FAILED(hr)) return ArgumentFailed(hr, 1, argErr);
    if (const HRESULT hr = custom.Load(params->rgvarg[0]); FAILED(hr)) return ArgumentFailed(hr, 0, argErr);
    return Extensibility(self)->OnDisconnection(static_cast<AddInDesignerObjects::ext_DisconnectMode>(mode),
                                                custom.get());
}

template <HRESULT (STDMETHODCALLTYPE _IDTExtensibility2::*Member)(SAFEARRAY**)>
HRESULT InvokeWithCustom(IDispatch* self, DISPPARAMS* params, VARIANT*, UINT* argErr)
{
    CustomArg custom;
    if (const HRESULT hr = custom.Load(params->rgvarg[0]); FAILED(hr)) return ArgumentFailed(hr, 0, argErr);
    return (Extensibility(self)->*Member)(custom.get());
}

constexpr com::DispMember kExtensibilityMembers[] = {
    {kDispOnConnection, DISPATCH_METHOD, u"OnConnection", &InvokeOnConnection, 4},
    {kDispOnDisconnection, DISPATCH_METHOD, u"OnDisconnection", &InvokeOnDisconnection, 2},
    {kDispOnAddInsUpdate, DISPATCH_METHOD, u"OnAddInsUpdate", &InvokeWithCustom<&_IDTExtensibility2::OnAddInsUpdate>, 1},
    {kDispOnStartupComplete, DISPATCH_METHOD, u"OnStartupComplete",
     &InvokeWithCustom<&_IDTExtensibility2::OnStartupComplete>, 1},
    {kDispOnBeginShutdown, DISPATCH_METHOD, u"OnBeginShutdown",
     &InvokeWithCustom<&_IDTExtensibility2::OnBeginShutdown>, 1},
};

constexpr com::DispTable kExtensibilityTable = {&AddInDesignerObjects::IID__IDTExtensibility2, kExtensibilityMembers,
                                                static_cast<UINT>(std::size(kExtensibilityMembers))};

}  // namespace

namespace tavaddin {

HRESULT ExtensibilityDispatch::GetTypeInfoCount(UINT* count)
{
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

// The platform keeps no type information at run time.
HRESULT ExtensibilityDispatch::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

HRESULT ExtensibilityDispatch::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return com::DispTableGetIDsOfNames(kExtensibilityTable, names, count, ids);
}

HRESULT ExtensibilityDispatch::Invoke(DISPID dispid, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                      VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr)
{
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return com::DispTableInvoke(kExtensibilityTable, static_cast<_IDTExtensibility2*>(this), dispid, flags, params,
                                result, excepInfo, argErr);
}

}  // namespace tavaddin

// --- the application-event sink ---------------------------------------------------------------

HRESULT CTavWordAddinObject::AppEventSink::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != Word::IID_ApplicationEvents2) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    return S_OK;
}

HRESULT CTavWordAddinObject::AppEventSink::GetTypeInfoCount(UINT* count)
{
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT CTavWordAddinObject::AppEventSink::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

HRESULT CTavWordAddinObject::AppEventSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
    return DISP_E_UNKNOWNNAME;
}

HRESULT CTavWordAddinObject::AppEventSink::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                                  EXCEPINFO*, UINT*)
{
    return m_owner.OnApplicationEvent(dispid, params);
}

// --- construction and destruction -------------------------------------------------------------

CTavWordAddinObject::CTavWordAddinObject()
    : m_viewerProgId(kViewerProgId),
      m_profileProgId(kProfileProgId),
      m_histogramProgId(kHistogramProgId),
      m_photoProgId(kPhotoProgId)
{
    // The units holder has loaded the user's default units on its construction.
    m_resModule = LocateResourceDllDev<char>("TavWordAddin.TavWordAddinObject");
    m_units.SetResModule(m_resModule);
}

CTavWordAddinObject::~CTavWordAddinObject()
{
    RevokeActive();
    // Normally gone with the shutdown or the disconnection; a sink left subscribed would
    // hear events after the object is gone.
    UnsubscribeAppEvents();
    // A host that let go without disconnecting: no sink may outlive its owner.
    ReleasePhotoSinks();
    ReleaseProfileSinks();
    ReleaseHistogramSinks();
    ReleaseViewerSinks();
    DeletePendingSinks();
    DestroyHiddenWindow();
    m_activeViewer.Release();
    m_activeProfile.Release();
    m_activeHistogram.Release();
    m_activePhoto.Release();
    m_sumTables.clear();
    m_app.Release();
    if (m_resModule) FreeLibrary(m_resModule);
}

// --- ITavWordAddinObject ------------------------------------------------------------------------

HRESULT CTavWordAddinObject::put_QRTemplate(BSTR newVal)
{
    m_qrTemplate = Text(newVal);
    return S_OK;
}

HRESULT CTavWordAddinObject::AddQRImage(BSTR bsImage)
{
    m_qrImages.push_back(Text(bsImage));
    return S_OK;
}

HRESULT CTavWordAddinObject::CreateQuickReport()
{
    CComPtr<IQelWordWizard2> wizard;
    try {
        CComPtr<IUnknown> unknown;
        Word::CheckHr(CoCreateInstance(CLSID_QelWordWizard, nullptr, CLSCTX_ALL, IID_IUnknown,
                                       reinterpret_cast<void**>(&unknown)));
        Word::CheckHr(OleRun(unknown));
        Word::CheckHr(unknown->QueryInterface(IID_IQelWordWizard2, reinterpret_cast<void**>(&wizard)));
        Word::CheckHr(wizard->put_WordApplication(m_app));
        if (!m_app) Word::CheckHr(E_POINTER);
        Word::_ApplicationPtr(m_app.p).GetActiveDocument().PutSaved(VARIANT_FALSE);
    } catch (const _com_error&) {
        // What was made is used; a wizard that could not be made ends the report below.
    }

    m_busy = true;
    try {
        if (!wizard) Word::CheckHr(E_POINTER);
        CComBSTR templatePath(m_qrTemplate);
        // The wizard takes quick-report mode only from an automation true (all bits set).
        Word::CheckHr(wizard->LoadTemplate(templatePath, VARIANT_TRUE));
        for (const std::u16string& image : m_qrImages) {
            if (image.empty()) continue;
            CComBSTR path(image);
            Word::CheckHr(wizard->AddQRImage(path));
        }
        LONG error = 0;
        Word::CheckHr(wizard->CreateQuickReport(&error));
        CComPtr<IQelWordWizard> firstWizard;
        Word::CheckHr(wizard->QueryInterface(IID_IQelWordWizard, reinterpret_cast<void**>(&firstWizard)));
        BuildReport(this, firstWizard, m_qrTemplate);
    } catch (const _com_error&) {
    }
    // The images were for this report only; the template stays for the next request.
    m_qrImages.clear();
    wizard.Release();
    m_busy = false;
    return S_OK;
}

HRESULT CTavWordAddinObject::ObjectCreated(IUnknown* pObjUnk)
{
    // A report build or a relinking pass connects the controls it makes itself.
    if (m_busy) return S_OK;
    try {
        if (m_app) MarkIRDocument(m_app);
        if (!pObjUnk) return S_OK;
        switch (KindOfReportedControl(pObjUnk)) {
        case CTL_VIEWER: {
            CComPtr<IQelIRViewer3> viewer;
            if (SUCCEEDED(pObjUnk->QueryInterface(IID_IQelIRViewer3, reinterpret_cast<void**>(&viewer))) && viewer)
                ConnectIRViewer(viewer);
            break;
        }
        case CTL_PROFILE: ConnectProfile(pObjUnk); break;
        case CTL_HISTOGRAM: ConnectHistogram(pObjUnk); break;
        case CTL_PHOTO: ConnectPhoto(pObjUnk); break;
        default: break;
        }
    } catch (const _com_error&) {
    }
    return S_OK;
}

LONG CTavWordAddinObject::KindOfReportedControl(IUnknown* object)
{
    if (!object) return 0;
    for (const ControlInterface& entry : kControlInterfaces) {
        CComPtr<IUnknown> answer;
        const HRESULT hr = object->QueryInterface(*entry.iid, reinterpret_cast<void**>(&answer));
        if (SUCCEEDED(hr) && answer) return entry.kind;
        if (hr != E_NOINTERFACE) return 0;
    }
    return 0;
}

int CTavWordAddinObject::CellNameToIndex(std::u16string_view name)
{
    static constexpr std::u16string_view kCells[] = {u"A1", u"B1", u"A2", u"B2", u"A3", u"B3"};
    for (int i = 0; i < 6; ++i)
        if (name == kCells[i]) return i;
    return -1;
}

// --- _IDTExtensibility2 ---------------------------------------------------------------------------

HRESULT CTavWordAddinObject::OnConnection(IDispatch* Application, ext_ConnectMode, IDispatch*, SAFEARRAY**)
{
    // Once per connection, however often the host connects.
    if (!m_rotCookie) {
        DWORD cookie = 0;
        if (SUCCEEDED(RegisterActiveObject(Identity(), CLSID_CTavWordAddinObject, ACTIVEOBJECT_STRONG, &cookie)))
            m_rotCookie = cookie;
    }

    CComPtr<Word::_Application> app;
    const HRESULT hr = Application ? Application->QueryInterface(Word::IID__Application, reinterpret_cast<void**>(&app))
                                   : E_POINTER;
    if (FAILED(hr) && hr != E_NOINTERFACE) return S_OK;
    // The events go to the application held from now on; a subscription to another one
    // (or a second to the same) would deliver twice.
    UnsubscribeAppEvents();
    m_app = app;

    try {
        if (m_app) {
            m_bars.Attach(this, m_app);
            SetupCommandBars();
            SubscribeAppEvents();
            SetupUserFolders(m_app);
        }
        WriteQuickReportOpenCommand();
    } catch (const _com_error&) {
    }
    return S_OK;
}

HRESULT CTavWordAddinObject::OnDisconnection(ext_DisconnectMode, SAFEARRAY**)
{
    try {
        RevokeActive();
        ClearSumTables();
        ReleasePhotoSinks();
        ReleaseProfileSinks();
        ReleaseHistogramSinks();
        ReleaseViewerSinks();
        // The hidden window's messages that are still to come would find no window.
        DeletePendingSinks();
        DestroyHiddenWindow();
        DetachCommandBars();
    } catch (const _com_error&) {
    }
    // A user's unload comes without the shutdown call: the events must not reach an
    // object the host is about to release.
    UnsubscribeAppEvents();
    return S_OK;
}

HRESULT CTavWordAddinObject::OnAddInsUpdate(SAFEARRAY**) { return S_OK; }

HRESULT CTavWordAddinObject::OnStartupComplete(SAFEARRAY**) { return S_OK; }

HRESULT CTavWordAddinObject::OnBeginShutdown(SAFEARRAY**)
{
    UnsubscribeAppEvents();
    return S_OK;
}

HRESULT CTavWordAddinObject::GetClassInfo(ITypeInfo** ppTI)
{
    if (ppTI) *ppTI = nullptr;
    return E_NOTIMPL;
}

// --- the steps ----------------------------------------------------------------------------------------

bool CTavWordAddinObject::SubscribeAppEvents()
{
    if (m_appEventsCookie) return true;
    if (!m_app) return false;
    CComPtr<IConnectionPointContainer> container;
    if (FAILED(m_app->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))) ||
        !container)
        return false;
    CComPtr<IConnectionPoint> point;
    if (FAILED(container->FindConnectionPoint(Word::IID_ApplicationEvents2, &point)) || !point) return false;
    DWORD cookie = 0;
    if (FAILED(point->Advise(&m_appEventSink, &cookie)) || !cookie) return false;
    m_appEventsPoint = point;
    m_appEventsCookie = cookie;
    return true;
}

void CTavWordAddinObject::UnsubscribeAppEvents()
{
    const DWORD cookie = m_appEventsCookie;
    CComPtr<IConnectionPoint> point;
    point.Attach(m_appEventsPoint.Detach());
    m_appEventsCookie = 0;
    // A host that has quit answers with an error; the sink counts as gone either way.
    if (point && cookie) point->Unadvise(cookie);
}

void CTavWordAddinObject::RevokeActive()
{
    if (const DWORD cookie = m_rotCookie) {
        m_rotCookie = 0;
        RevokeActiveObject(cookie, nullptr);
    }
}

void CTavWordAddinObject::DestroyHiddenWindow()
{
    if (m_hiddenWindow) {
        if (IsWindow(m_hiddenWindow)) DestroyWindow(m_hiddenWindow);
        m_hiddenWindow = nullptr;
    }
}

void CTavWordAddinObject::WriteQuickReportOpenCommand()
{
    CSettingsKeyA key;
    const std::string folder = key.GetInstallPath();
    if (folder.empty()) return;
    key.SetQuickReportOpenCommand(QuickReportOpenCommand(folder).c_str());
}

// The program is named by its quoted path, so an install folder with blanks still names
// that program and no other.
std::string CTavWordAddinObject::QuickReportOpenCommand(const std::string& installFolder)
{
    const bool separated = !installFolder.empty() && (installFolder.back() == '/' || installFolder.back() == '\\');
    return "\"" + installFolder + (separated ? "" : "/") + "Kestrum.exe\" \"%1\"";
}

void CTavWordAddinObject::ClearSumTables() { m_sumTables.clear(); }

int CTavWordAddinObject::SetupCommandBars() { return m_bars.Setup(); }

void CTavWordAddinObject::DetachCommandBars() { m_bars.Detach(); }

void CTavWordAddinObject::OnDrawToolChanged(IUnknown*, short drawTool)
{
    // The viewer is the caller's; it is not kept.
    m_drawTool = drawTool;
    try {
        m_bars.SetPressedTool(drawTool);
    } catch (const _com_error&) {
    }
}
