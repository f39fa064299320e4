// The viewer's test support (see ViewerTesting.h).
#include "ViewerTesting.h"

#include "QelTables.h"

#include "TavWordAddin.h"
#include "com/bstr.h"
#include "com/combase.h"
#include "com/connpoint.h"
#include "com/dispatch_table.h"
#include "com/object.h"
#include "testing/support.h"
#include "win/registry.h"
#include "win/text.h"
#include "win/window.h"

namespace viewertest {

namespace {

// Runs regsvr32 silently on the module in the tests' binary directory. The result is true only
// when the program exits with 0.
bool Register(const char* module)
{
    return qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / module).string()}) == 0;
}

// StringFromGUID2 writes the braced form, which fits well within the 64-character buffer.
std::string GuidText(REFCLSID clsid)
{
    char16_t text[64] = {};
    StringFromGUID2(clsid, text, 64);
    return win::WideToUtf8(text);
}

// The variant holds no allocated data, so callers may drop it without VariantClear. I2 below works
// the same way.
VARIANT I4(LONG value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

VARIANT I2(SHORT value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I2;
    v.iVal = value;
    return v;
}

// The add-in object in the running object table.
class CRecordingAddInObject : public com::DualImpl<ITavWordAddinObject, ITavWordAddinObjectNotImpl> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CRecordingAddInObject, ITavWordAddinObject>(),
        com::Entry<CRecordingAddInObject, ITavWordAddinObject, IDispatch>(),
    };
    HRESULT STDMETHODCALLTYPE ObjectCreated(IUnknown* pObjUnk) override
    {
        // Each report is held through a CComPtr, so the reported object stays alive until Clear or
        // the add-in's end.
        reports.emplace_back(pObjUnk);
        return S_OK;
    }
    std::vector<CComPtr<IUnknown>> reports;
};

// Casting the interface pointer to the class is valid only because object_ was made as a
// CRecordingAddInObject. The QueryInterface reference ends here while object_ keeps the object
// alive.
CRecordingAddInObject* AddInOf(IUnknown* object)
{
    CComQIPtr<ITavWordAddinObject> addIn{object};
    return static_cast<CRecordingAddInObject*>(addIn.p);
}

}  // namespace

// ---- registration -----------------------------------------------------------------------

bool RegisterViewerServers()
{
    // The && chain stops at the first module that fails, so later modules are not registered after
    // a failure.
    return Register("QELSDK.so") && Register("QelIRDlgMgr.so") && Register("QelTables.so") &&
           Register("ViewerTestServer.so");
}

bool RegisterTableManagerDouble() { return Register("ViewerTableManagerDouble.so"); }

void UnregisterTableManager()
{
    // Deletes the whole HKCR\CLSID\{guid} tree, so afterwards neither the real table manager nor
    // the double can be created by class id.
    const std::u16string key = win::Utf8ToWide("CLSID\\" + GuidText(CLSID_QelTableManager));
    RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
}

bool ViewerTest::registered_ = false;

// Registration runs once per suite. Each test's SetUp then asserts the result, so a failure shows
// in every test instead of aborting the suite.
void ViewerTest::SetUpTestSuite() { registered_ = RegisterViewerServers(); }

void ViewerTest::SetUp() { ASSERT_TRUE(registered_) << "regsvr32 could not register the viewer's servers"; }

bool ActiveViewerTest::doubleRegistered_ = false;

void ActiveViewerTest::SetUpTestSuite()
{
    ViewerTest::SetUpTestSuite();
    // The double is registered after the real servers, so its entry replaces the table manager's
    // class id that QelTables.so wrote.
    doubleRegistered_ = RegisterTableManagerDouble();
}

void ActiveViewerTest::SetUp()
{
    ViewerTest::SetUp();
    ASSERT_TRUE(doubleRegistered_);
    // This makes a separate double only to reach the per-process journal; the viewer's own double
    // writes to the same journal.
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_QelTableManager, nullptr, CLSCTX_ALL, IID_IUnknown,
                                     reinterpret_cast<void**>(&tables)));
    ASSERT_EQ(S_OK, host.Create());
    ASSERT_EQ(S_OK, host.Activate());
    ASSERT_EQ(S_OK, events.Connect(host.Viewer()));
    id = host.Object()->Identifier();
    // Cleared after Create, Activate and Connect, so a test sees only the table manager calls made
    // by its own steps.
    ClearTableManagerJournal(tables);
}

// ---- hosting --------------------------------------------------------------------------------

ViewerHost::ViewerHost(const RECT& place) { container_.place = place; }

ViewerHost::~ViewerHost() { Remove(); }

