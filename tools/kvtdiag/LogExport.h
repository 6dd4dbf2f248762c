// A log's table as plain CSV for tools that do not read the logs' UTF-16: UTF-8 without a
// byte-order mark, one header row of the column titles with their units, then the rows;
// a field is quoted (its quotes doubled) only when it holds a comma, a quote or a line break.
#pragma once

#include <string>

struct LogTable;

std::string CsvText(const LogTable& table);
