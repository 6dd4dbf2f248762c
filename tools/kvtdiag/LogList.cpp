/*
 * Lists the files under configurationFolder/<product>/Log/<folder>/, three directory levels deep.
 * Each folder name maps to a kind through KindOfFolder, and each file gets a time from its name or
 * else from its last write time; the list is then sorted newest first. An error at any directory
 * level quietly ends the listing of that level instead of throwing.
 */
#include "LogList.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

// The log folders of a product, by the kind of log the pages write there.
const std::map<std::string, std::string>& KindOfFolder() {
    // Several page names share one kind ("Data List", "Simple Diagnosis" and "Initial Setting" all
    // map to datalist). FindLogs gives a folder not listed here the kind "other".
    static const std::map<std::string, std::string> kinds = {
        {"DTC", "dtc"},
        {"Data List", "datalist"},
        {"Simple Diagnosis", "datalist"},
        {"Initial Setting", "datalist"},
        {"All DTC History", "history"},
        {"Onboard Snapshot", "snapshot"},
        {"Device Configuration", "rewrite"},
        {"Maintenance Notification Setting", "rewrite"},
        {"eQV Setting", "rewrite"},
    };
    return kinds;
}

// A log's name starts with its creation's local time: "261214_072209_LOG_...".
bool TimeFromName(const std::string& name, std::string& time) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, length = 0;
    // %n stores the count of characters consumed, and requiring 13 demands six two-digit numbers
    // and the underscore. "261214_072209_LOG" gives 26, 12, 14, 07, 22, 09; "261214_07229_" stops
    // after 12 characters and is rejected.
    if (std::sscanf(name.c_str(), "%2d%2d%2d_%2d%2d%2d%n", &year, &month, &day, &hour, &minute, &second, &length) != 6 ||
        length != 13)
        return false;
    char text[32];
    // The "20" prefix places every year in the 2000s, so 26 becomes 2026.
    std::snprintf(text, sizeof text, "20%02d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    time = text;
    return true;
}

std::string LastChange(const fs::path& path) {
    std::error_code error;
    const auto written = fs::last_write_time(path, error);
    // An unreadable write time gives an empty time, which the descending sort in FindLogs puts
    // last.
    if (error) return std::string();
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

template <typename Visit>
void ForEachEntry(const fs::path& folder, Visit visit) {
    std::error_code error;
    // The error_code forms keep a folder that cannot be opened, or an entry that fails midway,
    // from throwing: that folder's listing just stops.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) visit(*it);
}

}  // namespace

const std::vector<std::string>& LogKinds() {
    static const std::vector<std::string> kinds = {"dtc", "datalist", "history", "snapshot", "rewrite"};
    return kinds;
}

std::vector<LogEntry> FindLogs(const std::string& configurationFolder) {
    std::vector<LogEntry> logs;
    ForEachEntry(configurationFolder, [&](const fs::directory_entry& product) {
        if (!product.is_directory()) return;
        ForEachEntry(product.path() / "Log", [&](const fs::directory_entry& folder) {
            if (!folder.is_directory()) return;
            const auto kind = KindOfFolder().find(folder.path().filename().string());
            ForEachEntry(folder.path(), [&](const fs::directory_entry& file) {
                std::error_code error;
                if (!file.is_regular_file(error)) return;
                LogEntry log;
                log.path = file.path().string();
                log.kind = kind == KindOfFolder().end() ? "other" : kind->second;
                log.product = product.path().filename().string();
                if (!TimeFromName(file.path().filename().string(), log.time)) log.time = LastChange(file.path());
                // On failure, this overload of file_size returns static_cast<uintmax_t>(-1) and
                // sets error.
                log.size = file.file_size(error);
                logs.push_back(std::move(log));
            });
        });
    });
    std::sort(logs.begin(), logs.end(), [](const LogEntry& a, const LogEntry& b) {
        // Times in "YYYY-MM-DD HH:MM:SS" form compare correctly as strings, so > puts the newer
        // first. Equal times fall back to the path in descending order, which keeps the order the
        // same from run to run.
        return a.time != b.time ? a.time > b.time : a.path > b.path;
    });
    return logs;
}
