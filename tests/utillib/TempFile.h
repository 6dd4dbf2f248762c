// A file in the test's own temporary folder, removed again at the end of the test.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/String.h"

// The folder is named after the running gtest suite, the test and the process id, so concurrent
// test processes never share one. It must be constructed inside a running test, because
// current_test_info() is null outside one.
class TempFile {
public:
    explicit TempFile(const std::string& name) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder = std::filesystem::temp_directory_path() /
                   ("kvtll_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
                    std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        m_path = m_folder / name;
    }
    ~TempFile() {
        std::error_code ec;
        // The whole folder goes, including any file a test put beside m_path.
        std::filesystem::remove_all(m_folder, ec);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Nothing is created until Write is called. Before that, Path names a file that does not
    // exist, which tests use as a missing file.
    void Write(const std::string& bytes) const { std::ofstream(m_path, std::ios::binary) << bytes; }
    std::string Read() const {
        std::ifstream in(m_path, std::ios::binary);
        // A missing file yields an empty string, because the failed stream makes the iterator
        // range empty.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    CString Path() const { return CString(m_path.string()); }
    const std::filesystem::path& Folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_path;
};
