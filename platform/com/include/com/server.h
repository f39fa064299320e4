// In-process servers: the class factory and the module helper behind the four entry
// points every server exports.
//
// A server describes itself in static tables and forwards its entry points:
//
//     constexpr com::ServerClass kClasses[] = {
//         {&CLSID_QelIRSDK, u"QelIRSDK Class", u"QELSDK.QelIRSDK.1", u"QELSDK.QelIRSDK",
//          u"Apartment", &LIBID_QELSDKLib, &com::CreatorOf<CQelIRSDK>},
//     };
//     constexpr com::ServerTypeLib kTypeLib{&LIBID_QELSDKLib, 1, 0, u"QELSDKLib"};
//     constexpr com::ServerInterface kInterfaces[] = {{&IID_IQelIRSDK, u"IQelIRSDK"}, ...};
//     com::ServerModule g_module({kClasses, &kTypeLib, kInterfaces, {}});
//     QEL_SERVER_ENTRY_POINTS(g_module)
//
// What registration writes under HKEY_CLASSES_ROOT, for each class, after deleting
// CLSID\{clsid} with everything below it (so that no stale key or value survives a
// second registration; the CLSID key itself stays):
//   CLSID\{clsid}                          default = description
//   CLSID\{clsid}\ProgID                   default = program id
//   CLSID\{clsid}\VersionIndependentProgID default = version-independent program id
//   CLSID\{clsid}\InprocServer32           default = the module's full path, ThreadingModel
//   CLSID\{clsid}\Programmable
//   CLSID\{clsid}\TypeLib                  default = {libid}
//   <program id>                           default = description; \CLSID default = {clsid}
//   <version-independent program id>       default = description; \CLSID, \CurVer = program id
// and for a control class (ServerClass::control) also:
//   CLSID\{clsid}\Control, \Insertable     empty keys
//   CLSID\{clsid}\ToolboxBitmap32          default = "<module's full path>, <bitmap number>"
//   CLSID\{clsid}\MiscStatus               default = "0"; \1 default = the status bits of
//                                          the content aspect, in decimal
//   CLSID\{clsid}\Version                  default = the control's version ("1.0")
// for the type library:
//   TypeLib\{libid}\<major.minor>          default = library name
//   TypeLib\{libid}\<major.minor>\0\win32  default = the module's full path
//   TypeLib\{libid}\<major.minor>\FLAGS    default = "0"
// for each interface:
//   Interface\{iid}                        default = name; \TypeLib default = {libid}, Version
// and then the server's own extra entries (add-in keys and the like).
//
// Unregistering removes the same keys; a key that is already gone counts as removed, so
// unregistering twice is harmless. A program id is removed only while it still names
// this server's class. Any failure is reported as SELFREG_E_CLASS.
#pragma once

#include <atomic>
#include <new>
#include <span>
#include <string>

#include "com/object.h"
#include "win/module.h"

namespace com {

// Creates an object of one class and answers riid from it.
using CreatorFn = HRESULT (*)(REFIID riid, void** ppv);
// Creates an object of one class inside an outer object (which must ask for IUnknown).
using AggregatedCreatorFn = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);

template <class T>
HRESULT CreatorOf(REFIID riid, void** ppv)
{
    return Object<T>::CreateInstance(riid, ppv);
}

template <class T>
HRESULT AggregatedCreatorOf(IUnknown* outer, REFIID riid, void** ppv)
{
    return Aggregated<T>::CreateInstance(outer, riid, ppv);
}

// What registration writes for a class that is an ActiveX control.
struct ServerControl {
    WORD toolboxBitmap;      // the bitmap resource a container's toolbox shows
    DWORD miscStatus;        // OLEMISC_* bits of the content aspect
    const OLECHAR* version;  // "1.0"
};

struct ServerClass {
    const CLSID* clsid;
    const OLECHAR* description;
    const OLECHAR* progId;                    // "Server.Class.1"; null: none
    const OLECHAR* versionIndependentProgId;  // "Server.Class"; null: none
    const OLECHAR* threadingModel;            // "Apartment", "Both", ...; null: no value
    const GUID* typeLibId;                    // null: no TypeLib key
    CreatorFn create;
    const ServerControl* control = nullptr;  // null: not a control
    AggregatedCreatorFn createAggregated = nullptr;  // null: the class cannot be aggregated
};

struct ServerTypeLib {
    const GUID* libid;
    WORD majorVersion;
    WORD minorVersion;
    const OLECHAR* name;
};

