// CCANCommunicationLock: holds the manager's communication lock around a CAN request
// batch, so that one batch is active at a time; a caller that cannot have it within the
// time-out gives up instead of waiting without a bound.
#pragma once

#include "platform/TimedCriticalSection.h"
#include "platform/Types.h"
#include "session/SessionState.h"

// How long a batch waits for the one before it to end.
constexpr DWORD kCANBatchLockTimeoutMs = 100;

class CCANCommunicationLock {
public:
    explicit CCANCommunicationLock(DWORD dwTimeout) : m_lock(CSessionState::Get().GetCommunicationLock()) {
        m_bLocked = m_lock.Lock(dwTimeout) != FALSE;
    }
    ~CCANCommunicationLock() {
        if (m_bLocked) m_lock.Unlock();
    }
    CCANCommunicationLock(const CCANCommunicationLock&) = delete;
    CCANCommunicationLock& operator=(const CCANCommunicationLock&) = delete;
    // Whether the lock was taken in time.
    bool Locked() const { return m_bLocked; }

private:
    CTimedCriticalSection& m_lock;
    bool m_bLocked = false;
};