HRESULT ViewerHost::Create()
{
    // Any earlier viewer is removed first, so Create can be called again on the same host.
    Remove();
    ole::COleSite* site = nullptr;
    HRESULT hr = ole::COleSite::Create(CLSID_QelIRViewer, &container_, &site);
    if (FAILED(hr)) return hr;
    site_.Attach(site);
    // If the QueryInterface, InitNew or Advise step fails, site_ stays attached; Remove, which the
    // destructor also runs, releases it.
    hr = site_->Object()->QueryInterface(IID_IQelIRViewer3, reinterpret_cast<void**>(&viewer_));
    if (FAILED(hr)) return hr;
    hr = site_->InitNew();
    if (FAILED(hr)) return hr;
    return site_->Advise();
}

HRESULT ViewerHost::Activate() { return site_ ? site_->Activate() : E_UNEXPECTED; }

HRESULT ViewerHost::Deactivate() { return site_ ? site_->Deactivate() : E_UNEXPECTED; }

void ViewerHost::Remove()
{
    // The viewer reference is dropped before the site removes the object from the container.
    viewer_.Release();
    if (site_) site_->Remove();
    site_.Release();
}

CQelIRViewer* ViewerHost::Object() const
{
    // The pointer is cast first to IQelIRViewer3, then to the class. This is valid only because
    // the class id creates a CQelIRViewer.
    return viewer_ ? static_cast<CQelIRViewer*>(static_cast<IQelIRViewer3*>(viewer_.p)) : nullptr;
}

HWND ViewerHost::Window() const { return site_ ? site_->ControlWindow() : nullptr; }

// Both accessors give null before Create and after Remove, because they test viewer_ first.
IQelIRSDK* ViewerHost::Sdk() const { return viewer_ ? Object()->Sdk() : nullptr; }

IQelTableManager2* ViewerHost::TableManager() const { return viewer_ ? Object()->TableManager() : nullptr; }

// ---- the add-in -------------------------------------------------------------------------------

RecordingAddIn::RecordingAddIn()
{
    // When creation fails, object_ stays null and cookie_ stays 0.
    if (FAILED(com::Object<CRecordingAddInObject>::CreateInstance(IID_IUnknown, reinterpret_cast<void**>(&object_))))
        return;
    // ACTIVEOBJECT_STRONG makes the running object table hold a reference. A cookie of 0 is what
    // Registered reports as not registered.
    if (FAILED(RegisterActiveObject(object_, CLSID_CTavWordAddinObject, ACTIVEOBJECT_STRONG, &cookie_))) cookie_ = 0;
}

RecordingAddIn::~RecordingAddIn()
{
    // The object is revoked only when it was registered. object_'s reference is released
    // afterwards by its CComPtr.
    if (cookie_) RevokeActiveObject(cookie_, nullptr);
}

const std::vector<CComPtr<IUnknown>>& RecordingAddIn::Reports() const { return AddInOf(object_)->reports; }

void RecordingAddIn::Clear() { AddInOf(object_)->reports.clear(); }

// ---- the viewer's events ----------------------------------------------------------------------

ViewerEventRecorder::~ViewerEventRecorder() { Disconnect(); }

void ViewerEventRecorder::record(const std::string& line)
{
    // The line is stored before onEvent runs, so the callback already finds it in Lines().
    lines_.push_back(line);
    if (onEvent) onEvent(line);
}

HRESULT ViewerEventRecorder::Connect(IUnknown* viewer)
{
    // Disconnecting first means a recorder holds at most one connection at a time.
    Disconnect();
    CComQIPtr<IConnectionPointContainer> container{viewer};
    if (!container) return E_NOINTERFACE;
    HRESULT hr = container->FindConnectionPoint(IID__IQelIRViewerEvents, &point_);
    if (FAILED(hr)) return hr;
    hr = point_->Advise(static_cast<_IQelIRViewerEvents*>(this), &cookie_);
    // After a failed Advise the point is dropped, so a later Disconnect does nothing.
    if (FAILED(hr)) point_.Release();
    return hr;
}

void ViewerEventRecorder::Disconnect()
{
    // Unadvise is called only when both a point and a cookie exist. The cookie is reset either way
    // so that a second Disconnect is harmless.
    if (point_ && cookie_) point_->Unadvise(cookie_);
    cookie_ = 0;
    point_.Release();
}

std::vector<std::string> ViewerEventRecorder::LinesOf(const std::string& prefix) const
{
    std::vector<std::string> out;
    // A line matches only when the prefix is the whole first word. For example, "Focus" matches
    // "Focus 3 1" and "Focus", but not "FocusLost 3".
    for (const std::string& line : lines_)
        if (line.compare(0, prefix.size(), prefix) == 0 &&
            (line.size() == prefix.size() || line[prefix.size()] == ' '))
            out.push_back(line);
    return out;
}

