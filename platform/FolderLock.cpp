/*
 * Takes an exclusive flock on an opened folder descriptor in the constructor and releases it by
 * closing that descriptor in the destructor.
 */
#include "platform/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

CFolderLock::CFolderLock(const CString& folder) {
    if (folder.IsEmpty()) return;
    m_fd = ::open(folder.ToUtf8().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) return;
    int result = 0;
    // Retries when a signal interrupts the wait.
    while ((result = ::flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

CFolderLock::~CFolderLock() {
    if (m_fd >= 0) ::close(m_fd);   // closing lets the lock go
}
