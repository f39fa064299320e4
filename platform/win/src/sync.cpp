// Critical sections, events, threads, waits and the clocks.
#include <sched.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "internal.h"
#include "win/file.h"
#include "win/sync.h"

using win::detail::KernelObject;
using win::detail::ObjectKind;
using win::detail::set_last_error;

namespace {

// Holds an event's state. `signalled` is read and written only under wait_lock(), so a waiter
// checking it sees a settled value. A manual-reset event stays signalled through any number of
// waits, while consume() clears an auto-reset one for the single wait it satisfies.
class EventObject : public KernelObject {
public:
    EventObject(bool manualReset, bool signalled)
        : KernelObject(ObjectKind::Event), manualReset(manualReset), signalled(signalled)
    {
    }
    const bool manualReset;
    bool signalled;  // under wait_lock()
};

// run_thread() calls the stored start routine with its parameter. `suspendCount` holds back the
// start, and `ended` and `exitCode` are written together under wait_lock(). `priority` is atomic
// and is only stored and read back here.
class ThreadObject : public KernelObject {
public:
    ThreadObject(LPTHREAD_START_ROUTINE start, void* parameter, DWORD id, DWORD suspendCount)
        : KernelObject(ObjectKind::Thread), start(start), parameter(parameter), id(id), suspendCount(suspendCount)
    {
    }
    const LPTHREAD_START_ROUTINE start;
    void* const parameter;
    const DWORD id;
    // Under wait_lock():
    DWORD suspendCount;
    bool ended = false;
    // GetExitCodeThread reports STILL_ACTIVE until run_thread stores the routine's return value.
    DWORD exitCode = STILL_ACTIVE;
    std::atomic<int> priority{THREAD_PRIORITY_NORMAL};
};

// One counter serves both CreateThread and GetCurrentThreadId. Starting at 1 keeps 0 free as
// t_threadId's "not yet assigned" value.
std::atomic<DWORD> g_nextThreadId{1};
// run_thread sets this before calling the start routine, so GetCurrentThreadId inside the routine
// returns the id CreateThread gave out.
thread_local DWORD t_threadId = 0;

// Whether the object would satisfy a wait now (under wait_lock()).
bool is_signalled(const KernelObject& object)
{
    // File, Find and Token objects never satisfy a wait.
    switch (object.kind()) {
    case ObjectKind::Event:
        return static_cast<const EventObject&>(object).signalled;
    case ObjectKind::Thread:
        return static_cast<const ThreadObject&>(object).ended;
    case ObjectKind::Process:
        return static_cast<const win::detail::ProcessObject&>(object).state->ended;
    case ObjectKind::File:
    case ObjectKind::Find:
    case ObjectKind::Token:
        break;
    }
    return false;
}

// A satisfied wait takes the signal of an auto-reset event (under wait_lock()).
void consume(KernelObject& object)
{
    // Threads and processes stay signalled once ended, so only auto-reset events lose their signal
    // to a wait.
    if (object.kind() == ObjectKind::Event) {
        auto& event = static_cast<EventObject&>(object);
        if (!event.manualReset) event.signalled = false;
    }
}

// The shared_ptr is taken by value, so the object outlives a CloseHandle on its handle while the
// thread runs.
void run_thread(std::shared_ptr<ThreadObject> thread)
{
    t_threadId = thread->id;
    {
        std::unique_lock lock(win::detail::wait_lock());
        // A thread created with CREATE_SUSPENDED blocks here until ResumeThread brings
        // `suspendCount` to zero and notifies. The predicate also ignores spurious wakeups and
        // notifications meant for other waits.
        win::detail::wait_signal().wait(lock, [&] { return thread->suspendCount == 0; });
    }
    // The routine runs without wait_lock() held, so it may itself wait, set events or create
    // threads.
    const DWORD code = thread->start(thread->parameter);
    {
        std::lock_guard lock(win::detail::wait_lock());
        thread->exitCode = code;
        // Both fields change under one lock, so a waiter that sees `ended` also sees the exit
        // code.
        thread->ended = true;
    }
    // All waits share one condition variable, so every waiter is woken and rechecks its own
    // objects.
    win::detail::wait_signal().notify_all();
}

}  // namespace

