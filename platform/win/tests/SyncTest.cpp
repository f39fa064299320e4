// Events, threads and waits as the event manager's worker uses them, and the handle
// checks that turn a stale handle into an error instead of a crash.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "win/file.h"
#include "win/sync.h"

namespace {

using Clock = std::chrono::steady_clock;

// Closes the handle when the test ends, whatever it asserted.
struct Handle {
    HANDLE h;
    explicit Handle(HANDLE h) : h(h) {}
    ~Handle()
    {
        if (h) CloseHandle(h);
    }
    operator HANDLE() const { return h; }
};

TEST(Event, AutoResetReleasesOneWaitThenResets)
{
    // Auto-reset and initially unsignalled; a timeout of 0 polls the state without blocking.
    Handle e(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    ASSERT_NE(nullptr, e.h);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(e, 0));
    EXPECT_TRUE(SetEvent(e));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(e, 0));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(e, 0)) << "the satisfied wait took the signal";
}

TEST(Event, ManualResetStaysSignalledUntilReset)
{
    // Manual reset and created signalled, so both waits succeed and only ResetEvent clears it.
    Handle e(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(e, 0));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(e, 0));
    EXPECT_TRUE(ResetEvent(e));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(e, 0));
}

TEST(Event, NamedEventsAreRefused)
{
    SetLastError(0);
    EXPECT_EQ(nullptr, CreateEventW(nullptr, FALSE, FALSE, u"name"));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST(Wait, AnyGivesTheLowestSignalledIndexAndTakesOnlyThatSignal)
{
    Handle a(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    Handle b(CreateEventW(nullptr, FALSE, TRUE, nullptr));
    Handle c(CreateEventW(nullptr, FALSE, TRUE, nullptr));
    const HANDLE all[] = {a, b, c};
    // b and c are both signalled; the wait reports b as the lowest index and clears only b.
    EXPECT_EQ(WAIT_OBJECT_0 + 1, WaitForMultipleObjects(3, all, FALSE, 0));
    EXPECT_EQ(WAIT_OBJECT_0 + 2, WaitForMultipleObjects(3, all, FALSE, 0)) << "c kept its signal";
    EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(3, all, FALSE, 0));
}

TEST(Wait, AllWaitsForEveryObjectAndThenTakesEverySignal)
{
    Handle a(CreateEventW(nullptr, FALSE, TRUE, nullptr));
    Handle b(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    Handle m(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    const HANDLE all[] = {a, b, m};
    EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(3, all, TRUE, 0));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(a, 0)) << "a failed wait-all takes nothing";
    SetEvent(a);
    SetEvent(b);
    // With a and b set again all three are signalled, so the wait succeeds and consumes both
    // auto-reset signals at once.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(3, all, TRUE, 0));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(a, 0));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(b, 0));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m, 0)) << "a manual-reset event stays signalled";
}

TEST(Wait, TimesOutAfterTheTimeGiven)
{
    Handle e(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    const auto start = Clock::now();
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(e, 60));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(60));
}

TEST(Wait, WakesWhenAnotherThreadSignals)
{
    Handle stop(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    Handle queue(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    // Signals the second event after about 20 ms; the stop event is never set, so the INFINITE
    // wait can only end with index 1.
    std::thread signaller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SetEvent(queue);
    });
    const HANDLE both[] = {stop, queue};
    EXPECT_EQ(WAIT_OBJECT_0 + 1, WaitForMultipleObjects(2, both, FALSE, INFINITE));
    // Joined after the wait, since destroying a joinable std::thread terminates the program.
    signaller.join();
}

