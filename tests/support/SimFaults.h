// Faults the tests set up on the simulator, built in one place.
#pragma once

#include "sim/Bytes.h"
#include "sim/Scenario.h"

namespace testsupport {

// The interface leaves the protocol inquiry unanswered: count times, or always (0).
inline ecusim::Fault SilentInquiry(int count = 0) {
    ecusim::Fault fault;
    fault.kind = ecusim::FaultKind::NoAnswer;
    fault.on = ecusim::FaultTrigger::Inquiry;
    fault.count = count;
    return fault;
}

// The ECU stays silent on requests that start like pattern (every request when the
// pattern is empty): count times, or always (0).
inline ecusim::Fault SilentOn(const ecusim::BytePattern& pattern = ecusim::BytePattern(), int count = 0) {
    ecusim::Fault fault;
    fault.kind = ecusim::FaultKind::NoAnswer;
    fault.match = pattern;
    fault.count = count;
    return fault;
}

// The ECU stays silent on this request: count times, or always (0).
inline ecusim::Fault SilentOn(const ecusim::Bytes& request, int count = 0) {
    return SilentOn(ecusim::BytePattern(ecusim::ToHex(request)), count);
}

// The ECU refuses requests that start like pattern (its protocol's refusal): count
// times, or always (0).
inline ecusim::Fault RefuseOn(const ecusim::BytePattern& pattern, int count = 0) {
    ecusim::Fault fault = SilentOn(pattern, count);
    fault.kind = ecusim::FaultKind::Refuse;
    return fault;
}

// The line goes away instead of an answer to requests that start like pattern (every
// request when the pattern is empty): an interface unplugged while the host waits.
inline ecusim::Fault HangUpOn(const ecusim::BytePattern& pattern = ecusim::BytePattern()) {
    ecusim::Fault fault = SilentOn(pattern);
    fault.kind = ecusim::FaultKind::HangUp;
    return fault;
}

// True when the scenario's ECU or interface leaves some request unanswered.
inline bool LeavesRequestsUnanswered(const ecusim::Scenario& scenario) {
    for (const ecusim::Fault& fault : scenario.faults)
        if (fault.kind == ecusim::FaultKind::NoAnswer) return true;
    return false;
}

}  // namespace testsupport
