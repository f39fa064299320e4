// WordTestAddIn.so: COM add-ins for the word processor's tests. The recording add-in
// writes every call it gets from its host, every application event it hears and every
// control that reports its window's creation to one log of the module; the test reads it
// (and adds its own lines) through the module's exported functions. While connected it
// stands in the running object table under its class id, where the controls find it.
// The refusing add-in fails its connection.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "AddInReport.h"
#include "FakeControl.h"

#include "com/atl.h"
#include "com/server.h"
#include "win/registry.h"
#include "win/text.h"
#include "word/word.h"

using namespace AddInDesignerObjects;
using faketest::CLSID_RecordingAddIn;
using faketest::CLSID_RefusingAddIn;
using faketest::IAddInReport;

namespace {

std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

// A line of the log. When the add-in runs in another process (the host program), the
// test names a file in QEL_TEST_ADDIN_LOG and reads the lines from there.
void Record(const std::string& line)
{
    Log().push_back(line);
    if (const char* file = std::getenv("QEL_TEST_ADDIN_LOG"); file && *file)
        std::ofstream(file, std::ios::app) << line << "\n";
}

// Whether a word processor stands in the running object table, as clients find it.
bool WordRegistered()
{
    CComPtr<IUnknown> running;
    return SUCCEEDED(GetActiveObject(Word::CLSID_Application, nullptr, &running)) && running;
}

std::string Text(BSTR b)
{
    std::string s = b ? win::WideToUtf8(std::u16string(b, SysStringLen(b))) : std::string();
    SysFreeString(b);
    return s;
}

// The host must hand every call an empty vector of variants as the custom argument; a
// line of the log says so when it did not.
std::string CustomFault(SAFEARRAY** custom)
{
    if (!custom || !*custom) return " (custom argument null)";
    VARTYPE vt = VT_EMPTY;
    LONG lower = 0, upper = 0;
    if (SafeArrayGetDim(*custom) != 1 || FAILED(SafeArrayGetVartype(*custom, &vt)) || vt != VT_VARIANT ||
        FAILED(SafeArrayGetLBound(*custom, 1, &lower)) || FAILED(SafeArrayGetUBound(*custom, 1, &upper)) ||
        upper >= lower)
        return " (custom argument not an empty array of variants)";
    return {};
}

template <class I>
class NoDispatch : public I {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override
    {
        if (n) *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
};

std::string EventName(DISPID id)
{
    switch (id) {
    case Word::DISPID_AppQuit: return "Quit";
    case Word::DISPID_AppDocumentChange: return "DocumentChange";
    case Word::DISPID_AppDocumentOpen: return "DocumentOpen";
    case Word::DISPID_AppDocumentBeforeClose: return "DocumentBeforeClose";
    case Word::DISPID_AppDocumentBeforePrint: return "DocumentBeforePrint";
    case Word::DISPID_AppDocumentBeforeSave: return "DocumentBeforeSave";
    case Word::DISPID_AppNewDocument: return "NewDocument";
    default: return "event " + std::to_string(id);
    }
}

// The add-in's sink of the application's events.
class EventSink : public NoDispatch<IDispatch> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<EventSink, IDispatch>(),
        com::EntryForId<EventSink, IDispatch>(Word::IID_ApplicationEvents2),
    };
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override
    {
        std::string line = EventName(id);
        if (params && params->cArgs > 0 && params->rgvarg[params->cArgs - 1].vt == VT_DISPATCH) {
            CComQIPtr<Word::_Document> doc(params->rgvarg[params->cArgs - 1].pdispVal);
            BSTR name = nullptr;
            if (doc && SUCCEEDED(doc->get_Name(&name))) line += " " + Text(name);
        }
        if ((id == Word::DISPID_AppDocumentOpen || id == Word::DISPID_AppNewDocument) && WordRegistered())
            line += " (word registered)";
        if (id == Word::DISPID_AppDocumentBeforeSave && params && params->cArgs == 3 &&
            params->rgvarg[1].vt == (VT_BYREF | VT_BOOL) && *params->rgvarg[1].pboolVal)
            line += " SaveAsUI";
        // A test of another process asks for the print to be cancelled through the
        // environment, as it names the log file.
        if (id == Word::DISPID_AppDocumentBeforePrint && params && params->cArgs == 2 &&
            params->rgvarg[0].vt == (VT_BYREF | VT_BOOL) && std::getenv("QEL_TEST_ADDIN_CANCEL_PRINT")) {
            *params->rgvarg[0].pboolVal = VARIANT_TRUE;
            line += " cancelled";
        }
        Record(line);
        return S_OK;
    }
};

