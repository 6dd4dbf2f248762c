/*
 * Turns LogContents into a LogTable in one of two ways. TabulateLog checks whether the titles row
 * starts with "TimeStamp :". If it does, ByReads folds the log's value rows into one row per read,
 * adding a column the first time a (key, unit key) pair appears; otherwise AsLogged keeps the rows
 * as they are and takes a key row from the first data row. Both pad every row to the final number
 * of columns.
 */
#include "LogTable.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "LogContents.h"

namespace {

constexpr const char* kReadStart = "TimeStamp :";

bool IsReadStart(const std::vector<std::string>& row) { return !row.empty() && row[0].rfind(kReadStart, 0) == 0; }

// "TimeStamp : 10: 2: 3  45" (the page pads each number with blanks) as "10:02:03.045";
// a text of another form as it is.
std::string ReadTime(const std::string& field) {
    // The caller has checked with IsReadStart that the field starts with kReadStart.
    const std::string text = field.substr(std::string(kReadStart).size());
    int hour = 0, minute = 0, second = 0, milli = 0;
    // %d skips blanks, so "10: 2: 3  45" reads as 10, 2, 3, 45 and prints as "10:02:03.045".
    if (std::sscanf(text.c_str(), "%d:%d:%d %d", &hour, &minute, &second, &milli) != 4) return text;
    char time[32];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d.%03d", hour, minute, second, milli);
    return time;
}

std::string Cell(const std::vector<std::string>& row, size_t i) { return i < row.size() ? row[i] : std::string(); }

// A value row's unit field: "°C:<C>" (the unit as shown, then the model's key of the
// unit) or the unit alone.
std::pair<std::string, std::string> SplitUnit(const std::string& field) {
    const size_t mark = field.find(":<");
    // An empty field returns here before back() is reached. "km/h:<kmh>" splits into ("km/h",
    // "kmh"); "rpm" gives ("rpm", "rpm").
    if (mark == std::string::npos || field.back() != '>') return {field, field};
    return {field.substr(0, mark), field.substr(mark + 2, field.size() - mark - 3)};
}

LogTable ByReads(const LogContents& log) {
    LogTable table;
    table.byReads = true;
    table.columns = {{"Time", "", "", {}}, {"Table", "", "", {}}};
    std::map<std::pair<std::string, std::string>, size_t> columnOf;   // (key, unit key) -> column
    // The titles row is itself the first read's time stamp, so it is walked along with the data
    // rows.
    std::vector<const std::vector<std::string>*> rows{&log.titles};
    for (const auto& row : log.rows) rows.push_back(&row);
    for (const std::vector<std::string>* pRow : rows) {
        const std::vector<std::string>& row = *pRow;
        if (IsReadStart(row)) {
            table.rows.push_back({ReadTime(row[0]), Cell(row, 1)});
            continue;
        }
        // Value rows before the first time stamp, and empty rows, are dropped.
        if (table.rows.empty() || row.empty()) continue;
        // The parameter's key is the fourth field, or the row's name when the fourth field is
        // empty.
        const std::string key = Cell(row, 3).empty() ? row[0] : Cell(row, 3);
        const auto [unit, unitKey] = SplitUnit(Cell(row, 2));
        // The same key with another unit key gets a column of its own; for a pair already seen,
        // emplace returns that pair's existing column.
        const auto [at, added] = columnOf.emplace(std::make_pair(key, unitKey), table.columns.size());
        if (added) table.columns.push_back({row[0], unit, key, {}});
        std::vector<std::string>& cells = table.rows.back();
        // A row only grows up to the columns known so far; the loop after the walk pads rows made
        // before later columns appeared.
        if (cells.size() <= at->second) cells.resize(at->second + 1);
        cells[at->second] = Cell(row, 1);
        std::vector<std::string>& tables = table.columns[at->second].tables;
        // The read's table is recorded for the column even when the value cell is empty.
        if (std::find(tables.begin(), tables.end(), cells[1]) == tables.end()) tables.push_back(cells[1]);
    }
    for (auto& cells : table.rows) cells.resize(table.columns.size());
    return table;
}

LogTable AsLogged(const LogContents& log) {
    LogTable table;
    for (const std::string& title : log.titles) table.columns.push_back({title, "", "", {}});
    size_t first = 0;
    // The key row is recognised by its empty first field.
    if (!log.rows.empty() && !log.rows[0].empty() && log.rows[0][0].empty()) {
        const std::vector<std::string>& keys = log.rows[0];
        // A key row longer than the titles adds columns without a title.
        if (table.columns.size() < keys.size()) table.columns.resize(keys.size());
        for (size_t i = 0; i < keys.size(); ++i) table.columns[i].key = keys[i];
        first = 1;
    }
    for (size_t i = first; i < log.rows.size(); ++i) {
        if (table.columns.size() < log.rows[i].size()) table.columns.resize(log.rows[i].size());
        table.rows.push_back(log.rows[i]);
    }
    for (auto& cells : table.rows) cells.resize(table.columns.size());
    return table;
}

}  // namespace

LogTable TabulateLog(const LogContents& log) { return IsReadStart(log.titles) ? ByReads(log) : AsLogged(log); }
