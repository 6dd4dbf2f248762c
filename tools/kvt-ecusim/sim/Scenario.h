// A simulator scenario: what the diagnostic interface reports, the ECU behind it and
// the faults to inject. Read from an XML file; the format is described in
// sample/sim/default.scenario.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/BroadcastFaults.h"
#include "sim/Bytes.h"

namespace ecusim {

// One element of the ECU's data (a DTC, a history record, a value, a test answer, a
// parameter): its attributes and child elements, for the protocol ECUs to interpret.
struct ScenarioItem {
    std::string element;
    std::map<std::string, std::string> attributes;
    std::vector<ScenarioItem> children;

    // The attribute's text, or def when it is absent.
    std::string Get(const std::string& name, const std::string& def = std::string()) const;
    // The attribute as a number in the base, or def when it is absent or malformed.
    long long Number(const std::string& name, int base, long long def = 0) const;
};

// The text as a number in the base, or def when it is empty or malformed.
long long ParseNumber(const std::string& text, int base, long long def);

// A fixed reply to requests that start like the pattern.
struct ScriptedAnswer {
    BytePattern request;
    Bytes reply;   // empty: the ECU stays silent
};

enum class FaultKind {
    // Faults of one answer:
    NoAnswer,   // the answer is not sent
    Late,       // the answer goes out delayMs late
    Garbage,    // garbage bytes go out in front of the answer
    Cut,        // the answer goes out in two parts, the second delayMs after the first
    Truncate,   // the first cutAt bytes of the answer go out, the rest never
    Corrupt,    // the answer goes out with byte corruptAt changed (XOR mask)
    Echo,       // the interface sends the request back in front of the answer
    Refuse,     // the protocol's refusal instead of the answer
    // Faults of the line, from the moment they strike on:
    HangUp,     // the line goes away for good
    Unplug,     // the interface goes away, the ECU's state kept, and comes back delayMs later
    Silence,    // nothing goes out for delayMs (0: until the client leaves)
    Chatter,    // the line carries noise for delayMs, without a pause
    Stall,      // the interface takes no bytes for delayMs: the client's writes block (the
                // answer of the request that set it off goes out once it is in force)
};

// What sets a fault off.
enum class FaultTrigger {
    Request,   // an ECU request (that matches)
    Inquiry,   // the interface's protocol inquiry
    Open,      // the client opening the line (faults of the line only)
};

struct Fault {
    FaultKind kind = FaultKind::NoAnswer;
    FaultTrigger on = FaultTrigger::Request;
    BytePattern match;        // ECU requests only; empty: every request
    int skip = 0;             // triggers let through before the fault starts
    int count = 1;            // triggers it applies to; 0: every one
    unsigned delayMs = 0;     // Late: the delay; Cut: the gap between the parts; Chatter, Silence,
                              // Unplug, Stall: how long
    size_t cutAt = 1;         // Cut, Truncate: bytes in the first part
    int corruptAt = -1;       // Corrupt: the byte changed; negative: counted from the end (-1 the last)
    uint8_t mask = 0xFF;      // Corrupt: XORed into that byte
    Bytes garbage;            // Garbage: the bytes sent first; empty: 04 FF. Chatter: the noise; empty: FF
    // A fault of the line set off by a request or the inquiry strikes once strikeAt bytes
    // of its answer went out (0: instead of the answer), or afterMs after it arrived, its
    // answer going out as usual. On the client opening the line: afterMs after that.
    size_t strikeAt = 0;
    std::optional<unsigned> afterMs;
    // The request never reaches the ECU, whose state stays as it was; with Silence, no
    // request does while it lasts. Otherwise (the default) the ECU runs it and only what
    // goes back is lost or changed: a refused clear has cleared, a write the client saw no
    // answer to is stored. That is the harder case for a client, which must not take a
    // failed exchange for one the ECU ignored.
    bool requestLost = false;
};

// A fault of the line rather than of one answer.
bool IsLineFault(FaultKind kind);

FaultKind ParseFaultKind(const std::string& name);   // throws std::invalid_argument
std::string FaultKindName(FaultKind kind);            // as a scenario names it

struct Scenario {
    std::string name;
    // Answer of the protocol inquiry: 'S' serial line, 'K' length-framed, 'C' CAN,
    // 'Q' an eQV engine, 'E' an ECU the interface does not serve.
    char protocolCode = 'C';
    std::map<std::string, std::string> identification;
    // Settings of the CAN ECU (the <Can> element's attributes, e.g. broadcastPeriod).
    std::map<std::string, std::string> can;
    // Faults of its broadcasts (the <Can> element's <BroadcastFault> children).
    std::vector<BroadcastFault> broadcastFaults;
    // Settings of the length-framed ECU (the <LengthFramed> element's attributes).
    std::map<std::string, std::string> lengthFramed;
    // Settings of the eQV engine (the <Eqv> element's attributes).
    std::map<std::string, std::string> eqv;
    std::vector<ScenarioItem> dtcs;
    std::vector<ScenarioItem> history;
    std::vector<ScenarioItem> values;
    std::vector<ScenarioItem> tests;
    std::vector<ScenarioItem> parameters;
    std::vector<ScriptedAnswer> answers;
    std::vector<Fault> faults;
};

// Reads a scenario file; throws std::runtime_error naming the file and the fault.
Scenario LoadScenario(const std::string& path);
// Reads a scenario from XML text (for tests and fuzzing); throws std::runtime_error.
Scenario ParseScenario(const std::string& xml);

}  // namespace ecusim
