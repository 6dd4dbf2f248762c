// The user history and the report profile as a command reads and writes them: a store
// whose file does not exist yet is empty; one that cannot be read or written fails the
// run (CommandFailure) naming the file and the reason.
#pragma once

#include "platform/FolderLock.h"
#include "platform/String.h"

// After a store's Read...: nothing when it read the file or there is none yet.
void CheckStoreRead(int bRead, const CString& path);
// After its WriteToXML.
void CheckStoreWritten(int bWritten, const CString& path);

// Held from before a store is read until after it is written back: parallel runs change a
// store one after the other, so none loses another's change. Makes the store's folder
// (its write would make it anyway) and locks it.
class StoreLock {
public:
    explicit StoreLock(const CString& writePath);

private:
    CFolderLock m_lock;
};
