// The fault matrix as a test: each operation on each protocol that serves it, against each
// fault of the link, run as a technician runs it (kvtdiag --json against the in-process
// simulator on a pseudo-terminal, with the library's own answer windows). Every cell is a
// test of its own and checks that the run
// - ends within a bound computed from the protocol's waits (MatrixTiming.h);
// - prints one document and comes to what the cell expects: the ECU's data, or a failure
//   with the right error code and exit 1, never exit 0 with data the ECU did not send, and
//   no value the ECU did not send in a failure either;
// - loses nothing it wrote: its log reads back with what the run reported (the history a
//   clear saved whole before the clear was sent);
// - leaves the ECU as it should be: unchanged but for what the operation changes, and
//   that all or nothing (unless the run says what may be left, where the ECU may have got
//   the request);
// and that the next run, without the fault, succeeds with nothing stale.
//
// With KVTLL_FAULT_MATRIX_REPORT naming a file, every cell adds its line to it (outcome,
// time taken, bound); scripts/fault-matrix.sh makes the README's table of them.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include "FaultMatrix.h"
#include "pages/DTCPageSupport.h"
#include "sim/Simulator.h"
#include "support/AnswerWindows.h"
#include "support/KvtdiagDocument.h"
#include "support/KvtdiagRun.h"

namespace faultmatrix {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

struct Cell {
    const Target* target;
    LinkFault fault;
};

void PrintTo(const Cell& cell, std::ostream* out) {
    *out << Name(cell.target->operation) << " on " << Name(cell.target->protocol) << ", " << Name(cell.fault);
}

std::vector<Cell> PlayedCells() {
    std::vector<Cell> cells;
    for (const Target& target : Targets())
        for (LinkFault fault : kLinkFaults)
            if (WhyNotPlayed(target, fault).empty()) cells.push_back({&target, fault});
    return cells;
}

// A line of the report: the cell's place in the table, its text and its footnote.
void Report(Operation operation, Protocol protocol, LinkFault fault, const std::string& text,
            const std::string& footnote) {
    const char* path = std::getenv("KVTLL_FAULT_MATRIX_REPORT");
    if (!path || !*path) return;
    std::ostringstream line;
    line << static_cast<int>(operation) << '\t' << static_cast<int>(protocol) << '\t' << static_cast<int>(fault)
         << '\t' << Name(operation) << '\t' << Name(protocol) << '\t' << Name(fault) << '\t' << text << '\t'
         << footnote << '\n';
    // One write per line, appended: the cells run in parallel processes.
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    const std::string text_ = line.str();
    EXPECT_EQ(::write(fd, text_.data(), text_.size()), static_cast<ssize_t>(text_.size()));
    ::close(fd);
}

std::string Seconds(int ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
    return text;
}

// Where the operation's log goes, below the product's folder.
std::string LogFolder(Operation operation) {
    switch (operation) {
    case Operation::DTC: return "Log/DTC";
    case Operation::DataListWatch: return "Log/Data List";
    case Operation::History:
    case Operation::HistoryClear: return "Log/All DTC History";
    case Operation::Snapshot: return "Log/Onboard Snapshot";
    case Operation::RewriteSet:
    case Operation::MaintenanceSet: return "Log/Device Configuration";
    default: return {};
    }
}

// Reports of what the ECU holds (not of what a run did to it).
bool IsData(ReportKind kind) {
    return kind != ReportKind::Clear && kind != ReportKind::Test && kind != ReportKind::Changes;
}

// Each entry is what the ECU sent, or a value not read of a place the ECU has.
void ExpectOnlySent(const std::vector<std::string>& entries, const std::vector<std::string>& sent,
                    const std::string& where) {
    for (const std::string& entry : entries) {
        if (IsUnread(entry)) {
            const bool known = std::any_of(sent.begin(), sent.end(),
                                           [&](const std::string& s) { return Place(s) == Place(entry); });
            EXPECT_TRUE(known) << where << ": " << entry << " is no place of the ECU's";
        } else {
            EXPECT_THAT(sent, ::testing::Contains(entry)) << where << ": the ECU did not send " << entry;
        }
    }
}

// Keys of the simulator's state that tell how it serves, not what the ECU holds: the CAN
// ECU's broadcasting, and the answers a length-framed test has left to give.
bool IsServing(Protocol protocol, const std::string& key) {
    if (protocol == Protocol::CAN) return key == "broadcasts" || key == "paused" || key == "stream";
    return protocol == Protocol::LengthFramed && key.rfind("test.", 0) == 0;
}

// What a run must leave in the ECU: all the operation's changes, all or none of them, or
// what it held (the request that changes it never reached it).
enum class Left { Changed, AllOrNothing, AsItWas };

// The ECU after a run: keys the operation does not change as they were; the values it
// changes each either as before or as the operation sets them, all the one way or all the
// other. Counters ("+") only tell that the ECU did something: after a run that did not
// succeed they are not judged (a half-written value put back counts its writes too).
void ExpectEcuLeft(Protocol protocol, const std::vector<StateChange>& changes, const ecusim::EcuState& before,
                   const ecusim::EcuState& after, Left left, const std::string& where) {
    const auto value = [](const ecusim::EcuState& state, const std::string& key) {
        const auto it = state.find(key);
        return it == state.end() ? std::string("(none)") : it->second;
    };
    std::set<std::string> keys;
    for (const auto& [key, text] : before) keys.insert(key);
    for (const auto& [key, text] : after) keys.insert(key);
    int nApplied = 0;
    int nHeld = 0;
    for (const StateChange& change : changes) {
        keys.erase(change.key);
        const std::string was = value(before, change.key);
        const std::string now = value(after, change.key);
        const bool counter = change.value == "+";
        const bool applied = counter ? now != was : now == change.value;
        if (left == Left::Changed) {
            EXPECT_TRUE(applied) << where << ": " << change.key << " is " << now << ", not " << change.value;
            continue;
        }
        if (counter) continue;
        ++nHeld;
        nApplied += applied ? 1 : 0;
        if (left == Left::AsItWas) {
            EXPECT_EQ(now, was) << where << ": the ECU's " << change.key << " changed";
        } else {
            EXPECT_TRUE(applied || now == was)
                << where << ": the ECU's " << change.key << " is " << now << ", neither " << was << " nor "
                << change.value;
        }
    }
    if (left == Left::AllOrNothing) {
        EXPECT_TRUE(nApplied == 0 || nApplied == nHeld)
            << where << ": " << nApplied << " of the " << nHeld << " changes of the operation were made";
    }
    for (const std::string& key : keys)
        if (!IsServing(protocol, key)) {
            EXPECT_EQ(value(after, key), value(before, key)) << where << ": the ECU's " << key << " changed";
        }
}

class FaultMatrixTest : public dtcpagetest::DTCPageTest, public ::testing::WithParamInterface<Cell> {
protected:
    void TearDown() override {
        m_simulator.reset();
        m_link.reset();
        DTCPageTest::TearDown();
    }

