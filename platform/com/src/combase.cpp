// Apartments (nominal), task memory, and object creation through the registry.
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "builtin_classes.h"
#include "com/combase.h"
#include "registry_text.h"
#include "win/module.h"

namespace {

thread_local int t_initCount = 0;

// Server libraries loaded for class objects: each is loaded once per process and stays
// loaded, so the objects and factories it handed out never outlive their code.
struct ServerLibraries {
    // Re-entrant: a library's start-up code may itself create objects of another server.
    std::recursive_mutex mutex;
    std::map<std::u16string, HMODULE> loaded;
};

ServerLibraries& server_libraries()
{
    // Never destroyed: libraries stay loaded until the process ends.
    static ServerLibraries* libraries = new ServerLibraries;
    return *libraries;
}

HMODULE load_server(const std::u16string& path)
{
    ServerLibraries& libraries = server_libraries();
    std::lock_guard lock(libraries.mutex);
    const auto found = libraries.loaded.find(path);
    if (found != libraries.loaded.end()) return found->second;
    HMODULE module = LoadLibraryW(path.c_str());
    if (module) libraries.loaded.emplace(path, module);
    return module;
}

std::u16string clsid_key(REFCLSID clsid) { return u"CLSID\\" + com::GuidText(clsid); }

// A program id is a registry key name: not empty, no backslash, of sane length.
bool valid_prog_id(LPCOLESTR progId)
{
    if (!progId || !*progId) return false;
    size_t n = 0;
    for (; progId[n]; ++n) {
        if (progId[n] == u'\\' || n >= 255) return false;
    }
    return true;
}

}  // namespace

HRESULT CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

HRESULT CoInitializeEx(LPVOID, DWORD)
{
    // The first call on a thread answers S_OK, every further one S_FALSE; both succeed.
    return ++t_initCount == 1 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    if (t_initCount > 0) --t_initCount;
}

LPVOID CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb ? cb : 1); }

LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb)
{
    if (cb == 0) {
        std::free(pv);
        return nullptr;
    }
    return std::realloc(pv, cb);
}

void CoTaskMemFree(LPVOID pv) { std::free(pv); }

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID, REFIID riid, LPVOID* ppv)
{
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    // Only in-process servers exist here.
    if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    HRESULT builtIn = S_OK;
    if (com::detail::GetBuiltInClassObject(rclsid, riid, ppv, &builtIn)) {
        if (FAILED(builtIn)) *ppv = nullptr;
        return builtIn;
    }
    const auto path = com::detail::read_registry_text(HKEY_CLASSES_ROOT, clsid_key(rclsid) + u"\\InprocServer32");
    if (!path || path->empty()) return REGDB_E_CLASSNOTREG;
    HMODULE module = load_server(*path);
    if (!module) return CO_E_DLLNOTFOUND;
    const auto entry = reinterpret_cast<DllGetClassObjectProc>(GetProcAddress(module, "DllGetClassObject"));
    if (!entry) return CO_E_ERRORINDLL;
    const HRESULT hr = entry(rclsid, riid, ppv);
    if (FAILED(hr)) *ppv = nullptr;
    return hr;
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    factory->Release();
    if (FAILED(hr)) *ppv = nullptr;
    return hr;
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid)
{
    if (!lpszProgID || !lpclsid) return E_INVALIDARG;
    *lpclsid = GUID_NULL;
    if (!valid_prog_id(lpszProgID)) return CO_E_CLASSSTRING;
    std::u16string progId(lpszProgID);
    // A version-independent program id without a class of its own names its current
    // version; a chain of them ends after a few steps, so a loop cannot hang.
    for (int step = 0; step < 8; ++step) {
        if (const auto text = com::detail::read_registry_text(HKEY_CLASSES_ROOT, progId + u"\\CLSID")) {
            CLSID clsid;
            if (FAILED(CLSIDFromString(text->c_str(), &clsid))) return CO_E_CLASSSTRING;
            *lpclsid = clsid;
            return S_OK;
        }
        const auto next = com::detail::read_registry_text(HKEY_CLASSES_ROOT, progId + u"\\CurVer");
        if (!next || !valid_prog_id(next->c_str())) return CO_E_CLASSSTRING;
        progId = *next;
    }
    return CO_E_CLASSSTRING;
}

HRESULT CLSIDFromProgIDEx(LPCOLESTR lpszProgID, CLSID* lpclsid)
{
    if (!lpszProgID || !lpclsid) return E_INVALIDARG;
    if (lpszProgID[0] == u'{') return CLSIDFromString(lpszProgID, lpclsid);
    return CLSIDFromProgID(lpszProgID, lpclsid);
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID)
{
    if (!lplpszProgID) return E_INVALIDARG;
    *lplpszProgID = nullptr;
    const auto progId = com::detail::read_registry_text(HKEY_CLASSES_ROOT, clsid_key(clsid) + u"\\ProgID");
    if (!progId || progId->empty()) return REGDB_E_CLASSNOTREG;
    const size_t bytes = (progId->size() + 1) * sizeof(OLECHAR);
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, progId->c_str(), bytes);
    *lplpszProgID = copy;
    return S_OK;
}
