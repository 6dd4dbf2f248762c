#include "Output.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/String.h"

std::string ToUtf8(const CString& text) { return text.ToUtf8(); }

namespace {

// What the run will print when it ends. Guarded by its mutex: a run that must end at once
// is ended from the line watch's thread.
struct RunOutput {
    struct Failure {
        std::string message;
        std::optional<int> libraryCode;
        int exitCode;
        nlohmann::json members;
    };

    std::mutex mutex;
    bool json = false;
    std::vector<std::string> warnings;
    nlohmann::json result = nlohmann::json::object();
    std::optional<Failure> failure;
    std::optional<int> finished;   // the exit code, once the document went out
    std::optional<std::string> step;   // the command line of the step that runs now
    bool betweenSteps = false;         // the last step's document was handed to the host
    bool lines = false;                // records went out: the document goes on one line too
    bool hostLines = false;            // the host's own records went out before its steps
    RecordSink recordSink;             // set: records go there, not to stdout

    void Record(Failure f) {
        std::cerr << "kvtdiag: " << f.message << '\n';
        f.exitCode = f.exitCode == 0 ? 1 : f.exitCode;
        if (!failure) failure = std::move(f);
    }
    nlohmann::json Document(int exitCode) const {
        const bool ok = exitCode == 0;
        nlohmann::json out = result;
        if (!ok) {
            if (failure->members.is_object()) out.update(failure->members);
            out["error"] = {{"code", failure->libraryCode ? nlohmann::json(*failure->libraryCode) : nlohmann::json()},
                            {"message", failure->message}};
        }
        out["ok"] = ok;
        if (step) {
            out["step"] = *step;
            out["exit"] = exitCode;
        }
        if (!warnings.empty()) out["warnings"] = warnings;
        return out;
    }
    // The code a run returning exitCode ends with: a failure reported decides.
    int Settle(int exitCode) {
        if (exitCode != 0 && !failure)
            Record({"the command failed (exit code " + std::to_string(exitCode) + ")", std::nullopt, exitCode,
                    nlohmann::json::object()});
        return exitCode == 0 && failure ? failure->exitCode : exitCode;
    }
    // Prints the document of a run ending with exitCode; returns the code the run ends with.
    int Finish(int exitCode) {
        if (finished) return *finished;
        exitCode = Settle(exitCode);
        // A step's document goes on one line, so that a batch's output is one document a line;
        // so does that of a run that printed records.
        if (json) std::cout << (step || lines ? Document(exitCode).dump() : Document(exitCode).dump(2)) << '\n';
        std::cout.flush();
        if (std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout) {
            std::cerr << "kvtdiag: cannot write the output: " << std::strerror(errno ? errno : EIO) << '\n';
            exitCode = 1;
        }
        finished = exitCode;
        return exitCode;
    }
};

RunOutput& Run() {
    static RunOutput output;
    return output;
}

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

nlohmann::json ValueJson(const std::string& shown, const std::string& unit) {
    std::string_view text = shown;
    if (!unit.empty() && text.size() > unit.size() && text.substr(text.size() - unit.size()) == unit &&
        text[text.size() - unit.size() - 1] == ' ')
        text.remove_suffix(unit.size() + 1);
    // A sign, digits, and a fraction after a point: nothing else is a number here (no
    // exponent, no "inf", no blanks). Digits led by a 0 are a code ("01020304"), no number.
    const size_t start = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    const size_t point = text.find('.');
    const size_t integerEnd = point == std::string_view::npos ? text.size() : point;
    const auto digits = [&](size_t from, size_t to) {
        return to > from && std::all_of(text.begin() + from, text.begin() + to, [](char c) { return c >= '0' && c <= '9'; });
    };
    const bool bLeadingZero = integerEnd - start > 1 && text[start] == '0';
    const bool bInteger = point == std::string_view::npos && digits(start, text.size()) && !bLeadingZero;
    const bool bDecimal = point != std::string_view::npos && digits(start, point) && digits(point + 1, text.size()) &&
                          !bLeadingZero;
    if (!bInteger && !bDecimal) return shown;
    const char* const first = text.data() + (text[0] == '+' ? 1 : 0);
    const char* const last = text.data() + text.size();
    if (bInteger) {
        long long number = 0;
        if (std::from_chars(first, last, number).ec == std::errc()) return number;
    }
    double number = 0;
    if (std::from_chars(first, last, number).ec == std::errc()) return number;
    return shown;
}

void SetJsonOutput(bool json) {
    std::lock_guard<std::mutex> lock(Run().mutex);
    Run().json = json;
}

bool JsonOutput() {
    std::lock_guard<std::mutex> lock(Run().mutex);
    return Run().json;
}

void SetResult(const nlohmann::json& members) {
    std::lock_guard<std::mutex> lock(Run().mutex);
    Run().result.update(members);
}

bool PrintRecord(const nlohmann::json& members) {
    std::unique_lock<std::mutex> lock(Run().mutex);
    if (!Run().json) return true;
    if (Run().recordSink) {
        const RecordSink sink = Run().recordSink;
        lock.unlock();   // the sink may wait for its reader: a run ending at once must not
        return sink(members);
    }
    Run().lines = true;
    std::cout << members.dump() << std::endl;
    return static_cast<bool>(std::cout);
}

void SetRecordSink(RecordSink sink) {
    std::lock_guard<std::mutex> lock(Run().mutex);
    Run().recordSink = std::move(sink);
}

void Warn(const std::string& message) {
    std::lock_guard<std::mutex> lock(Run().mutex);
    std::cerr << "kvtdiag: warning: " << message << '\n';
    Run().warnings.push_back(message);
}

int Fail(const std::string& message, std::optional<int> libraryCode, int exitCode, const nlohmann::json& members) {
    std::lock_guard<std::mutex> lock(Run().mutex);
    Run().Record({message, libraryCode, exitCode, members});
    return exitCode == 0 ? 1 : exitCode;
}

int FinishRun(int exitCode) {
    std::lock_guard<std::mutex> lock(Run().mutex);
    return Run().Finish(exitCode);
}

void BeginStep(const std::string& line) {
    std::lock_guard<std::mutex> lock(Run().mutex);
    RunOutput& run = Run();
    if (!run.step) run.hostLines = run.lines;
    run.warnings.clear();
    run.result = nlohmann::json::object();
    run.failure.reset();
    run.finished.reset();
    run.step = line;
    run.betweenSteps = false;
    run.lines = false;
}

StepResult EndStep(int exitCode) {
    std::lock_guard<std::mutex> lock(Run().mutex);
    RunOutput& run = Run();
    exitCode = run.Settle(exitCode);
    run.betweenSteps = true;
    return {exitCode, run.Document(exitCode)};
}

void EndSteps(int exitCode) {
    std::lock_guard<std::mutex> lock(Run().mutex);
    Run().step.reset();
    Run().finished = exitCode;
}

void LeaveSteps() {
    std::lock_guard<std::mutex> lock(Run().mutex);
    RunOutput& run = Run();
    if (!run.step) return;   // none ran: the run's own reports stand
    run.warnings.clear();
    run.result = nlohmann::json::object();
    run.failure.reset();
    run.finished.reset();
    run.step.reset();
    run.betweenSteps = false;
    run.lines = run.hostLines;
}

namespace {

// Polls rather than using a timed mutex: ThreadSanitizer does not see a timed mutex's lock
// (pthread_mutex_clocklock), takes every later unlock for a fault and so hides real ones.
bool TryLockWithin(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!lock.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace

int FinishRunNow(const std::string& message, int exitCode) {
    // The output may be stuck (its reader stopped reading, the main thread waits in a write
    // to it): the run still ends at once, with the message alone.
    std::unique_lock<std::mutex> lock(Run().mutex, std::defer_lock);
    if (!TryLockWithin(lock, std::chrono::milliseconds(500)) || ftrylockfile(stdout) != 0) {
        std::cerr << "kvtdiag: " << message << " (the output is not being read: it ends here)\n";
        return exitCode;
    }
    struct StdoutHeld {
        ~StdoutHeld() { funlockfile(stdout); }
    } held;
    RunOutput& run = Run();
    if (run.finished) return *run.finished;
    if (run.betweenSteps) {   // no step's document is due
        std::cerr << "kvtdiag: " << message << '\n';
        return exitCode;
    }
    // The reason the run ends at once is the one the document names.
    run.failure.reset();
    run.Record({message, std::nullopt, exitCode, nlohmann::json::object()});
    return run.Finish(exitCode);
}
