// Shared pieces of the device manager and debug log tests: a throw-away base folder for
// the installation (the device manager writes its log there), the log's lines, and the
// local time pinned to 9:05:03.042 so log lines are predictable.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "env/PathInfo.h"
#include "platform/FileSystem.h"
#include "platform/Time.h"
#include "support/TempFolder.h"

namespace commtest {

using Bytes = std::vector<uint8_t>;

// The CAN device-code request as it goes on the wire, and its log line as service staff
// see it during device identification.
inline const Bytes kDeviceCodeRequest{0x01, 0x07, 0xC0, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC6, 0x04};
inline const char* const kDeviceCodeSentLine =
    "Sent:     | 9: 5: 3  42||        Initial Comm| 0x1 0x7 0xC0 0x1 0x0 0x0 0x0 0x0 0x0 0x0 0x0 0xC6 0x4";
// Time and screen columns of an entry while no screen is set.
inline const char* const kColumnsNone = "| 9: 5: 3  42||                None|";

constexpr int kHeaderLines = 6;

// A new base folder for the installation while it lives.
class TempBaseFolder {
public:
    TempBaseFolder() {
        SetModuleFolder(CString::FromUtf8(m_folder.path().string()));
        CPathInfo::DestroyInstance();
    }
    ~TempBaseFolder() {
        SetModuleFolder(CString());
        CPathInfo::DestroyInstance();
    }
    const std::filesystem::path& Path() const { return m_folder.path(); }
    std::filesystem::path LogFile() const { return m_folder.path() / "DeviceDebug.log"; }

private:
    TempFolder m_folder;
};

// Pins the local time to 9:05:03.042 while it lives.
class PinnedTime {
public:
    PinnedTime() {
        SYSTEMTIME t{2026, 3, 2, 10, 9, 5, 3, 42};
        SetLocalTimeOverride(&t);
    }
    ~PinnedTime() { SetLocalTimeOverride(nullptr); }
};

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The entries of a log, header left out.
inline std::vector<std::string> LogEntries(const std::filesystem::path& path) {
    std::vector<std::string> lines = SplitLines(ReadFile(path));
    if (lines.size() <= kHeaderLines) return {};
    return std::vector<std::string>(lines.begin() + kHeaderLines, lines.end());
}

// How often a log's entries show the request going out whole: what the library sent,
// whether or not the simulator took it in before the port closed (it drops what a client
// that left sent last). The bytes close the entry, with no byte of the entry before them.
inline size_t CountSent(const std::vector<std::string>& entries, const Bytes& request) {
    std::string groups;
    for (uint8_t b : request) {
        char group[8];
        std::snprintf(group, sizeof group, " 0x%X", b);
        groups += group;
    }
    static const std::regex byteBefore(".* 0x[0-9A-F]+$");
    return static_cast<size_t>(std::count_if(entries.begin(), entries.end(), [&](const std::string& e) {
        if (e.rfind("Sent:", 0) != 0 || e.size() < groups.size()) return false;
        const size_t start = e.size() - groups.size();
        return e.compare(start, groups.size(), groups) == 0 && !std::regex_match(e.substr(0, start), byteBefore);
    }));
}

}  // namespace commtest
