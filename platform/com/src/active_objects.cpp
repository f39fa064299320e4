// The active objects of this process: a table keyed by class id. A strong registration
// holds a reference to the object until it is revoked; a weak one holds none, and the
// object must revoke it before it goes.
#include <mutex>
#include <new>
#include <vector>

#include "com/combase.h"

namespace {

struct Registration {
    DWORD cookie;
    CLSID clsid;
    IUnknown* object;
    bool strong;
};

struct ActiveObjects {
    std::mutex mutex;
    std::vector<Registration> entries;
    DWORD nextCookie = 1;
};

ActiveObjects& active_objects()
{
    // Never destroyed: a registration left at exit must not call into unloaded code.
    static ActiveObjects* table = new ActiveObjects;
    return *table;
}

}  // namespace

HRESULT RegisterActiveObject(IUnknown* punk, REFCLSID rclsid, DWORD dwFlags, DWORD* pdwRegister)
{
    if (pdwRegister) *pdwRegister = 0;
    if (!punk || !pdwRegister) return E_INVALIDARG;
    const bool strong = (dwFlags & ACTIVEOBJECT_WEAK) == 0;
    ActiveObjects& table = active_objects();
    std::lock_guard lock(table.mutex);
    if (table.nextCookie == 0) table.nextCookie = 1;
    const DWORD cookie = table.nextCookie++;
    try {
        table.entries.push_back({cookie, rclsid, punk, strong});
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (strong) punk->AddRef();
    *pdwRegister = cookie;
    return S_OK;
}

HRESULT RevokeActiveObject(DWORD dwRegister, void*)
{
    IUnknown* release = nullptr;
    {
        ActiveObjects& table = active_objects();
        std::lock_guard lock(table.mutex);
        auto it = table.entries.begin();
        while (it != table.entries.end() && it->cookie != dwRegister) ++it;
        if (it == table.entries.end()) return E_INVALIDARG;
        if (it->strong) release = it->object;
        table.entries.erase(it);
    }
    // Outside the lock: the object's final release may revoke or register others.
    if (release) release->Release();
    return S_OK;
}

HRESULT GetActiveObject(REFCLSID rclsid, void*, IUnknown** ppunk)
{
    if (!ppunk) return E_INVALIDARG;
    *ppunk = nullptr;
    ActiveObjects& table = active_objects();
    std::lock_guard lock(table.mutex);
    // The earliest registration of the class answers.
    for (const Registration& entry : table.entries) {
        if (entry.clsid != rclsid) continue;
        entry.object->AddRef();
        *ppunk = entry.object;
        return S_OK;
    }
    return MK_E_UNAVAILABLE;
}
