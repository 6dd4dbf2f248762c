/*
 * Writes a table as CSV text: a row of column titles (Title appends the unit), then every row,
 * with each field passed through AddField.
 */
#include "LogExport.h"

#include "LogTable.h"

namespace {

void AddField(std::string& text, const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        text += field;
        return;
    }
    // A field holding a comma, a quote or a line break is wrapped in quotes with each inner quote
    // doubled, so x"y becomes "x""y".
    text += '"';
    for (const char c : field) {
        if (c == '"') text += '"';
        text += c;
    }
    text += '"';
}

void AddRow(std::string& text, const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) text += ',';
        AddField(text, fields[i]);
    }
    text += '\n';
}

}  // namespace

std::string CsvText(const LogTable& table) {
    std::vector<std::string> titles;
    for (const LogColumn& column : table.columns) titles.push_back(column.Title());
    std::string text;
    AddRow(text, titles);
    for (const auto& row : table.rows) AddRow(text, row);
    return text;
}