struct ServerInterface {
    const IID* iid;
    const OLECHAR* name;
};

enum class RegistryRoot { ClassesRoot, CurrentUser, LocalMachine };

// One extra key or value a server registers beyond its classes.
struct ServerRegistryEntry {
    RegistryRoot root;
    const OLECHAR* key;        // path below the root, with backslashes
    const OLECHAR* valueName;  // null: the key's default value
    DWORD type;                // REG_SZ, REG_DWORD, or REG_NONE for the key alone
    const OLECHAR* text;       // REG_SZ data
    DWORD number;              // REG_DWORD data
    // Unregistering deletes the key with everything below it (true), or only this
    // value, leaving a key that others share (false).
    bool removeKey;
};

struct ServerDescription {
    std::span<const ServerClass> classes;
    const ServerTypeLib* typeLib = nullptr;
    std::span<const ServerInterface> interfaces;
    std::span<const ServerRegistryEntry> extraEntries;
};

// Writes the registration of the server whose module file is modulePath (a relative
// path is made absolute).
HRESULT RegisterServer(const ServerDescription& server, LPCOLESTR modulePath);
HRESULT UnregisterServer(const ServerDescription& server);
// The full path of the module that holds the given address; empty when none.
std::u16string ModulePathOf(const void* address);

// A class factory for one creator, and for the aggregated form when the class has one.
class ClassFactory final : public IClassFactory {
public:
    explicit ClassFactory(CreatorFn create, AggregatedCreatorFn createAggregated = nullptr) noexcept
        : create_(create), createAggregated_(createAggregated)
    {
        ModuleLock();
    }
    ~ClassFactory() { ModuleUnlock(); }
    ClassFactory(const ClassFactory&) = delete;
    ClassFactory& operator=(const ClassFactory&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
        AddRef();
        *ppv = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override
    {
        if (!ppvObject) return E_POINTER;
        *ppvObject = nullptr;
        if (pUnkOuter) {
            // An outer object holds its inner one by the inner IUnknown and nothing else.
            if (!createAggregated_ || riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
            return createAggregated_(pUnkOuter, riid, ppvObject);
        }
        return create_(riid, ppvObject);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override
    {
        if (fLock)
            ModuleLock();
        else
            ModuleUnlock();
        return S_OK;
    }

private:
    CreatorFn create_;
    AggregatedCreatorFn createAggregated_;
    std::atomic<ULONG> refs_{1};
};

// The module helper: a static object of the server module (its address tells which
// module file to register), whose four calls the exported entry points forward to.
class ServerModule {
public:
    explicit ServerModule(const ServerDescription& server) noexcept : server_(server) {}
    ServerModule(const ServerModule&) = delete;
    ServerModule& operator=(const ServerModule&) = delete;

    // CLASS_E_CLASSNOTAVAILABLE for a class the server does not have.
    HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) const noexcept
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        for (const ServerClass& c : server_.classes) {
            if (*c.clsid != rclsid) continue;
            ClassFactory* factory = new (std::nothrow) ClassFactory(c.create, c.createAggregated);
            if (!factory) return E_OUTOFMEMORY;
            const HRESULT hr = factory->QueryInterface(riid, ppv);
            factory->Release();
            return hr;
        }
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    // S_OK when no object of this module is alive and no lock is held, S_FALSE otherwise.
    HRESULT DllCanUnloadNow() const noexcept { return ModuleLockCount() == 0 ? S_OK : S_FALSE; }
    HRESULT DllRegisterServer() const noexcept
    {
        const std::u16string path = ModulePathOf(this);
        if (path.empty()) return SELFREG_E_CLASS;
        return RegisterServer(server_, path.c_str());
    }
    HRESULT DllUnregisterServer() const noexcept { return UnregisterServer(server_); }

    const ServerDescription& Description() const noexcept { return server_; }

private:
    ServerDescription server_;
};

}  // namespace com

// Defines the four exported entry points of a server module, forwarding to a
// com::ServerModule object.
#define QEL_SERVER_ENTRY_POINTS(module)                                                                      \
    extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, \
                                                                                LPVOID* ppv)                 \
    {                                                                                                        \
        return (module).DllGetClassObject(rclsid, riid, ppv);                                                \
    }                                                                                                        \
    extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return (module).DllCanUnloadNow(); } \
    extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer()                            \
    {                                                                                                        \
        return (module).DllRegisterServer();                                                                 \
    }                                                                                                        \
    extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer()                          \
    {                                                                                                        \
        return (module).DllUnregisterServer();                                                               \
    }
