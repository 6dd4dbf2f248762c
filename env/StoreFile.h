// Where the library keeps the small XML stores it writes itself (the user history, the
// report profile): in the installation folder when the running user can write there,
// else in the user's own folder (GetUserConfigFolder). A store that the user's folder
// does not hold yet is read from the installation, so an installation may ship one.
#pragma once

#include "platform/String.h"

struct SStoreFile {
    CString strReadPath;    // the file to read
    CString strWritePath;   // the file to write (its folder may still have to be made)
};

SStoreFile LocateStoreFile(const CString& fileName);
