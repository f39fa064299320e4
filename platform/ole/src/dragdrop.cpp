// The drop targets of windows: one per window, held from RegisterDragDrop to
// RevokeDragDrop.
#include <map>
#include <mutex>
#include <vector>

#include "ole/ole2.h"
#include "win/window.h"

namespace {

struct Registrations {
    std::mutex lock;
    std::map<HWND, IDropTarget*> targets;  // each holds one reference
};

Registrations& registrations()
{
    // Never destroyed: a target still registered when the process ends is not released
    // from a static destructor, after the modules that hold its code may have gone.
    static Registrations* r = new Registrations;
    return *r;
}

// A window destroyed without RevokeDragDrop would keep its target alive for ever; such
// targets are taken out whenever the table is used, and released by the caller.
void take_dead_windows(Registrations& r, std::vector<IDropTarget*>& released)
{
    for (auto it = r.targets.begin(); it != r.targets.end();) {
        if (IsWindow(it->first)) {
            ++it;
            continue;
        }
        released.push_back(it->second);
        it = r.targets.erase(it);
    }
}

// Releases outside the lock: a target's last release may itself register or revoke.
void release_all(const std::vector<IDropTarget*>& targets)
{
    for (IDropTarget* target : targets) target->Release();
}

}  // namespace

HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* pDropTarget)
{
    if (!pDropTarget) return E_INVALIDARG;
    Registrations& r = registrations();
    std::vector<IDropTarget*> released;
    HRESULT hr = S_OK;
    {
        std::lock_guard guard(r.lock);
        take_dead_windows(r, released);
        if (!hwnd || !IsWindow(hwnd)) {
            hr = DRAGDROP_E_INVALIDHWND;
        } else if (r.targets.contains(hwnd)) {
            hr = DRAGDROP_E_ALREADYREGISTERED;
        } else {
            try {
                r.targets.emplace(hwnd, pDropTarget);
                pDropTarget->AddRef();
            } catch (...) {
                hr = E_OUTOFMEMORY;
            }
        }
    }
    release_all(released);
    return hr;
}

HRESULT RevokeDragDrop(HWND hwnd)
{
    Registrations& r = registrations();
    std::vector<IDropTarget*> released;
    HRESULT hr = S_OK;
    {
        std::lock_guard guard(r.lock);
        take_dead_windows(r, released);
        if (!hwnd || !IsWindow(hwnd)) {
            hr = DRAGDROP_E_INVALIDHWND;
        } else if (const auto found = r.targets.find(hwnd); found == r.targets.end()) {
            hr = DRAGDROP_E_NOTREGISTERED;
        } else {
            released.push_back(found->second);
            r.targets.erase(found);
        }
    }
    release_all(released);
    return hr;
}

namespace ole {

CComPtr<IDropTarget> DropTargetOf(HWND hwnd)
{
    Registrations& r = registrations();
    std::vector<IDropTarget*> released;
    CComPtr<IDropTarget> target;
    {
        std::lock_guard guard(r.lock);
        take_dead_windows(r, released);
        if (const auto found = r.targets.find(hwnd); found != r.targets.end()) target = found->second;
    }
    release_all(released);
    return target;
}

DWORD PlayDrop(HWND hwnd, IDataObject* data, POINTL point, DWORD keyState, DWORD allowed, HRESULT* hr)
{
    if (hr) *hr = S_OK;
    CComPtr<IDropTarget> target = DropTargetOf(hwnd);
    if (!target) return DROPEFFECT_NONE;
    auto failed = [&](HRESULT result) {
        if (FAILED(result) && hr) *hr = result;
        return FAILED(result);
    };
    DWORD effect = allowed;
    if (failed(target->DragEnter(data, keyState, point, &effect))) return DROPEFFECT_NONE;
    effect = allowed;
    if (failed(target->DragOver(keyState, point, &effect))) {
        (void)target->DragLeave();
        return DROPEFFECT_NONE;
    }
    if (!(effect & allowed)) {
        (void)target->DragLeave();
        return DROPEFFECT_NONE;
    }
    // The button comes up: the drop itself sees the keys without it.
    effect = allowed;
    if (failed(target->Drop(data, keyState & ~0x0001u, point, &effect))) return DROPEFFECT_NONE;
    return effect;
}

}  // namespace ole
