// The ECU behind the simulated diagnostic interface. One implementation per protocol
// family; the simulator frames the client's bytes into requests with FrameLength,
// answers each with Answer and applies the scenario's faults around it.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/Bytes.h"
#include "sim/Scenario.h"

namespace ecusim {

// What an ECU holds, name -> value: stored values, modes, DTCs, the history, whatever a
// fault could leave half done. Each ECU documents its names; they stay put, so a test can
// look a value up after a fault.
using EcuState = std::map<std::string, std::string>;

class Ecu {
public:
    virtual ~Ecu() = default;
    // Length of the complete request at the start of input; 0 when more bytes are
    // needed; -1 when the first byte cannot start a request (it is dropped).
    virtual int FrameLength(const Bytes& input) const = 0;
    // The answer to one request; empty when the ECU stays silent.
    virtual Bytes Answer(const Bytes& request) = 0;
    // The protocol's refusal of a request.
    virtual Bytes Refusal(const Bytes& request) const = 0;
    // Frames the ECU sends unasked by now (broadcasts); asked only while a client is there.
    virtual std::vector<Bytes> Broadcasts(std::chrono::steady_clock::time_point now) { return {}; }
    // The client closed the line: forget any exchange in progress.
    virtual void OnClientGone() {}
    // What the ECU holds now (an ECU that only answers from a table holds nothing).
    virtual EcuState State() const { return {}; }
};

// The ECU of the scenario's protocol.
std::unique_ptr<Ecu> CreateEcu(const Scenario& scenario);

}  // namespace ecusim