    // The ECU of the scenario behind an interface on a new pseudo-terminal.
    void Serve(const ecusim::Scenario& scenario) {
        m_simulator.reset();
        m_link = std::make_unique<ecusim::PtyLink>();
        m_simulator = std::make_unique<ecusim::Simulator>(scenario, std::make_unique<startuptest::SharedLink>(*m_link));
        m_simulator->Start();
    }

    // A run with the library's answer windows, or with nWindowMs (KVTDIAG_ANSWER_WINDOW).
    KvtdiagResult Kvtdiag(const std::string& arguments, int nWindowMs = 0) {
        const std::filesystem::path root = m_install->Base().parent_path();
        const std::string config = (root / "config").string();
        return RunKvtdiag(arguments + " --port '" + m_link->ClientPath() + "' --install '" + BaseText() +
                              "' --profile '" + (root / "host-profile.ini").string() + "'",
                          root / "stderr.txt",
                          "XDG_CONFIG_HOME='" + config + "' KVTLL_USER_REGISTRY='" + config +
                              "/user.reg' KVTLL_MACHINE_REGISTRY='" + config + "/machine.reg'" +
                              (nWindowMs > 0 ? " " + testsupport::KvtdiagAnswerWindows(nWindowMs) : ""));
    }

    // The log the run wrote: named in its document, else (a run that ended at once) the
    // newest in the operation's log folder; empty when there is none.
    std::string RunLog(const Target& target, const json& out) const {
        for (const char* member : {"log", "backupLog"})
            if (out.contains(member) && out[member].is_string()) return out[member].get<std::string>();
        const std::string folder = LogFolder(target.operation);
        const std::filesystem::path path = m_install->Base() / "CONF" / Name(target.protocol) / folder;
        std::error_code error;
        if (folder.empty() || !std::filesystem::is_directory(path, error)) return {};
        std::filesystem::path newest;
        for (const auto& entry : std::filesystem::directory_iterator(path))
            if (newest.empty() || entry.last_write_time() > std::filesystem::last_write_time(newest))
                newest = entry.path();
        return newest.string();
    }

