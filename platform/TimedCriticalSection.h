// CTimedCriticalSection: the manager's communication lock, a recursive critical section
// that can also be waited for with a time limit, so that a request sequence gives up
// instead of blocking the host for good when another exchange hangs.
#pragma once

#include "platform/Export.h"
#include "platform/Sync.h"
#include "platform/ThreadSafety.h"
#include "platform/Types.h"

class KVTLL_EXPORT CTimedCriticalSection : public CCriticalSection {
public:
    using CCriticalSection::Lock;
    // TRUE once the lock is held; FALSE when more than dwTimeout milliseconds passed
    // without getting it (INFINITE_WAIT waits for as long as it takes).
    int Lock(DWORD dwTimeout) KVTLL_TRY_ACQUIRE(1) KVTLL_NO_THREAD_SAFETY_ANALYSIS;
    int Unlock() KVTLL_RELEASE() KVTLL_NO_THREAD_SAFETY_ANALYSIS;
};
