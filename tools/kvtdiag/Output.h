// Output helpers of kvtdiag: aligned text tables and JSON.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class CString;

std::string ToUtf8(const CString& text);

// A text table whose columns are as wide as their widest cell (counted in code points).
class Table {
public:
    explicit Table(std::vector<std::string> headers) : m_headers(std::move(headers)) {}
    void AddRow(std::vector<std::string> cells);
    size_t RowCount() const { return m_rows.size(); }
    void Print(std::ostream& out) const;
    // The rows as a JSON array of objects keyed by the headers.
    nlohmann::json ToJson() const;

private:
    std::vector<std::string> m_headers;
    std::vector<std::vector<std::string>> m_rows;
};

// Prints JSON with an indent of two.
void PrintJson(std::ostream& out, const nlohmann::json& value);