    json ShowLog(const std::string& log) {
        const KvtdiagResult shown = Kvtdiag("--json log show '" + log + "'");
        EXPECT_EQ(shown.exitCode, 0) << shown.err;
        return json::accept(shown.out) ? json::parse(shown.out) : json::object();
    }

    // Nothing the run wrote is lost: its log reads back with what it reported, or (when it
    // ended before it reported) with only what the ECU sent.
    void ExpectLogKept(const Target& target, const json& out, const std::vector<std::string>& entries, bool bDone) {
        const std::string log = RunLog(target, out);
        const bool logs = target.report == ReportKind::DTCs || target.report == ReportKind::Records ||
                          target.report == ReportKind::Clear || target.operation == Operation::DataListWatch;
        if (!logs) return;
        if (bDone) {
            ASSERT_FALSE(log.empty()) << "no log";
        }
        if (log.empty()) return;
        const json shown = ShowLog(log);
        if (target.report == ReportKind::Clear) {
            // The clear was sent only once the whole history was saved.
            const std::vector<std::string> saved = Entries(ReportKind::Records, shown);
            if (bDone) {
                EXPECT_EQ(saved, target.backupExpected) << "the backup log " << log;
            }
            ExpectOnlySent(saved, target.backupExpected, "the backup log");
            return;
        }
        const std::vector<std::string> logged = Entries(target.report, shown);
        if (!entries.empty()) {
            EXPECT_EQ(logged, entries) << "the log " << log;
        }
        ExpectOnlySent(logged, target.expected, "the log");
        if (target.operation == Operation::DataListWatch) {
            const int tables = static_cast<int>(shown.value("tables", json::array()).size());
            if (bDone) {
                EXPECT_EQ(shown.value("reads", 0), 5 * tables) << "the log " << log;
            } else if (GetParam().fault == LinkFault::HangUp) {
                EXPECT_GE(shown.value("reads", 0), target.logReadsBeforeLater) << "the log " << log;
            }
        }
    }

    std::unique_ptr<ecusim::PtyLink> m_link;
    std::unique_ptr<ecusim::Simulator> m_simulator;
};

TEST_P(FaultMatrixTest, Cell) {
    const Target& target = *GetParam().target;
    const LinkFault fault = GetParam().fault;
    const CANTiming can = SampleCANTiming();
    if (!SampleProduct(target.protocol).empty()) InstallSample(SampleProduct(target.protocol));
    const ecusim::Scenario scenario = FaultedScenario(target, fault, can);
    Serve(scenario);
    const ecusim::EcuState before = m_simulator->State();

    const auto start = std::chrono::steady_clock::now();
    const KvtdiagResult run = Kvtdiag("--json " + target.arguments, AnswerWindowMs(target, fault));
    const int takenMs = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());

    const Expectation expect = Expect(target, fault);
    const int boundMs = BoundMs(target, fault, can);
    ASSERT_TRUE(testsupport::EndsInDocument(run.out)) << "not one JSON document:\n" << run.out << run.err;
    const json out = testsupport::RunDocument(run.out);
    const json code = out.contains("error") ? out["error"]["code"] : json();
    const std::string outcome = run.exitCode == 0 ? "ok" : "fails, code " + (code.is_null() ? "null" : code.dump());
    Report(target.operation, target.protocol, fault, outcome + " · " + Seconds(takenMs) + " (≤ " + Seconds(boundMs) + ")",
           expect.footnote);

