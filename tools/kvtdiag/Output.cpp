#include "Output.h"

#include <algorithm>
#include <iostream>

#include "platform/String.h"

std::string ToUtf8(const CString& text) { return text.ToUtf8(); }

namespace {

bool g_json = false;
std::vector<std::string> g_warnings;

size_t DisplayWidth(const std::string& utf8) {
    return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(),
                                             [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void PrintJson(const nlohmann::json& value) { std::cout << value.dump(2) << '\n'; }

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

void SetJsonOutput(bool json) { g_json = json; }
bool JsonOutput() { return g_json; }

void PrintResult(nlohmann::json members) {
    if (!g_json) return;
    nlohmann::json out = {{"ok", true}};
    out.update(members);
    if (!g_warnings.empty()) out["warnings"] = g_warnings;
    PrintJson(out);
}

void Warn(const std::string& message) {
    std::cerr << "kvtdiag: warning: " << message << '\n';
    g_warnings.push_back(message);
}

int Fail(const std::string& message, std::optional<int> libraryCode, int exitCode, const nlohmann::json& members) {
    std::cerr << "kvtdiag: " << message << '\n';
    if (g_json) {
        nlohmann::json out = members;
        out["ok"] = false;
        out["error"] = {{"code", libraryCode ? nlohmann::json(*libraryCode) : nlohmann::json()}, {"message", message}};
        if (!g_warnings.empty()) out["warnings"] = g_warnings;
        PrintJson(out);
    }
    return exitCode;
}