// Critical sections

void InitializeCriticalSection(CRITICAL_SECTION* cs)
{
    // The mutex is recursive, so one thread may enter repeatedly and must leave as many times.
    if (cs) cs->impl = new std::recursive_mutex;
}

void DeleteCriticalSection(CRITICAL_SECTION* cs)
{
    if (!cs) return;
    delete static_cast<std::recursive_mutex*>(cs->impl);
    // With `impl` cleared, later Enter and Leave calls do nothing and TryEnter returns FALSE.
    cs->impl = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* cs)
{
    if (cs && cs->impl) static_cast<std::recursive_mutex*>(cs->impl)->lock();
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs)
{
    if (!cs || !cs->impl) return FALSE;
    return static_cast<std::recursive_mutex*>(cs->impl)->try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(CRITICAL_SECTION* cs)
{
    if (cs && cs->impl) static_cast<std::recursive_mutex*>(cs->impl)->unlock();
}

// Events

HANDLE CreateEventW(const void*, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName)
{
    // Any non-null name fails.
    if (lpName) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Any nonzero BOOL counts as true.
    return win::detail::insert_handle(std::make_shared<EventObject>(bManualReset != FALSE, bInitialState != FALSE));
}

static BOOL set_event_state(HANDLE hEvent, bool signalled)
{
    auto event = win::detail::lookup_as<EventObject>(hEvent, ObjectKind::Event);
    if (!event) return FALSE;
    {
        std::lock_guard lock(win::detail::wait_lock());
        event->signalled = signalled;
    }
    // Clearing a signal cannot satisfy a wait, so a reset wakes no one. After a set, the first
    // waiter to take the lock consumes an auto-reset event and the others go back to waiting.
    if (signalled) win::detail::wait_signal().notify_all();
    return TRUE;
}

BOOL SetEvent(HANDLE hEvent) { return set_event_state(hEvent, true); }

BOOL ResetEvent(HANDLE hEvent) { return set_event_state(hEvent, false); }

// Waits

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)
{
    // With one handle and any-wait, success is always WAIT_OBJECT_0.
    return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds)
{
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // The objects stay alive for the wait even if another thread closes their handles.
    std::vector<std::shared_ptr<KernelObject>> objects;
    objects.reserve(nCount);
    for (DWORD i = 0; i < nCount; ++i) {
        std::shared_ptr<KernelObject> object = win::detail::lookup_handle(lpHandles[i]);
        // Only File handles are rejected. Find and Token handles pass this check but never signal,
        // so a wait on them ends only by timeout.
        if (!object || object->kind() == ObjectKind::File) {
            set_last_error(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(object));
    }

    // The deadline is fixed once, so wakeups do not stretch the total. For example, a 100 ms wait
    // woken at 40 ms still ends at the same point. Waits use steady_clock, not the fake clock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwMilliseconds);
    std::unique_lock lock(win::detail::wait_lock());
    for (;;) {
        // Nothing is consumed until every object is signalled at the same moment under the lock.
        // Then each auto-reset event among them is cleared together.
        if (bWaitAll) {
            bool all = true;
            for (const auto& object : objects) all = all && is_signalled(*object);
            if (all) {
                for (const auto& object : objects) consume(*object);
                return WAIT_OBJECT_0;
            }
        } else {
            // The scan returns the lowest signalled index. For example, if objects 0 and 2 are
            // both signalled, it returns WAIT_OBJECT_0 and consumes only object 0.
            for (DWORD i = 0; i < nCount; ++i) {
                if (is_signalled(*objects[i])) {
                    consume(*objects[i]);
                    return WAIT_OBJECT_0 + i;
                }
            }
        }
        // A zero timeout polls once. The timeout branch below also sets zero, forcing one final
        // check before returning WAIT_TIMEOUT.
        if (dwMilliseconds == 0) return WAIT_TIMEOUT;
        // If wait_until reports a timeout while the clock is still short of the deadline, the loop
        // waits again toward the same deadline.
        if (dwMilliseconds == INFINITE)
            win::detail::wait_signal().wait(lock);
        else if (win::detail::wait_signal().wait_until(lock, deadline) == std::cv_status::timeout &&
                 std::chrono::steady_clock::now() >= deadline) {
            // One last look: the signal may have come with the timeout.
            dwMilliseconds = 0;
        }
    }
}

// Threads

HANDLE CreateThread(const void*, SIZE_T, LPTHREAD_START_ROUTINE lpStartAddress, void* lpParameter,
                    DWORD dwCreationFlags, DWORD* lpThreadId)
{
    if (!lpStartAddress) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const DWORD id = g_nextThreadId.fetch_add(1);
    auto thread = std::make_shared<ThreadObject>(lpStartAddress, lpParameter, id,
                                                 (dwCreationFlags & CREATE_SUSPENDED) ? 1u : 0u);
    try {
        // The std::thread constructor throws std::system_error on failure. The detached thread
        // keeps its own shared_ptr, and an unsuspended one may start or even finish before its
        // handle is inserted.
        std::thread(run_thread, thread).detach();
    } catch (const std::exception&) {
        set_last_error(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (lpThreadId) *lpThreadId = id;
    return win::detail::insert_handle(std::move(thread));
}

DWORD ResumeThread(HANDLE hThread)
{
    auto thread = win::detail::lookup_as<ThreadObject>(hThread, ObjectKind::Thread);
    if (!thread) return static_cast<DWORD>(-1);
    DWORD previous;
    {
        std::lock_guard lock(win::detail::wait_lock());
        // The count before decrementing is returned, and 0 stays 0. Only the 1 to 0 step lets
        // run_thread proceed, so only that step notifies.
        previous = thread->suspendCount;
        if (thread->suspendCount > 0) --thread->suspendCount;
    }
    if (previous == 1) win::detail::wait_signal().notify_all();
    return previous;
}

BOOL SetThreadPriority(HANDLE hThread, int nPriority)
{
    auto thread = win::detail::lookup_as<ThreadObject>(hThread, ObjectKind::Thread);
    if (!thread) return FALSE;
    // Accepted values are LOWEST through HIGHEST, TIME_CRITICAL and -15. Anything else fails and
    // leaves the stored value unchanged.
    const bool known = (nPriority >= THREAD_PRIORITY_LOWEST && nPriority <= THREAD_PRIORITY_HIGHEST) ||
                       nPriority == THREAD_PRIORITY_TIME_CRITICAL || nPriority == -15;
    if (!known) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    thread->priority = nPriority;
    return TRUE;
}

int GetThreadPriority(HANDLE hThread)
{
    auto thread = win::detail::lookup_as<ThreadObject>(hThread, ObjectKind::Thread);
    if (!thread) return 0x7FFFFFFF;  // the platform's "no priority" answer
    return thread->priority;
}

BOOL GetExitCodeThread(HANDLE hThread, DWORD* lpExitCode)
{
    auto thread = win::detail::lookup_as<ThreadObject>(hThread, ObjectKind::Thread);
    if (!thread) return FALSE;
    // The handle is checked first, so a bad handle with a null pointer fails without setting this
    // error.
    if (!lpExitCode) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The lock pairs with run_thread's write of the exit code.
    std::lock_guard lock(win::detail::wait_lock());
    *lpExitCode = thread->exitCode;
    return TRUE;
}

DWORD GetCurrentThreadId()
{
    // A thread not started by CreateThread gets an id on its first call, from the same counter,
    // and keeps it for its lifetime.
    if (t_threadId == 0) t_threadId = g_nextThreadId.fetch_add(1);
    return t_threadId;
}

namespace {

// The sleeps a test records; recording is on while `on` is.
struct SleepLog {
    std::mutex lock;
    bool on = false;
    std::vector<DWORD> calls;
};

SleepLog& sleep_log()
{
    // A function-local static is initialized once, on first use, even under concurrent calls.
    static SleepLog log;
    return log;
}

// True when the call was noted instead of slept.
bool record_sleep(DWORD milliseconds)
{
    SleepLog& log = sleep_log();
    std::lock_guard guard(log.lock);
    if (!log.on) return false;
    // Each duration, including 0 and INFINITE, is noted and the call returns without sleeping or
    // yielding.
    log.calls.push_back(milliseconds);
    return true;
}

}  // namespace

void win::SetSleepRecording(bool on)
{
    SleepLog& log = sleep_log();
    std::lock_guard guard(log.lock);
    log.on = on;
    // Turning recording on clears earlier calls. Turning it off keeps them, so RecordedSleeps can
    // still read them.
    if (on) log.calls.clear();
}

std::vector<DWORD> win::RecordedSleeps()
{
    SleepLog& log = sleep_log();
    std::lock_guard guard(log.lock);
    // The copy is made under the lock, so other threads may keep recording while the caller reads
    // it.
    return log.calls;
}

void Sleep(DWORD dwMilliseconds)
{
    if (record_sleep(dwMilliseconds)) return;
    if (dwMilliseconds == 0) {
        sched_yield();
        return;
    }
    if (dwMilliseconds == INFINITE) {
        // INFINITE never returns. The thread sleeps in day-long chunks.
        for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

BOOL SwitchToThread() { return sched_yield() == 0 ? TRUE : FALSE; }

// Returns the new value, so an addend of 5 gives 6.
LONG InterlockedIncrement(LONG volatile* addend) { return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST); }

LONG InterlockedDecrement(LONG volatile* addend) { return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST); }

// Clocks

// A test's clock, moved by hand; negative while the real one runs.
static std::atomic<std::int64_t> g_fake_ns{-1};

void win::SetFakeClock(bool on, std::uint64_t milliseconds)
{
    // The value is kept in nanoseconds, so monotonic_ns can return it as is. For example, 1500 ms
    // is stored as 1,500,000,000.
    g_fake_ns.store(on ? static_cast<std::int64_t>(milliseconds) * 1000000 : -1);
}

bool win::FakeClockNow(std::uint64_t* milliseconds)
{
    const std::int64_t ns = g_fake_ns.load();
    if (ns < 0) return false;
    // Dividing back turns 1,500,000,000 into 1500. A null pointer just asks whether the fake clock
    // is on.
    if (milliseconds) *milliseconds = static_cast<std::uint64_t>(ns / 1000000);
    return true;
}

static std::int64_t monotonic_ns()
{
    // While on, the fake clock stands still until it is set again.
    if (const std::int64_t fake = g_fake_ns.load(); fake >= 0) return fake;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // For example, 2 s and 5 ns give 2,000,000,005.
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount)
{
    if (!lpPerformanceCount) {
        set_last_error(ERROR_NOACCESS);
        return FALSE;
    }
    // The count is in nanoseconds and matches the frequency of 1e9, so count divided by frequency
    // gives seconds.
    lpPerformanceCount->QuadPart = monotonic_ns();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency)
{
    if (!lpFrequency) {
        set_last_error(ERROR_NOACCESS);
        return FALSE;
    }
    lpFrequency->QuadPart = 1000000000;
    return TRUE;
}

// Milliseconds are truncated to 32 bits, so the tick count wraps after 2^32 ms.
DWORD GetTickCount() { return static_cast<DWORD>(monotonic_ns() / 1000000); }
