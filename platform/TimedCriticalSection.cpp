/*
 * Waits for the critical section with a limit: Lock polls TryLock every 10 ms on the tick count
 * until it gets the lock or the limit has passed. INFINITE_WAIT blocks instead.
 */
#include "platform/TimedCriticalSection.h"

#include "platform/Bool.h"
#include "platform/Time.h"

BOOL CTimedCriticalSection::Lock(DWORD dwTimeout) {
    if (dwTimeout == INFINITE_WAIT) {
        CCriticalSection::Lock();
        return TRUE;
    }
    const DWORD start = GetTickCount();
    for (;;) {
        if (TryLock()) return TRUE;
        // Unsigned difference stays right when the tick count wraps.
        if (GetTickCount() - start > dwTimeout) return FALSE;
        // The 10 ms step means a wait can end up to about one step past dwTimeout.
        Sleep(10);
    }
}

BOOL CTimedCriticalSection::Unlock() {
    CCriticalSection::Unlock();
    return TRUE;
}
