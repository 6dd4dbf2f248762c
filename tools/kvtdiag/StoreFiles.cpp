/*
 * Turns failed reads and writes of a store file into CommandFailure messages naming the file and
 * the reason, and builds the folder lock held around a store's read and write-back.
 */
#include "StoreFiles.h"

#include <unistd.h>

#include "Output.h"
#include "platform/FileSystem.h"
#include "utillib/XmlReader.h"

void CheckStoreRead(int bRead, const CString& path) {
    // A missing file is no error, since the store just starts empty; otherwise the file is opened
    // again with CXmlReader only to get its error text.
    if (bRead || !FileExists(path)) return;
    CXmlReader reader;
    reader.Open(path);
    throw CommandFailure("cannot read " + path.ToUtf8() + ": " + reader.GetError().ToUtf8());
}

namespace {

CString FolderOf(const CString& path) {
    const int slash = path.ReverseFind(u'/');
    // A path without a slash gives the current folder ".".
    return slash > 0 ? path.Left(slash) : CString(u".");
}

CString MadeFolderOf(const CString& path) {
    const CString folder = FolderOf(path);
    CreateFolder(folder);
    return folder;
}

}  // namespace

// The folder is made in the member initializer, so it exists before the lock on it is taken.
StoreLock::StoreLock(const CString& writePath) : m_lock(MadeFolderOf(writePath)) {}

void CheckStoreWritten(int bWritten, const CString& path) {
    if (bWritten) return;
    const CString folder = FolderOf(path);
    // The reasons are tried in order: the folder is missing, the folder lacks write and search
    // permission, or else the write itself failed.
    const std::string reason = !FolderExists(folder) ? "its folder cannot be made"
                               : access(folder.ToUtf8().c_str(), W_OK | X_OK) != 0 ? "its folder is not writable"
                                                                                    : "the write failed (disk full?)";
    throw CommandFailure("cannot write " + path.ToUtf8() + ": " + reason + "; the file is unchanged");
}