TEST(Wait, RefusesBadArgumentsAndHandles)
{
    // Kept as a raw HANDLE because the test closes it itself and then uses the stale value.
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Zero-initialised, so every entry is a null handle; its length exceeds MAXIMUM_WAIT_OBJECTS
    // by one.
    const HANDLE many[MAXIMUM_WAIT_OBJECTS + 1] = {};
    struct {
        const char* name;
        DWORD count;
        const HANDLE* handles;
        DWORD error;
    } cases[] = {
        {"no objects", 0, &e, ERROR_INVALID_PARAMETER},
        {"too many objects", MAXIMUM_WAIT_OBJECTS + 1, many, ERROR_INVALID_PARAMETER},
        {"no array", 1, nullptr, ERROR_INVALID_PARAMETER},
        {"null handle", 1, many, ERROR_INVALID_HANDLE},
    };
    // Each case leaves its own error: a bad count or missing array is an invalid parameter, a null
    // entry inside a valid array an invalid handle.
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(WAIT_FAILED, WaitForMultipleObjects(c.count, c.handles, FALSE, 0)) << c.name;
        EXPECT_EQ(c.error, GetLastError()) << c.name;
    }

    EXPECT_TRUE(CloseHandle(e));
    // The handle is gone: every use of it is an error, none a crash.
    SetLastError(0);
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(e, 0));
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_FALSE(SetEvent(e));
    EXPECT_FALSE(CloseHandle(e));
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
    int notAHandle = 0;
    // The address of a local int was never a handle, so ResetEvent refuses it.
    EXPECT_FALSE(ResetEvent(&notAHandle));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

// Shared between the test and WorkerMain; ran and threadId are atomic because the worker thread
// writes them while the test thread reads them.
struct Worker {
    std::atomic<bool> ran{false};
    std::atomic<DWORD> threadId{0};
    // An event the worker waits on before returning; null lets it return at once.
    HANDLE release = nullptr;
};

DWORD WorkerMain(void* parameter)
{
    auto* w = static_cast<Worker*>(parameter);
    w->threadId = GetCurrentThreadId();
    // Everything needed from w is read before ran is set, so once the test sees ran the worker
    // touches w no more.
    const HANDLE release = w->release;
    w->ran = true;
    if (release) WaitForSingleObject(release, INFINITE);
    return 77;
}

TEST(Thread, SuspendedUntilResumedAndSignalledAtExit)
{
    Worker w;
    // Manual reset, so the one SetEvent stays set and the worker's wait succeeds whenever it gets
    // there.
    Handle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    w.release = release;
    DWORD id = 0;
    Handle t(CreateThread(nullptr, 0, WorkerMain, &w, CREATE_SUSPENDED, &id));
    ASSERT_NE(nullptr, t.h);
    EXPECT_NE(0u, id);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(t, 30));
    EXPECT_FALSE(w.ran) << "a suspended thread does not start";

    EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_HIGHEST));
    EXPECT_EQ(THREAD_PRIORITY_HIGHEST, GetThreadPriority(t));
    // ResumeThread returns the suspend count before the call: 1 starts the thread, and a second
    // call on a running thread returns 0.
    EXPECT_EQ(1u, ResumeThread(t));
    EXPECT_EQ(0u, ResumeThread(t));

    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    // The worker is now blocked on the unset release event, so it reports STILL_ACTIVE and its
    // handle is unsignalled.
    EXPECT_EQ(DWORD(STILL_ACTIVE), code);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(t, 0));

    SetEvent(release);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, INFINITE));
    EXPECT_TRUE(w.ran);
    EXPECT_EQ(id, w.threadId.load());
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(77u, code);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, 0)) << "an ended thread stays signalled";
}

TEST(Thread, HandleClosedWhileRunningIsHarmless)
{
    static Worker w;  // outlives the thread, which nobody waits for
    HANDLE t = CreateThread(nullptr, 0, WorkerMain, &w, 0, nullptr);
    ASSERT_NE(nullptr, t);
    // The handle is closed at once; the thread keeps running and the loop below polls ran every
    // millisecond until it has.
    EXPECT_TRUE(CloseHandle(t));
    while (!w.ran) Sleep(1);
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeThread(t, &code));
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
    // ResumeThread signals failure with (DWORD)-1 rather than a count.
    EXPECT_EQ(DWORD(-1), ResumeThread(t));
}

