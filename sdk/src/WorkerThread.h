// A thread that runs until it is asked to stop. Start and Stop are called by one thread
// at a time (the SDK object's, under its lock); IsRunning and IsStopRequested may be asked
// from any thread.
#pragma once

#include <atomic>

#include "win/sync.h"

class CWorkerThread {
public:
    // Called on the worker thread after Run returned, just before the thread ends.
    using Callback = void (*)(void* user);

    CWorkerThread() = default;
    // Stops a running thread and closes both events.
    virtual ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // The thread's work. The default waits until the stop event is signalled.
    virtual DWORD Run();

    // False when a thread runs already or cannot be created. A thread that was asked to
    // stop but has not ended yet is waited for and replaced.
    bool Start();
    // Signals the stop event and waits until the thread has ended. Called on the worker
    // thread itself it only signals: a thread cannot wait for its own end.
    void Stop();
    bool IsRunning() const { return m_bAlive.load(); }
    bool IsStopRequested() const { return m_bStopRequested.load(); }
    void SetPriority(int nPriority);
    void SetCallback(Callback callback, void* user);
    // True on the worker thread itself.
    bool IsWorkerThread() const;

protected:
    HANDLE GetStopEvent() const { return m_hStop; }

private:
    static DWORD ThreadProc(void* param);
    // Waits for an ended thread and releases its handle.
    void Reap();

    HANDLE m_hStop = nullptr;
    // Atomic because SetPriority may be asked from a thread that posts hints.
    std::atomic<HANDLE> m_hThread{nullptr};
    HANDLE m_hDone = nullptr;
    std::atomic<bool> m_bAlive{false};
    std::atomic<bool> m_bStopRequested{false};
    std::atomic<DWORD> m_dwThreadId{0};
    Callback m_callback = nullptr;
    void* m_pUser = nullptr;
};
