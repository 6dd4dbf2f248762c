// The logs of an installation: every file in the log folders of its products
// (CONF/<product>/Log/<folder>/), with the kind of log its folder holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LogEntry {
    std::string path;
    std::string kind;      // one of LogKinds(), or "other" for a folder of another name
    std::string product;   // the product folder
    std::string time;      // "2026-12-14 07:22:09": from the log's name, else its last change
    std::uintmax_t size = 0;
};

// dtc, datalist, history, snapshot, rewrite.
const std::vector<std::string>& LogKinds();

// The logs under the configuration folder, newest first.
std::vector<LogEntry> FindLogs(const std::string& configurationFolder);
