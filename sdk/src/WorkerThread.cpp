#include "WorkerThread.h"

CWorkerThread::~CWorkerThread()
{
    if (IsWorkerThread()) {
        // Destroyed from inside its own work: the thread still needs its events, so they
        // are left to it.
        if (m_hStop) SetEvent(m_hStop);
        return;
    }
    Stop();
    Reap();
    if (m_hStop) CloseHandle(m_hStop);
    if (m_hDone) CloseHandle(m_hDone);
}

DWORD CWorkerThread::Run()
{
    WaitForSingleObject(m_hStop, INFINITE);
    return 0;
}

DWORD CWorkerThread::ThreadProc(void* param)
{
    auto* self = static_cast<CWorkerThread*>(param);
    const DWORD rc = self->Run();
    if (self->m_callback) self->m_callback(self->m_pUser);
    const HANDLE done = self->m_hDone;
    self->m_bAlive.store(false);
    // Once the done event is set the object may go; nothing of it is touched afterwards.
    SetEvent(done);
    return rc;
}

void CWorkerThread::Reap()
{
    const HANDLE thread = m_hThread.exchange(nullptr);
    if (!thread) return;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    m_dwThreadId.store(0);
}

bool CWorkerThread::Start()
{
    if (IsRunning()) {
        if (!IsStopRequested()) return false;
        if (IsWorkerThread()) {
            // Asked to stop and to run again from inside its own work: it simply goes on.
            ResetEvent(m_hStop);
            m_bStopRequested.store(false);
            return false;
        }
        // Still ending after a stop asked from inside: it is collected below.
    }
    // A thread that ended by itself, or was told to stop from inside, is collected first.
    Reap();
    if (m_hDone) CloseHandle(m_hDone);
    if (m_hStop) CloseHandle(m_hStop);
    m_hDone = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_hStop = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_hDone || !m_hStop) return false;
    m_bStopRequested.store(false);
    DWORD id = 0;
    const HANDLE thread = CreateThread(nullptr, 0, &CWorkerThread::ThreadProc, this, CREATE_SUSPENDED, &id);
    if (!thread) return false;
    m_hThread.store(thread);
    m_dwThreadId.store(id);
    m_bAlive.store(true);
    ResumeThread(thread);
    return true;
}

void CWorkerThread::Stop()
{
    if (!m_hThread) return;
    m_bStopRequested.store(true);
    if (m_hStop) SetEvent(m_hStop);
    if (IsWorkerThread()) return;
    SetThreadPriority(m_hThread.load(), THREAD_PRIORITY_HIGHEST);
    if (m_hDone) WaitForSingleObject(m_hDone, INFINITE);
    Reap();
    m_callback = nullptr;
    m_pUser = nullptr;
}

void CWorkerThread::SetPriority(int nPriority)
{
    if (const HANDLE thread = m_hThread.load()) SetThreadPriority(thread, nPriority);
}

void CWorkerThread::SetCallback(Callback callback, void* user)
{
    m_callback = callback;
    m_pUser = user;
}

bool CWorkerThread::IsWorkerThread() const
{
    const DWORD id = m_dwThreadId.load();
    return id != 0 && id == GetCurrentThreadId();
}
