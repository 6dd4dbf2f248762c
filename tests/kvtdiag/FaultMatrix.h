// The fault matrix: each operation a technician runs (a kvtdiag command), on each protocol
// that serves it, against each fault of the link the simulator plays. A cell says what the
// run must come to and how long it may take; a cell that cannot apply says why.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "MatrixTiming.h"
#include "RunEntries.h"
#include "sim/Scenario.h"

namespace faultmatrix {

enum class Operation {
    Identify,
    DTC,
    DataList,
    DataListWatch,   // five refreshes with a log
    History,
    Snapshot,
    HistoryClear,
    TestRun,
    RewriteSet,
    MaintenanceSet,
    EqvRead,
};
inline constexpr Operation kOperations[] = {
    Operation::Identify,     Operation::DTC,     Operation::DataList,   Operation::DataListWatch,
    Operation::History,      Operation::Snapshot, Operation::HistoryClear, Operation::TestRun,
    Operation::RewriteSet,   Operation::MaintenanceSet, Operation::EqvRead,
};
inline constexpr Protocol kProtocols[] = {Protocol::SerialLine, Protocol::LengthFramed, Protocol::CAN, Protocol::Eqv};

enum class LinkFault {
    None,
    Garbage,       // garbage bytes before the operation's first answer
    Corrupted,     // a byte inside its first answer changed (its checksum no longer holds)
    LateInside,    // its first answer late, inside the window it is waited for in
    LateOutside,   // its first answer late, after that window
    OneMissing,    // its first answer missing once
    Silence,       // the ECU answers nothing from the operation on
    HangUp,        // the line goes away in the middle of the operation
    Refusal,       // the ECU refuses the operation's requests
    LostRefused,   // the request that changes the ECU never reaches it, and is refused
    LostSilent,    // ... never reaches it, and nothing answers
    Busy,          // the ECU is busy for a while before it confirms
};
inline constexpr LinkFault kLinkFaults[] = {
    LinkFault::None,    LinkFault::Garbage, LinkFault::Corrupted,   LinkFault::LateInside,
    LinkFault::LateOutside, LinkFault::OneMissing, LinkFault::Silence, LinkFault::HangUp,
    LinkFault::Refusal, LinkFault::LostRefused, LinkFault::LostSilent, LinkFault::Busy,
};

std::string Name(Operation operation);
std::string Name(Protocol protocol);   // the sample product: "SL200", ..., "eQV"
std::string Name(LinkFault fault);
// For test names: "DataListWatch", "SerialLine", "LateOutside".
std::string Identifier(Operation operation);
std::string Identifier(Protocol protocol);
std::string Identifier(LinkFault fault);

// A key of the ECU's state and the value a whole run leaves in it ("+": any other value
// than before, for counters).
struct StateChange {
    std::string key;
    std::string value;
};

// One operation on one protocol, as the sample product and the simulator's sample
// scenario of that protocol serve it.
struct Target {
    Operation operation;
    Protocol protocol;
    std::string arguments;     // the kvtdiag command line after --json
    ReportKind report;
    int requests = 0;          // requests of a whole run to the ECU (or CAN refreshes)
    std::string first;         // the operation's first request to the ECU (a pattern)
    std::string later;         // a request in the middle of it
    int laterSkip = 0;         // requests like it let through before that one
    std::string changing;      // the request that changes the ECU, and it alone (a pattern);
                               // empty for a read
    int failedExchanges = 0;   // exchanges a silent ECU makes it wait out
    std::vector<std::string> expected;   // the entries of a run that read everything
    std::vector<StateChange> changes;    // what a whole run leaves in the ECU
    // A second run, to tell that the ECU serves as before after the fault: its command line
    // and what it leaves (empty: the same run again).
    std::string nextArguments;
    std::vector<StateChange> nextChanges;
    // Table reads the log holds before the request in the middle (DataListWatch).
    int logReadsBeforeLater = 0;
    // The entries of the log a clear saves first (the whole history).
    std::vector<std::string> backupExpected;
    // Makes the ECU answer "busy" for a while before it confirms; none: the protocol has no
    // busy answer for this operation (the table says why).
    std::function<void(ecusim::Scenario&)> busy;
};

const std::vector<Target>& Targets();
// Why no target serves the operation on the protocol; empty when one does.
std::string WhyNotServed(Operation operation, Protocol protocol);
// Why the fault cannot be played against the target; empty when it can.
std::string WhyNotPlayed(const Target& target, LinkFault fault);

// What a cell's run must come to.
struct Expectation {
    bool success = true;
    std::optional<int> code;   // the error code of a failure (none: null)
    std::string message;       // a part of the failure's message
    std::string footnote;      // why it differs from the rule, for the table
};
Expectation Expect(const Target& target, LinkFault fault);

// The answer window (ms) the cell's faulted run gets through KVTDIAG_ANSWER_WINDOW; 0: the
// library's own.
int AnswerWindowMs(const Target& target, LinkFault fault);

// The sample's CAN timing.
CANTiming SampleCANTiming();
// The longest a cell's run may take (ms).
int BoundMs(const Target& target, LinkFault fault, const CANTiming& can);
// The scenario of the target's protocol with the fault in it.
ecusim::Scenario FaultedScenario(const Target& target, LinkFault fault, const CANTiming& can);
// The sample product and scenario file of a protocol.
std::string SampleProduct(Protocol protocol);
std::string SampleScenarioFile(Protocol protocol);

}  // namespace faultmatrix
