// The last error and the table of kernel object handles.
#include <unordered_map>

#include "internal.h"
#include "win/file.h"
#include "win/sync.h"

namespace win::detail {

namespace {

// Each thread has its own value.
thread_local DWORD t_lastError = ERROR_SUCCESS;

struct HandleTable {
    std::mutex lock;
    // The key is the object's own address, and the shared_ptr keeps that object alive, so no other
    // live object can share its key.
    std::unordered_map<HANDLE, std::shared_ptr<KernelObject>> objects;
};

HandleTable& table()
{
    // Never destroyed: threads still running at exit may close their handles.
    static HandleTable* instance = new HandleTable;
    return *instance;
}

}  // namespace

void set_last_error(DWORD code) { t_lastError = code; }

HANDLE insert_handle(std::shared_ptr<KernelObject> object)
{
    HandleTable& t = table();
    HANDLE handle = object.get();
    std::lock_guard guard(t.lock);
    t.objects.emplace(handle, std::move(object));
    return handle;
}

std::shared_ptr<KernelObject> lookup_handle(HANDLE handle)
{
    HandleTable& t = table();
    std::lock_guard guard(t.lock);
    auto it = t.objects.find(handle);
    // A copy of the shared_ptr is returned, so the caller's object outlives a CloseHandle on
    // another thread.
    return it == t.objects.end() ? nullptr : it->second;
}

bool remove_handle(HANDLE handle)
{
    std::shared_ptr<KernelObject> last;  // released outside the table's lock
    HandleTable& t = table();
    // The guard is declared after last, so it unlocks first and the object is destroyed with the
    // table unlocked; a destructor that uses the table does not find it already locked.
    std::lock_guard guard(t.lock);
    auto it = t.objects.find(handle);
    if (it == t.objects.end()) return false;
    last = std::move(it->second);
    t.objects.erase(it);
    return true;
}

std::mutex& wait_lock()
{
    // Allocated and never freed, like the handle table, so it can still be used while the program
    // exits.
    static std::mutex* instance = new std::mutex;
    return *instance;
}

std::condition_variable& wait_signal()
{
    static std::condition_variable* instance = new std::condition_variable;
    return *instance;
}

}  // namespace win::detail

// Reads the calling thread's own value.
DWORD GetLastError() { return win::detail::t_lastError; }

void SetLastError(DWORD dwErrCode) { win::detail::t_lastError = dwErrCode; }

BOOL CloseHandle(HANDLE hObject)
{
    // Null, closed and made-up handles are all refused with ERROR_INVALID_HANDLE, whatever kind of
    // object the handle was for.
    if (!win::detail::remove_handle(hObject)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
