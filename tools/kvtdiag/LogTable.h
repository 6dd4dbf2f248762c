// A diagnostic log as one plain table (for a CSV export and for plots): a row of column
// titles with their units, then one row per logged row.
//
// A data-list log (a time-stamp row per table read, then one row per value and unit) turns
// into one row per table read: its time ("10:02:03.456"), its table, then a column per
// parameter and unit in the order the log first names them, each cell the value that read
// gave (empty where it did not read the value, or did not ask for it). Any other log keeps
// its rows; the key row under its titles names the columns' keys and is no row itself.
#pragma once

#include <string>
#include <vector>

struct LogContents;

struct LogColumn {
    std::string name;
    std::string unit;   // empty for a column without one, or whose title holds it
    std::string key;    // the model's key of the parameter, when the log names it
    std::vector<std::string> tables;   // a data-list log: the tables whose reads logged it (read or not)

    // "Engine speed (rpm)", or the name alone without a unit.
    std::string Title() const { return unit.empty() ? name : name + " (" + unit + ")"; }
};

struct LogTable {
    bool byReads = false;            // a data-list log: columns 0 and 1 are the time and the table
    std::vector<LogColumn> columns;
    std::vector<std::vector<std::string>> rows;   // as many cells as columns each
};

LogTable TabulateLog(const LogContents& log);
