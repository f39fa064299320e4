// What the layer's own sources share: the last error, the kernel object table, and the
// lock and condition every wait and every signal goes through.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "win/types.h"

namespace win::detail {

// Kernel objects live behind handles. A handle value is the address of the object; the
// table keeps the set of live ones, so a stale or made-up value is refused, not followed.
enum class ObjectKind { Event, Thread, File, Process, Find, Token };

class KernelObject {
public:
    explicit KernelObject(ObjectKind kind) : kind_(kind) {}
    virtual ~KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;

    ObjectKind kind() const { return kind_; }

private:
    const ObjectKind kind_;
};

HANDLE insert_handle(std::shared_ptr<KernelObject> object);
// Null when the handle is not live.
std::shared_ptr<KernelObject> lookup_handle(HANDLE handle);
// Null (and the last error ERROR_INVALID_HANDLE) unless the handle is live and of that kind.
template <class T>
std::shared_ptr<T> lookup_as(HANDLE handle, ObjectKind kind);
// Takes the handle out of the table; false when it was not live.
bool remove_handle(HANDLE handle);

// Signal state of every waitable object changes under this one lock, and every change
// wakes all waiters, who look again.
std::mutex& wait_lock();
std::condition_variable& wait_signal();

void set_last_error(DWORD code);

// A started program, behind both handles CreateProcess gives: signalled once it ended.
struct ProcessState {
    bool ended = false;           // under wait_lock()
    DWORD exitCode = 259;         // STILL_ACTIVE until it ended; under wait_lock()
    DWORD id = 0;
};
class ProcessObject : public KernelObject {
public:
    explicit ProcessObject(std::shared_ptr<ProcessState> state)
        : KernelObject(ObjectKind::Process), state(std::move(state))
    {
    }
    const std::shared_ptr<ProcessState> state;
};

char16_t fold_case(char16_t unit);
std::u16string fold_case(std::u16string_view text);

// The operating system's name of a wide path: UTF-8, '\' turned into '/'.
std::string system_path(LPCWSTR path);

template <class T>
std::shared_ptr<T> lookup_as(HANDLE handle, ObjectKind kind)
{
    std::shared_ptr<KernelObject> object = lookup_handle(handle);
    if (!object || object->kind() != kind) {
        set_last_error(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return std::static_pointer_cast<T>(object);
}

}  // namespace win::detail
