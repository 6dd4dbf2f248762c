// A diagnostic log as its rows of texts: the eight-row header block, the first row after
// it and the rest, read with the library's CSV reader (UTF-16 logs).
#pragma once

#include <string>
#include <vector>

struct LogContents {
    std::vector<std::vector<std::string>> header;   // eight rows, each its fields
    std::vector<std::string> titles;                // the first row after the header
    std::vector<std::vector<std::string>> rows;
};

// Reads the log at path; on failure returns false with the reason in error.
bool ReadLog(const std::string& path, LogContents& log, std::string& error);
