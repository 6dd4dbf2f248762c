/*
 * Picks the read and write paths of a store: the installation file for both when its folder can be
 * written into or no user folder is known, else the user's copy.
 */
#include "env/StoreFile.h"

#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/UserConfigFolder.h"

namespace {

bool CanWriteInto(const CString& folder) {
    return FolderExists(folder) && access(folder.ToUtf8().c_str(), W_OK | X_OK) == 0;
}

}  // namespace

SStoreFile LocateStoreFile(const CString& fileName) {
    const CString installation = JoinPath(GetModuleFolder(), fileName);
    const CString userFolder = GetUserConfigFolder();
    if (CanWriteInto(GetModuleFolder()) || userFolder.IsEmpty()) return {installation, installation};
    const CString own = JoinPath(userFolder, fileName);
    return {FileExists(own) ? own : installation, own};
}
