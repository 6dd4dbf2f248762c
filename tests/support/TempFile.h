// A file in the test's own temporary folder, removed again at the end of the test.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/String.h"
#include "support/TempFolder.h"

class TempFile {
public:
    explicit TempFile(const std::string& name) : m_path(m_folder.path() / name) {}

    void Write(const std::string& bytes) const { TempFolder::Write(m_path.string(), bytes); }
    std::string Read() const { return TempFolder::Read(m_path.string()); }
    CString Path() const { return CString(m_path.string()); }
    const std::filesystem::path& Folder() const { return m_folder.path(); }

private:
    TempFolder m_folder;
    std::filesystem::path m_path;
};