    EXPECT_LE(takenMs, boundMs) << "the run took longer than the protocol's waits allow";
    ASSERT_TRUE(out.contains("ok") && out["ok"].is_boolean()) << run.out;
    EXPECT_EQ(out["ok"].get<bool>(), run.exitCode == 0) << run.out;
    const std::vector<std::string> entries = Entries(target.report, out);
    if (expect.success) {
        ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
        EXPECT_EQ(entries, target.expected);
        if (target.operation == Operation::DataListWatch) {
            EXPECT_EQ(out["refreshes"], 5);
        }
    } else {
        EXPECT_EQ(run.exitCode, 1) << run.err << run.out;
        EXPECT_EQ(code, expect.code ? json(*expect.code) : json()) << run.out;
        if (!expect.message.empty()) {
            EXPECT_THAT(out["error"]["message"].get<std::string>(), HasSubstr(expect.message));
        }
        if (IsData(target.report)) ExpectOnlySent(entries, target.expected, "the run's report");
    }
    ExpectLogKept(target, out, entries, run.exitCode == 0);
    // A run that ended at once says what it may have left; the ECU is not judged then, but
    // for a request the ECU never got.
    const std::string message = out.contains("error") ? out["error"]["message"].get<std::string>() : std::string();
    const bool lost = fault == LinkFault::LostRefused || fault == LinkFault::LostSilent;
    if (lost || message.find(" may ") == std::string::npos) {
        const Left left = run.exitCode == 0 ? Left::Changed : lost ? Left::AsItWas : Left::AllOrNothing;
        ExpectEcuLeft(target.protocol, target.changes, before, m_simulator->State(), left, "after the faulted run");
    }

    // The next run, without the fault: on the same ECU, or on a new one where the line was
    // hung up or the fault was in the ECU's broadcasts.
    const bool sameEcu = fault != LinkFault::HangUp && scenario.broadcastFaults.empty();
    if (sameEcu) m_simulator->ClearFaults();
    else Serve(FaultedScenario(target, LinkFault::None, can));
    const ecusim::EcuState nextBefore = m_simulator->State();
    const bool same = target.nextArguments.empty();
    const KvtdiagResult next = Kvtdiag("--json " + (same ? target.arguments : target.nextArguments));
    ASSERT_EQ(next.exitCode, 0) << "the next run: " << next.err << next.out;
    const json nextOut = testsupport::RunDocument(next.out);
    if (same) {
        EXPECT_EQ(Entries(target.report, nextOut), target.expected) << "the next run";
    }
    ExpectEcuLeft(target.protocol, same ? target.changes : target.nextChanges, nextBefore, m_simulator->State(),
                  Left::Changed, "after the next run");
}

std::string CellName(const ::testing::TestParamInfo<Cell>& info) {
    return Identifier(info.param.target->operation) + "_" + Identifier(info.param.target->protocol) + "_" +
           Identifier(info.param.fault);
}

INSTANTIATE_TEST_SUITE_P(Matrix, FaultMatrixTest, ::testing::ValuesIn(PlayedCells()), CellName);

// Every operation, protocol and fault is a cell, or the table says why it is not (the
// report gets those lines here): one target for each operation a protocol serves, and a
// reason of its own for each the protocol does not.
TEST(FaultMatrixTable, CellsThatCannotApplySayWhy) {
    for (Operation operation : kOperations) {
        for (Protocol protocol : kProtocols) {
            const auto served = std::count_if(Targets().begin(), Targets().end(), [&](const Target& target) {
                return target.operation == operation && target.protocol == protocol;
            });
            const std::string notServed = WhyNotServed(operation, protocol);
            EXPECT_EQ(served, notServed.empty() ? 1 : 0) << Name(operation) << " on " << Name(protocol);
            EXPECT_NE(notServed, "no target") << Name(operation) << " on " << Name(protocol);
            if (!notServed.empty()) Report(operation, protocol, LinkFault::None, "not served", notServed);
        }
    }
    for (const Target& target : Targets())
        for (LinkFault fault : kLinkFaults)
            if (const std::string why = WhyNotPlayed(target, fault); !why.empty())
                Report(target.operation, target.protocol, fault, "n/a", why);
}

}  // namespace
}  // namespace faultmatrix
