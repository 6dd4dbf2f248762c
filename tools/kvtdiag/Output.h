// Output of kvtdiag: aligned text tables for people and, with --json, one JSON document
// on stdout per run:
//   {"ok": true, ...the command's members..., "warnings": [...] when there were any}
//   {"ok": false, "error": {"code": <library error code or null>, "message": "..."}}
// Messages for people (errors, warnings, progress) go to stderr as "kvtdiag: ...".
#pragma once

#include <iosfwd>
#include <optional>
#include <stdexcept>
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

private:
    std::vector<std::string> m_headers;
    std::vector<std::vector<std::string>> m_rows;
};

// Chosen once by main from --json.
void SetJsonOutput(bool json);
bool JsonOutput();

// The run's result: with --json the document {"ok": true, ...members}; nothing otherwise
// (the command prints its tables itself). members must be an object.
void PrintResult(nlohmann::json members);

// Prints "kvtdiag: warning: <message>" on stderr; with --json it is also listed under
// "warnings" in the result.
void Warn(const std::string& message);

// Reports a failure: "kvtdiag: <message>" on stderr and, with --json, the error document
// on stdout, with members (an object) added beside "error". Returns exitCode (1: the
// operation failed, 2: bad command line).
int Fail(const std::string& message, std::optional<int> libraryCode = std::nullopt, int exitCode = 1,
         const nlohmann::json& members = nlohmann::json::object());

// Thrown where a failure is found deep inside a command; main reports it with Fail. The
// command's session guard still tears down on the way out.
class CommandFailure : public std::runtime_error {
public:
    explicit CommandFailure(const std::string& message, std::optional<int> libraryCode = std::nullopt,
                            int exitCode = 1, nlohmann::json members = nlohmann::json::object())
        : std::runtime_error(message), m_libraryCode(libraryCode), m_exitCode(exitCode),
          m_members(std::move(members)) {}
    std::optional<int> LibraryCode() const { return m_libraryCode; }
    int ExitCode() const { return m_exitCode; }
    // What the run did before it failed, beside "error" in the JSON document.
    const nlohmann::json& Members() const { return m_members; }

private:
    std::optional<int> m_libraryCode;
    int m_exitCode;
    nlohmann::json m_members;
};