void ViewerEventRecorder::Clear()
{
    lines_.clear();
    // Locales and flags are kept per Invoke, not per line, so all three are cleared together.
    locales_.clear();
    flags_.clear();
}

HRESULT STDMETHODCALLTYPE ViewerEventRecorder::Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                                      DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                                      EXCEPINFO* pExcepInfo, UINT* puArgErr)
{
    // The locale and flags are recorded before the base Invoke dispatches to the typed handlers
    // below.
    locales_.push_back(lcid);
    flags_.push_back(wFlags);
    return _IQelIRViewerEventsSink::Invoke(dispIdMember, riid, lcid, wFlags, pDispParams, pVarResult, pExcepInfo,
                                           puArgErr);
}

void ViewerEventRecorder::Updated(LONG nID, LONG nMsg, LONG nEvents, LONG wParam, LONG lParam)
{
    record("Updated " + std::to_string(nID) + " " + std::to_string(nMsg) + " " + std::to_string(nEvents) +
                     " " + std::to_string(wParam) + " " + std::to_string(lParam));
}
void ViewerEventRecorder::Destroyed(LONG nID) { record("Destroyed " + std::to_string(nID)); }
void ViewerEventRecorder::Created(LONG nID) { record("Created " + std::to_string(nID)); }
void ViewerEventRecorder::DrawToolChanged(SHORT newTool) { record("DrawToolChanged " + std::to_string(newTool)); }
void ViewerEventRecorder::SoundEnd() { record("SoundEnd"); }
void ViewerEventRecorder::Focus(LONG nID, LONG bFocus)
{
    record("Focus " + std::to_string(nID) + " " + std::to_string(bFocus));
}

// ---- the SDK's events as the viewer receives them ---------------------------------------------

HRESULT InvokeSink(IDispatch* sink, DISPID dispid, const std::vector<VARIANT>& declaredOrder)
{
    if (!sink) return E_POINTER;
    // IDispatch expects the last declared argument first. For example, {a1, a2, a3, a4} becomes
    // rgvarg {a4, a3, a2, a1}.
    std::vector<VARIANT> reversed(declaredOrder.rbegin(), declaredOrder.rend());
    // There are no named arguments, and rgvarg is null when there are none at all, as for the
    // capture events.
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    // No result or exception information is requested, so only the HRESULT comes back.
    return sink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
}

HRESULT FireSdkUpdated(IDispatch* mgrSink, LONG a1, LONG a2, LONG a3, LONG a4)
{
    return InvokeSink(mgrSink, _IQelMgrEvents::DISPID_Updated, {I4(a1), I4(a2), I4(a3), I4(a4)});
}

HRESULT FireQelInvalidate(IDispatch* guiSink)
{
    // The four SHORT arguments are the fixed values 0, 0, 10 and 10, given in declared order.
    return InvokeSink(guiSink, _IQelGUIEvents::DISPID_QelInvalidate, {I2(0), I2(0), I2(10), I2(10)});
}

HRESULT FireSetQelMouseCursor(IDispatch* guiSink, SHORT cursor)
{
    return InvokeSink(guiSink, _IQelGUIEvents::DISPID_SetQelMouseCursor, {I2(cursor)});
}

HRESULT FireSetMouseCapture(IDispatch* guiSink)
{
    return InvokeSink(guiSink, _IQelGUIEvents::DISPID_SetMouseCapture, {});
}

HRESULT FireReleaseMouseCapture(IDispatch* guiSink)
{
    return InvokeSink(guiSink, _IQelGUIEvents::DISPID_ReleaseMouseCapture, {});
}

// ---- messages ---------------------------------------------------------------------------------

namespace {

// Every live counter is listed here because the shared static Proc has no other way to find the
// counter for a window.
std::vector<MessageCounter*>& Counters()
{
    static std::vector<MessageCounter*> counters;
    return counters;
}

}  // namespace

MessageCounter::MessageCounter(HWND window, UINT message) : window_(window), message_(message)
{
    Counters().push_back(this);
    // SetWindowLongPtrW returns the window's earlier procedure, which is kept for chaining and for
    // restoring.
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MessageCounter::Proc)));
}

MessageCounter::~MessageCounter()
{
    // The earlier procedure is put back only while the window still exists.
    if (IsWindow(window_)) SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    std::erase(Counters(), this);
}

LRESULT CALLBACK MessageCounter::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The first counter for the window is used, which is why only one counter per window is
    // supported. Every message, counted or not, goes on to that counter's earlier procedure.
    for (MessageCounter* counter : Counters()) {
        if (counter->window_ != hwnd) continue;
        if (msg == counter->message_) ++counter->count_;
        return CallWindowProcW(counter->previous_, hwnd, msg, wParam, lParam);
    }
    // If no counter holds this window any more, the message falls back to DefWindowProcW.
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// ---- the table manager double ---------------------------------------------------------------

