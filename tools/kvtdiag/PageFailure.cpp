/*
 * Turns the error code the logical manager left after a failed page request into a reason a person
 * can act on, and throws a CommandFailure that carries that code.
 */
#include "PageFailure.h"

#include "Output.h"
#include "PortCheck.h"
#include "Startup.h"
#include "core/LogicalManager.h"

std::string FailureReason(const CLogicalManager& manager, const PortChoice& port, const std::string& what) {
    // A gone interface is reported before the manager's error code is read.
    if (const std::string gone = InterfaceGone(port, what); !gone.empty()) return gone;
    const int nErrorCode = manager.GetErrorCode();
    if (nErrorCode == CLogicalManager::ERROR_NO_PROTOCOL)
        return what + " is not supported on protocol " + ProtocolText(manager.GetTargetProtocol());
    if (nErrorCode == 7) return "the ECU refused " + what;
    return "the ECU behind the interface on " + port.device + " did not answer " + what;
}

void ThrowPageFailure(const std::string& doing, const CLogicalManager& manager, const std::string& reason) {
    const int nErrorCode = manager.GetErrorCode();
    throw CommandFailure(doing + " failed: " + reason + " (error code " + std::to_string(nErrorCode) + ")", nErrorCode);
}
