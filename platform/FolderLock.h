// CFolderLock: an exclusive lock on a folder, held from construction to destruction, so
// that processes which read a file in it, change it and replace it do so one after the
// other instead of losing each other's changes. The lock is advisory (flock): it orders
// only those who take it. It waits for a holder to let go; a holder that dies lets go.
#pragma once

#include "platform/String.h"

class CFolderLock {
public:
    // Locks the folder; a folder that does not exist (or cannot be opened) is not locked.
    explicit CFolderLock(const CString& folder);
    ~CFolderLock();
    CFolderLock(const CFolderLock&) = delete;
    CFolderLock& operator=(const CFolderLock&) = delete;

    bool IsHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
