// The rows of any log (its fields as the CSV reader gives them) turned into a plain table
// and its CSV: never a crash, every row as long as the titles, and the CSV has the header
// line and one line per row (no field here holds a line feed).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "LogContents.h"
#include "LogExport.h"
#include "LogTable.h"

namespace {

// Lines split at '\n', fields at '|'.
std::vector<std::vector<std::string>> Rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    for (const char c : text) {
        if (c == '\n') rows.emplace_back(1);
        else if (c == '|') rows.back().emplace_back();
        else rows.back().back() += c;
    }
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    LogContents log;
    log.rows = Rows(text);
    log.titles = log.rows.front();
    log.rows.erase(log.rows.begin());
    const LogTable table = TabulateLog(log);
    for (const auto& row : table.rows)
        if (row.size() != table.columns.size()) std::abort();
    const std::string csv = CsvText(table);
    size_t lines = 0;
    for (const char c : csv) lines += c == '\n';
    if (lines != table.rows.size() + 1) std::abort();
    return 0;
}
