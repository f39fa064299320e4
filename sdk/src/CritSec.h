// The SDK lock and its scope guard. The section is re-entrant for its owning thread, so a
// method holding the lock may call another that takes it.
#pragma once

#include "win/sync.h"

class CCritSec {
public:
    CCritSec() { InitializeCriticalSection(&m_cs); }
    ~CCritSec() { DeleteCriticalSection(&m_cs); }
    CCritSec(const CCritSec&) = delete;
    CCritSec& operator=(const CCritSec&) = delete;

    void Lock() { EnterCriticalSection(&m_cs); }
    bool TryLock() { return TryEnterCriticalSection(&m_cs) != FALSE; }
    void Unlock() { LeaveCriticalSection(&m_cs); }

private:
    CRITICAL_SECTION m_cs;
};

class CCritSecLock {
public:
    explicit CCritSecLock(CCritSec& cs) : m_cs(cs) { m_cs.Lock(); }
    ~CCritSecLock() { m_cs.Unlock(); }
    CCritSecLock(const CCritSecLock&) = delete;
    CCritSecLock& operator=(const CCritSecLock&) = delete;

private:
    CCritSec& m_cs;
};
