// The JSON document a kvtdiag --json run ends with: its whole output, or the last line of
// the JSON Lines a watch prints (a line a refresh, then the run's document).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace testsupport {

// Whether out is one document, or JSON Lines that end in one.
inline bool EndsInDocument(const std::string& out) {
    if (nlohmann::json::accept(out)) return true;
    const size_t end = out.find_last_not_of('\n');
    return end != std::string::npos && nlohmann::json::accept(out.substr(out.rfind('\n', end) + 1));
}

// The run's document; a parse error when there is none.
inline nlohmann::json RunDocument(const std::string& out) {
    if (nlohmann::json::accept(out)) return nlohmann::json::parse(out);
    const size_t end = out.find_last_not_of('\n');
    const size_t start = end == std::string::npos ? 0 : out.rfind('\n', end) + 1;
    return nlohmann::json::parse(out.substr(start));
}

}  // namespace testsupport