class RecordingAddIn : public NoDispatch<_IDTExtensibility2>, public IAddInReport {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<RecordingAddIn, _IDTExtensibility2>(),
        com::Entry<RecordingAddIn, _IDTExtensibility2, IDispatch>(),
        com::Entry<RecordingAddIn, IAddInReport>(),
    };
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }

    HRESULT STDMETHODCALLTYPE OnConnection(IDispatch* Application, ext_ConnectMode ConnectMode, IDispatch* AddInInst,
                                           SAFEARRAY** custom) override
    {
        // Controls created from now on find the add-in; a second connection does not
        // enter it twice.
        if (!rotCookie_ &&
            FAILED(RegisterActiveObject(static_cast<_IDTExtensibility2*>(this), CLSID_RecordingAddIn,
                                        ACTIVEOBJECT_STRONG, &rotCookie_)))
            rotCookie_ = 0;
        CComQIPtr<Office::COMAddIn> self(AddInInst);
        BSTR progId = nullptr;
        if (self) self->get_ProgId(&progId);
        name_ = Text(progId);
        CComQIPtr<Word::_Application> app(Application);
        Record(name_ + " OnConnection " + std::to_string(ConnectMode) + (app ? " with _Application" : "") +
                        CustomFault(custom));
        if (!app) return E_NOINTERFACE;
        CComQIPtr<IConnectionPointContainer> container(app);
        if (!container || FAILED(container->FindConnectionPoint(Word::IID_ApplicationEvents2, &point_))) return E_FAIL;
        CComPtr<IDispatch> sink;
        com::Object<EventSink>::CreateInstance(IID_IDispatch, reinterpret_cast<void**>(&sink));
        return point_->Advise(sink, &cookie_);
    }
    HRESULT STDMETHODCALLTYPE OnDisconnection(ext_DisconnectMode RemoveMode, SAFEARRAY** custom) override
    {
        revoke();
        Record(name_ + " OnDisconnection " + std::to_string(RemoveMode) + CustomFault(custom));
        unadvise();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnAddInsUpdate(SAFEARRAY** custom) override
    {
        Record(name_ + " OnAddInsUpdate" + CustomFault(custom));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnStartupComplete(SAFEARRAY** custom) override
    {
        Record(name_ + " OnStartupComplete" + CustomFault(custom));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnBeginShutdown(SAFEARRAY** custom) override
    {
        Record(name_ + " OnBeginShutdown" + CustomFault(custom));
        unadvise();
        return S_OK;
    }

    // A control's report: its identifier names it in the log (it is known before the
    // window exists and travels with the control's stored state).
    HRESULT STDMETHODCALLTYPE ObjectCreated(IUnknown* control) override
    {
        std::string name = "?";
        CComQIPtr<faketest::IFakeControl> fake(control);
        long id = 0;
        if (fake && SUCCEEDED(fake->get_Identifier(&id))) name = std::to_string(id);
        Record("ObjectCreated " + name);
        return S_OK;
    }

    void FinalRelease()
    {
        revoke();
        Record(name_ + " released");
    }

protected:
    std::string name_;

private:
    void unadvise()
    {
        if (point_ && cookie_) point_->Unadvise(cookie_);
        cookie_ = 0;
        point_ = nullptr;
    }
    void revoke()
    {
        if (const DWORD cookie = rotCookie_) {
            rotCookie_ = 0;
            RevokeActiveObject(cookie, nullptr);
        }
    }
    CComPtr<IConnectionPoint> point_;
    DWORD cookie_ = 0;
    DWORD rotCookie_ = 0;
};

// Fails its connection, as an add-in that cannot start does.
class RefusingAddIn : public RecordingAddIn {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<RefusingAddIn, _IDTExtensibility2>(),
        com::Entry<RefusingAddIn, _IDTExtensibility2, IDispatch>(),
    };
    RefusingAddIn() { name_ = "refusing"; }
    HRESULT STDMETHODCALLTYPE OnConnection(IDispatch*, ext_ConnectMode, IDispatch*, SAFEARRAY**) override
    {
        Record("refusing OnConnection");
        return E_FAIL;
    }
};

#define ADDIN_KEY u"Software\\Microsoft\\Office\\Word\\Addins\\QelWordTest.RecordingAddIn"

constexpr com::ServerClass kClasses[] = {
    {&CLSID_RecordingAddIn, u"Recording add-in", u"QelWordTest.RecordingAddIn", nullptr, u"Apartment", nullptr,
     &com::CreatorOf<RecordingAddIn>},
    {&CLSID_RefusingAddIn, u"Refusing add-in", u"QelWordTest.RefusingAddIn", nullptr, u"Apartment", nullptr,
     &com::CreatorOf<RefusingAddIn>},
};

constexpr com::ServerRegistryEntry kExtraEntries[] = {
    {com::RegistryRoot::CurrentUser, ADDIN_KEY, u"FriendlyName", REG_SZ, u"Recording add-in", 0, true},
    {com::RegistryRoot::CurrentUser, ADDIN_KEY, u"LoadBehavior", REG_DWORD, nullptr, 3, true},
};

com::ServerModule g_module({kClasses, nullptr, {}, kExtraEntries});

}  // namespace

QEL_SERVER_ENTRY_POINTS(g_module)

// The log, one line each, for the test.
extern "C" __attribute__((visibility("default"))) HRESULT RecordingAddInLog(BSTR* lines)
{
    std::string text;
    for (const std::string& line : Log()) text += line + "\n";
    const std::u16string wide = win::Utf8ToWide(text);
    *lines = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return S_OK;
}

extern "C" __attribute__((visibility("default"))) void RecordingAddInNote(const char* line) { Record(line); }

extern "C" __attribute__((visibility("default"))) void RecordingAddInClear() { Log().clear(); }
