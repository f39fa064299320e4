// Critical sections, events, threads and the clocks. Kernel objects (events, threads,
// files) are handles closed with CloseHandle; a thread's handle is signalled when the
// thread has ended.
#pragma once

#include <cstdint>
#include <vector>

#include "win/types.h"

// A re-entrant lock owned by one thread at a time.
struct CRITICAL_SECTION {
    void* impl;
};
void InitializeCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);
void EnterCriticalSection(CRITICAL_SECTION* cs);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64u

// Named events are not supported: a name gives null with ERROR_INVALID_PARAMETER.
HANDLE CreateEventW(const void* lpEventAttributes, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// With bWaitAll false, returns WAIT_OBJECT_0 + the lowest index of a signalled object
// (an auto-reset event that satisfies the wait is reset). Events and threads can be
// waited for; any other handle gives WAIT_FAILED with ERROR_INVALID_HANDLE.
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds);
BOOL CloseHandle(HANDLE hObject);

using LPTHREAD_START_ROUTINE = DWORD (*)(void* lpThreadParameter);
#define CREATE_SUSPENDED 0x00000004u
#define STILL_ACTIVE 259u

#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15

HANDLE CreateThread(const void* lpThreadAttributes, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    void* lpParameter, DWORD dwCreationFlags, DWORD* lpThreadId);
DWORD ResumeThread(HANDLE hThread);
// Priorities are recorded and reported back; the scheduler is not asked.
BOOL SetThreadPriority(HANDLE hThread, int nPriority);
int GetThreadPriority(HANDLE hThread);
BOOL GetExitCodeThread(HANDLE hThread, DWORD* lpExitCode);
DWORD GetCurrentThreadId();
// While a test records sleeps (win::SetSleepRecording), returns at once and only notes
// the milliseconds.
void Sleep(DWORD dwMilliseconds);
BOOL SwitchToThread();

LONG InterlockedIncrement(LONG volatile* addend);
LONG InterlockedDecrement(LONG volatile* addend);

// A monotonic clock (a test's clock while one is set: win::SetFakeClock).
BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);
DWORD GetTickCount();

namespace win {
// A clock that moves only when a test moves it: while it is on, GetTickCount, the
// performance counter and the window layer's timers read it. Process-wide.
void SetFakeClock(bool on, std::uint64_t milliseconds);
// The test's clock, false while the real one runs.
bool FakeClockNow(std::uint64_t* milliseconds);

// While on, Sleep returns at once and notes each call's milliseconds instead, so that code
// which waits between retries costs a test no time. Switching it on forgets earlier
// calls. Process-wide, every thread's calls in the order made.
void SetSleepRecording(bool on);
// The milliseconds of each Sleep since recording was switched on.
std::vector<DWORD> RecordedSleeps();
}  // namespace win
