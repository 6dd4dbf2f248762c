// Output of kvtdiag: aligned text tables for people and, with --json, exactly one JSON
// document on stdout per run, written by FinishRun when the run ends:
//   exit code 0:     {"ok": true, ...the command's members..., "warnings": [...] when there were any}
//   any other code:  {"ok": false, ...members..., "error": {"code": <library error code or null>,
//                     "message": "..."}}
// Commands never print the document themselves: they hand over their members (SetResult)
// and report failures (Fail, CommandFailure), so a run cannot print two documents, nor one
// whose "ok" disagrees with its exit code.
// Messages for people (errors, warnings, progress) go to stderr as "kvtdiag: ...".
#pragma once

#include <functional>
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

// A value as the model shows it ("82", "1234.0", "1200 rpm", "ON", "2026.03.14") for a
// JSON document: a number when the text is a decimal number (without a leading 0, which
// makes it a code: "01020304"), after unit when the text ends in it; any other text as it is.
nlohmann::json ValueJson(const std::string& shown, const std::string& unit = std::string());

// Chosen once by main from --json.
void SetJsonOutput(bool json);
bool JsonOutput();

// The run's result members (an object): with --json they make the document {"ok": true,
// ...members}; a failure after them keeps them beside "error". Nothing is printed now.
// A later call adds to the members.
void SetResult(const nlohmann::json& members);

// For a run that reports as it goes (a watch): with --json prints members now as one line,
// flushed, and makes the run's own document one line too, so that the output is JSON Lines
// whose last line is the run's document. False when stdout cannot be written.
bool PrintRecord(const nlohmann::json& members);

// Where the records of a watch go instead of stdout (kvtdiag serve streams them to a
// browser); the sink returns false when its reader went away, which ends the watch as an
// unwritable stdout does. An empty sink restores stdout.
using RecordSink = std::function<bool(const nlohmann::json& members)>;
void SetRecordSink(RecordSink sink);

// Prints "kvtdiag: warning: <message>" on stderr; with --json it is also listed under
// "warnings" in the document.
void Warn(const std::string& message);

// Reports a failure: "kvtdiag: <message>" on stderr and, with --json, the failure of the
// document, with members (an object) added beside "error". The first failure of a run is
// the one the document names. Returns exitCode (1: the operation failed, 2: bad command
// line).
int Fail(const std::string& message, std::optional<int> libraryCode = std::nullopt, int exitCode = 1,
         const nlohmann::json& members = nlohmann::json::object());

// Ends the run: with --json prints its one document, which says "ok": true exactly when
// the exit code returned is 0. An exit code other than 0 without a failure reported is
// reported as one; a failure reported with exit code 0 makes the run fail with the
// failure's code. Output that did not reach stdout fails the run (exit 1). Returns the
// run's exit code. Later calls print nothing and return the first one's code.
int FinishRun(int exitCode);

// Several commands in one process (kvtdiag batch), each a step of the run with a document
// of its own that also carries "step" (its command line) and "exit" (its exit code).
// BeginStep forgets what the previous step reported; EndStep settles the step's exit code
// as FinishRun does and hands back its document unprinted: printing it is the host's job.
// A step that ends at once (FinishRunNow) prints its document itself, on one line.
struct StepResult {
    int exitCode;
    nlohmann::json document;
};
void BeginStep(const std::string& line);
StepResult EndStep(int exitCode);
// After the last step: the run ends with exitCode, and FinishRun prints nothing more.
void EndSteps(int exitCode);
// Or, for a host whose run has a document of its own (kvtdiag serve): the steps are
// forgotten, and what is reported from now on makes the run's document.
void LeaveSteps();

// For a run that must end at once from another thread (the interface gone): reports the
// failure as the one the document names, prints the document now unless one was printed,
// and returns the exit code for _exit (exitCode, 1 unless a stop signal ended the run).
int FinishRunNow(const std::string& message, int exitCode = 1);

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
