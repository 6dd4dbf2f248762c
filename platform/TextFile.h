// Whole-file reads and crash-safe whole-file replacement for the small text stores
// (settings store, host profile). Paths are UTF-8 file-system paths.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

// Reads the file into `out`; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& out);
// The same from an open descriptor (read from its current position; not closed).
bool ReadWholeFile(int fd, std::string& out);

// A new version of a file, written to a temporary file beside it and renamed over it on
// Commit, so that a reader sees either the old or the new file, never a half-written one,
// and a write that fails or never finishes leaves the old file as it was.
class CFileReplacement {
public:
    CFileReplacement() = default;
    ~CFileReplacement() { Discard(); }
    CFileReplacement(const CFileReplacement&) = delete;
    CFileReplacement& operator=(const CFileReplacement&) = delete;

    // Creates the temporary file (mode fileMode) in the folder of path, which must exist.
    // An open replacement is discarded first. Returns 0 or the errno of the failure.
    int Begin(const std::string& path, mode_t fileMode);
    // Appends to the temporary file; 0 or errno.
    int Write(const std::string& content);
    // Flushes the temporary file and renames it over the path; 0 or the errno of the step
    // that failed, in which case the temporary file is removed and the old file stays.
    int Commit();
    // Removes the temporary file; the old file stays.
    void Discard();
    bool IsOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    int m_nError = 0;   // the first failed write, reported by Commit
    std::string m_strPath;
    std::string m_strTemp;
};

// Replaces the file with `content` through a CFileReplacement. Missing parent folders are
// created with `folderMode`; without one the folder must exist (ENOENT otherwise).
// Returns 0 or the errno of the step that failed.
int ReplaceFileContents(const std::string& path, const std::string& content, mode_t fileMode,
                        std::optional<mode_t> folderMode);
