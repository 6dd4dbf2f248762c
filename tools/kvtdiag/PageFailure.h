// How kvtdiag reports a page operation that failed: the reason a technician can act on,
// from the error code the library left, and the failure with that code as exit status.
#pragma once

#include <string>

class CLogicalManager;
struct PortChoice;

// Why the request failed: the interface gone, not supported on the protocol, refused by
// the ECU, or not answered; what names the request ("the ECM reset", "the DTC request").
std::string FailureReason(const CLogicalManager& manager, const PortChoice& port, const std::string& what);
// Throws CommandFailure "<doing> failed: <reason> (error code N)" with the manager's code.
[[noreturn]] void ThrowPageFailure(const std::string& doing, const CLogicalManager& manager,
                                   const std::string& reason);
