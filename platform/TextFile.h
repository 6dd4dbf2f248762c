// Whole-file reads and crash-safe whole-file replacement for the small text stores
// (settings store, host profile). Paths are UTF-8 file-system paths.
#pragma once

#include <string>
#include <sys/types.h>

// Reads the file into `out`; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& out);
// The same from an open descriptor (read from its current position; not closed).
bool ReadWholeFile(int fd, std::string& out);

// Replaces the file with `content` so that a reader sees either the old or the new file,
// never a half-written one: the text goes to a temporary file beside it, which is flushed
// and renamed over the original. Missing parent folders are created with `folderMode`.
// Returns 0 or the errno of the step that failed.
int ReplaceFileContents(const std::string& path, const std::string& content, mode_t fileMode, mode_t folderMode);
