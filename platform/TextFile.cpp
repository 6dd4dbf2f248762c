/*
 * POSIX helpers that read whole files and replace files atomically. CFileReplacement writes into a
 * mkstemp file next to the target and remembers the first write error. Commit then fsyncs, closes
 * and renames the temporary file over the target, while Discard or the destructor removes it. The
 * call order is Begin, any number of Writes, then Commit or Discard. ReplaceFileContents runs that
 * sequence after optionally creating the parent folders.
 */
#include "platform/TextFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace {

// The search starts at index 1 so that the leading '/' of an absolute path gives no empty folder
// name. Every prefix before a '/' is created, but the last component is not: "a/b/c.txt" makes "a"
// and then "a/b".
int CreateParents(const std::string& path, mode_t folderMode) {
    for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
        const std::string folder = path.substr(0, pos);
        if (mkdir(folder.c_str(), folderMode) != 0 && errno != EEXIST) return errno;
    }
    return 0;
}

// write may store fewer bytes than asked or be interrupted, so it loops until everything is
// written and retries on EINTR.
int WriteAll(int fd, const std::string& content) {
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace

// Reads in 64 KiB chunks until read returns 0 at end of file; EINTR is retried.
bool ReadWholeFile(int fd, std::string& out) {
    out.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buffer, static_cast<size_t>(n));
    }
}

bool ReadWholeFile(const std::string& path, std::string& out) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ReadWholeFile(fd, out);
    close(fd);
    return ok;
}

// mkstemp replaces the six X's in place and creates the file. fchmod then applies fileMode to it,
// and if that fails the file is removed before the error is returned.
int CFileReplacement::Begin(const std::string& path, mode_t fileMode) {
    Discard();
    if (path.empty()) return ENOENT;
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return errno;
    if (fchmod(fd, fileMode) != 0) {
        const int err = errno;
        close(fd);
        unlink(temp.c_str());
        return err;
    }
    m_fd = fd;
    m_nError = 0;
    m_strPath = path;
    m_strTemp = std::move(temp);
    return 0;
}

int CFileReplacement::Write(const std::string& content) {
    if (m_fd < 0) return EBADF;
    // After the first failure, later writes are skipped, so Commit reports that first error.
    if (!m_nError) m_nError = WriteAll(m_fd, content);
    return m_nError;
}

int CFileReplacement::Commit() {
    if (m_fd < 0) return EBADF;
    int err = m_nError;
    // fsync runs before rename so that the data is on disk before the new name points to it.
    if (!err && fsync(m_fd) != 0) err = errno;
    if (close(m_fd) != 0 && !err) err = errno;
    m_fd = -1;
    if (!err && rename(m_strTemp.c_str(), m_strPath.c_str()) != 0) err = errno;
    // On any error, the target is never renamed over, and the temporary file is removed.
    if (err) unlink(m_strTemp.c_str());
    m_strTemp.clear();
    return err;
}

void CFileReplacement::Discard() {
    if (m_fd < 0) return;
    close(m_fd);
    m_fd = -1;
    unlink(m_strTemp.c_str());
    m_strTemp.clear();
}

int ReplaceFileContents(const std::string& path, const std::string& content, mode_t fileMode,
                        std::optional<mode_t> folderMode) {
    if (path.empty()) return ENOENT;
    if (folderMode)
        if (int err = CreateParents(path, *folderMode)) return err;
    CFileReplacement file;
    if (int err = file.Begin(path, fileMode)) return err;
    // A Write error returns early; the destructor of file then calls Discard, which removes the
    // temporary file.
    if (int err = file.Write(content)) return err;
    return file.Commit();
}
