// A private temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Owns one folder made by mkdtemp and removes it, with everything in it, in the destructor.
// Copying is deleted, so exactly one object removes the folder.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvtll_test_XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, which is why it gets the writable buffer
        // from data(). If it fails, m_path stays empty.
        m_path = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing, even when the path is empty
        // or already gone.
        std::filesystem::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

    // The temporary ofstream truncates or creates the file and closes it at the end of the
    // statement. Binary mode writes the bytes without newline translation.
    static void Write(const std::string& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    static std::string Read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        // A missing or unreadable file leaves the stream failed, so the iterator range is empty
        // and the result is an empty string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path m_path;
};