namespace {

// The identities of the sinks connected to source's point of iid; false when it has none.
bool ConnectedSinks(IUnknown* source, REFIID iid, std::vector<CComPtr<IUnknown>>& sinks)
{
    CComQIPtr<IConnectionPointContainer> container{source};
    CComPtr<IConnectionPoint> point;
    if (!container || FAILED(container->FindConnectionPoint(iid, &point))) return false;
    CComPtr<IEnumConnections> connections;
    if (FAILED(point->EnumConnections(&connections)) || !connections) return false;
    CONNECTDATA data{};
    ULONG fetched = 0;
    // The loop reads one connection at a time until Next stops returning S_OK.
    while (connections->Next(1, &data, &fetched) == S_OK && fetched == 1) {
        CComPtr<IUnknown> identity;
        if (data.pUnk) {
            // Each sink is compared by its IUnknown identity. The pUnk that Next handed out is
            // released here.
            data.pUnk->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
            data.pUnk->Release();
        }
        // A null entry is still pushed when pUnk is null or QueryInterface fails, so it counts in
        // ConnectionCount.
        sinks.push_back(identity);
    }
    return true;
}

}  // namespace

int ConnectionCount(IUnknown* source, REFIID iid)
{
    std::vector<CComPtr<IUnknown>> sinks;
    return ConnectedSinks(source, iid, sinks) ? static_cast<int>(sinks.size()) : -1;
}

int ConnectionsOf(IUnknown* source, REFIID iid, IUnknown* sink)
{
    std::vector<CComPtr<IUnknown>> sinks;
    if (!ConnectedSinks(source, iid, sinks)) return -1;
    CComPtr<IUnknown> wanted;
    // A null sink leaves wanted null. Null entries are skipped by the s && check, so a null sink
    // counts 0.
    if (sink) sink->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&wanted));
    int count = 0;
    for (const CComPtr<IUnknown>& s : sinks)
        if (s && s.p == wanted.p) ++count;
    return count;
}

std::vector<const IUnknown*> ConnectedIdentities(IUnknown* source, REFIID iid)
{
    std::vector<CComPtr<IUnknown>> sinks;
    // When the source has no such point, the result is simply empty instead of -1.
    ConnectedSinks(source, iid, sinks);
    std::vector<const IUnknown*> out;
    // The references end when sinks is destroyed, so the addresses are only good for comparing.
    for (const CComPtr<IUnknown>& s : sinks) out.push_back(s.p);
    return out;
}

const IUnknown* IdentityOf(IUnknown* object)
{
    CComPtr<IUnknown> identity;
    // Only the address survives, because the reference is released on return.
    if (object) object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    return identity.p;
}

// For example, "a\n\nb\n" gives {"a", "", "b"}: an empty segment between line ends is kept, while
// nothing follows the final "\n".
std::vector<std::string> SplitLines(const std::u16string& text)
{
    std::vector<std::string> lines;
    std::string current;
    for (const char c : win::WideToUtf8(text)) {
        if (c == '\n') {
            lines.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // A last line without "\n" is kept; an empty remainder is not.
    if (!current.empty()) lines.push_back(current);
    return lines;
}

std::vector<std::string> TableManagerJournal(IUnknown* tableManagerDouble)
{
    CComQIPtr<ITableManagerJournal> journal{tableManagerDouble};
    if (!journal) {
        // ADD_FAILURE marks the test failed without stopping it; the caller gets an empty journal.
        ADD_FAILURE() << "the table manager is not the double";
        return {};
    }
    CComBSTR lines;
    journal->get_Journal(&lines);
    // A null BSTR is read as empty text, giving no lines.
    return SplitLines(lines.m_str ? std::u16string(lines.m_str, lines.Length()) : std::u16string());
}

void ClearTableManagerJournal(IUnknown* tableManagerDouble)
{
    CComQIPtr<ITableManagerJournal> journal{tableManagerDouble};
    if (journal)
        journal->ClearJournal();
    else
        ADD_FAILURE() << "the table manager is not the double";
}

void FailTableManagerMember(IUnknown* tableManagerDouble, const std::u16string& member, HRESULT hr)
{
    CComQIPtr<ITableManagerJournal> journal{tableManagerDouble};
    if (!journal) {
        ADD_FAILURE() << "the table manager is not the double";
        return;
    }
    // The double converts the name back to UTF-8 and matches it exactly against "SetIRSDK",
    // "UpdateTableMgr" or "ReplaceTable".
    CComBSTR name(member.c_str());
    journal->FailMember(name, hr);
}

}  // namespace viewertest
