// The ECU's state and the requests the interface received, in the form the kvt-ecusim
// program writes them for a test to read: the state as one JSON object of names and
// values, each request as one line of JSON.
#pragma once

#include <chrono>
#include <map>
#include <string>

#include "sim/Bytes.h"
#include "sim/Ecu.h"

namespace ecusim {

// A value a request changed; "" stands for a name the state did not have.
struct StateChange {
    std::string before;
    std::string after;
    bool operator==(const StateChange&) const = default;
};
using StateChanges = std::map<std::string, StateChange>;

// One request the interface received and what came of it.
struct RequestRecord {
    std::chrono::milliseconds time{0};   // since the simulator started
    Bytes request;
    bool inquiry = false;        // the protocol inquiry, which the interface answers itself
    std::string fault;           // the fault applied to it as the scenario names it; "" none
    bool reachedEcu = true;      // false: the fault kept the request from the ECU
    Bytes answer;                // what the ECU or the interface answered, before the fault
    StateChanges changes;        // what the request changed in the ECU
};

StateChanges ChangesBetween(const EcuState& before, const EcuState& after);

// {"name": "value", ...}
std::string StateJson(const EcuState& state);
// {"ms": 12, "request": "01 50 54 04", "inquiry": true, "fault": "none", "reachedEcu": true,
//  "answer": "...", "changes": {"name": {"before": "...", "after": "..."}}} on one line.
std::string RequestJson(const RequestRecord& record);
// Writes StateJson(state) to path whole: a reader finds the old file or the new one, never
// a part. Throws std::runtime_error when it cannot.
void WriteStateFile(const std::string& path, const EcuState& state);

}  // namespace ecusim