TEST(Thread, WaitAllOverThreadsAndEvents)
{
    Worker w1, w2;
    Handle t1(CreateThread(nullptr, 0, WorkerMain, &w1, 0, nullptr));
    Handle t2(CreateThread(nullptr, 0, WorkerMain, &w2, 0, nullptr));
    Handle e(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    const HANDLE all[] = {t1, t2, e};
    // Succeeds only once both workers have returned, since neither has a release event; 5000 ms
    // makes a hang fail the test instead of blocking.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(3, all, TRUE, 5000));
    EXPECT_TRUE(w1.ran && w2.ran);
}

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    // Entered three times by this thread, counting the TryEnter, so it takes three
    // LeaveCriticalSection calls to free it.
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    // Starts at -1 so a result of FALSE or TRUE can only come from the other thread.
    std::atomic<int> otherGot{-1};
    std::thread([&] { otherGot = TryEnterCriticalSection(&cs); }).join();
    EXPECT_EQ(FALSE, otherGot.load());
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    std::thread([&] {
        // The other thread leaves again if it got in, so the section is unowned when it is
        // deleted.
        otherGot = TryEnterCriticalSection(&cs);
        if (otherGot) LeaveCriticalSection(&cs);
    }).join();
    EXPECT_EQ(TRUE, otherGot.load());
    DeleteCriticalSection(&cs);
}

TEST(Clock, PerformanceCounterCountsNanosecondsOnAMonotonicClock)
{
    LARGE_INTEGER frequency{}, first{}, second{};
    EXPECT_TRUE(QueryPerformanceFrequency(&frequency));
    // A frequency of 1e9 ticks per second makes one tick one nanosecond, so 5 ms of sleep is at
    // least 5,000,000 ticks.
    EXPECT_EQ(1000000000, frequency.QuadPart);
    EXPECT_TRUE(QueryPerformanceCounter(&first));
    Sleep(5);
    EXPECT_TRUE(QueryPerformanceCounter(&second));
    EXPECT_GE(second.QuadPart - first.QuadPart, 5000000);
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

TEST(Interlocked, ReturnsTheNewValue)
{
    volatile LONG value = 5;
    EXPECT_EQ(6, InterlockedIncrement(&value));
    // Each returns the value after the change: 5 becomes 6, then 5 again.
    EXPECT_EQ(5, InterlockedDecrement(&value));
}

}  // namespace

namespace {

TEST(LastError, BelongsToEachThread)
{
    SetLastError(ERROR_ACCESS_DENIED);
    // Preset to a value no thread sets, so an unchanged 12345 would show the lambda never ran.
    DWORD seenByOther = 12345;
    std::thread([&] {
        seenByOther = GetLastError();
        SetLastError(ERROR_DISK_FULL);
    }).join();
    // The new thread starts with ERROR_SUCCESS, and its ERROR_DISK_FULL does not reach this
    // thread.
    EXPECT_EQ(DWORD(ERROR_SUCCESS), seenByOther);
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
}

// Switches recording off however the test ends, so the next test sleeps for real.
struct SleepRecording {
    // Switching recording on also clears earlier recorded sleeps, as a later test checks.
    SleepRecording() { win::SetSleepRecording(true); }
    ~SleepRecording() { win::SetSleepRecording(false); }
};

TEST(Sleep, RecordedSleepsCostNoTime)
{
    const auto start = Clock::now();
    {
        SleepRecording recording;
        // A lookup that tries ten times with a second between tries.
        for (int attempt = 0; attempt < 10; ++attempt) Sleep(1000);
        Sleep(0);
        Sleep(INFINITE);
        std::vector<DWORD> expected(10, 1000);
        expected.push_back(0);
        expected.push_back(INFINITE);
        EXPECT_EQ(expected, win::RecordedSleeps());
    }
    // Real sleeps would take over ten seconds and INFINITE would never return; recorded ones
    // finish well under two.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

TEST(Sleep, RecordsOtherThreadsAndStartsAfreshEachTime)
{
    {
        SleepRecording recording;
        Sleep(7);
    }
    SleepRecording recording;
    EXPECT_TRUE(win::RecordedSleeps().empty()) << "switching on forgets earlier calls";
    // A sleep on another thread lands in the same record, so recording is not per thread.
    std::thread other([] { Sleep(3000); });
    other.join();
    EXPECT_EQ(std::vector<DWORD>{3000}, win::RecordedSleeps());
}

TEST(Sleep, SleepsForRealOnceRecordingIsOff)
{
    {
        SleepRecording recording;
    }
    const auto start = Clock::now();
    Sleep(30);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_TRUE(win::RecordedSleeps().empty());
}

}  // namespace
