// CTimedCriticalSection: the manager's communication lock, a recursive critical section
// that can also be waited for with a time limit, so that a request sequence gives up
// instead of blocking the host for good when another exchange hangs.
#pragma once

#include "platform/Sync.h"
#include "platform/Types.h"

class CTimedCriticalSection : public CCriticalSection {
public:
    using CCriticalSection::Lock;
    // TRUE once the lock is held; FALSE when more than dwTimeout milliseconds passed
    // without getting it (INFINITE_WAIT waits for as long as it takes).
    BOOL Lock(DWORD dwTimeout);
    BOOL Unlock();
};
