// Events and locks with the semantics the library's threads rely on.
//
// CEvent: an auto-reset event is reset by the one wait that takes it; a manual-reset
// event stays signalled until ResetEvent. A signal set while nobody waits is kept, so a
// signal that precedes its wait is never lost.
// CCriticalSection: a recursive lock; the thread that holds it may lock it again and
// must unlock it as often. TryLock never blocks.
#pragma once

#include "platform/Export.h"
#include "platform/ThreadSafety.h"
#include "platform/Types.h"

#include <condition_variable>
#include <mutex>

class KVTLL_EXPORT CEvent {
public:
    explicit CEvent(int bManualReset = 0, int bInitiallySignalled = 0);
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    int SetEvent();
    int ResetEvent();
    // True when the event was signalled within timeoutMs (INFINITE_WAIT: no limit);
    // false on time-out.
    bool Wait(DWORD timeoutMs = INFINITE_WAIT);
    // State without waiting and without taking an auto-reset signal.
    bool IsSignalled() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    const bool m_bManualReset;
    bool m_bSignalled;
};

class KVTLL_EXPORT KVTLL_CAPABILITY("mutex") CCriticalSection {
public:
    CCriticalSection() = default;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Lock() KVTLL_ACQUIRE() { m_mutex.lock(); }
    bool TryLock() KVTLL_TRY_ACQUIRE(true) { return m_mutex.try_lock(); }
    void Unlock() KVTLL_RELEASE() { m_mutex.unlock(); }

    // For std::lock_guard / std::unique_lock.
    void lock() KVTLL_ACQUIRE() { Lock(); }
    bool try_lock() KVTLL_TRY_ACQUIRE(true) { return TryLock(); }
    void unlock() KVTLL_RELEASE() { Unlock(); }

private:
    std::recursive_mutex m_mutex;
};

// Holds a CCriticalSection for the lifetime of the scope.
class KVTLL_EXPORT KVTLL_SCOPED_CAPABILITY CScopedLock {
public:
    explicit CScopedLock(CCriticalSection& cs) KVTLL_ACQUIRE(cs) : m_cs(cs) { m_cs.Lock(); }
    ~CScopedLock() KVTLL_RELEASE() { m_cs.Unlock(); }
    CScopedLock(const CScopedLock&) = delete;
    CScopedLock& operator=(const CScopedLock&) = delete;

private:
    CCriticalSection& m_cs;
};
