#include "Output.h"

#include <algorithm>
#include <ostream>

#include "platform/String.h"

std::string ToUtf8(const CString& text) { return text.ToUtf8(); }

namespace {

size_t DisplayWidth(const std::string& utf8) {
    return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(),
                                             [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

void Table::AddRow(std::vector<std::string> cells) {
    cells.resize(m_headers.size());
    m_rows.push_back(std::move(cells));
}

void Table::Print(std::ostream& out) const {
    std::vector<size_t> widths(m_headers.size());
    for (size_t c = 0; c < m_headers.size(); ++c) {
        widths[c] = DisplayWidth(m_headers[c]);
        for (const auto& row : m_rows) widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    }
    auto printRow = [&](const std::vector<std::string>& cells) {
        for (size_t c = 0; c < cells.size(); ++c) {
            out << cells[c];
            if (c + 1 < cells.size()) out << std::string(widths[c] - DisplayWidth(cells[c]) + 2, ' ');
        }
        out << '\n';
    };
    printRow(m_headers);
    std::vector<std::string> rule;
    for (size_t w : widths) rule.emplace_back(w, '-');
    printRow(rule);
    for (const auto& row : m_rows) printRow(row);
}

nlohmann::json Table::ToJson() const {
    auto rows = nlohmann::json::array();
    for (const auto& row : m_rows) {
        nlohmann::json obj = nlohmann::json::object();
        for (size_t c = 0; c < m_headers.size(); ++c) obj[m_headers[c]] = row[c];
        rows.push_back(std::move(obj));
    }
    return rows;
}

void PrintJson(std::ostream& out, const nlohmann::json& value) { out << value.dump(2) << '\n'; }
