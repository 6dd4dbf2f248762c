// The user history and the report profile as a command reads and writes them: a store
// whose file does not exist yet is empty; one that cannot be read or written fails the
// run (CommandFailure) naming the file and the reason.
#pragma once

#include "platform/String.h"

// After a store's Read...: nothing when it read the file or there is none yet.
void CheckStoreRead(int bRead, const CString& path);
// After its WriteToXML.
void CheckStoreWritten(int bWritten, const CString& path);
