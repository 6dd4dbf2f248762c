// kvtdiag ecm-reset: asks the ECU to reset its ECM (the data-list page's reset), after
// the technician confirmed it, and reports what the ECU answered.
#include <iostream>
#include <memory>

#include "Command.h"
#include "Confirm.h"
#include "Output.h"
#include "PageFailure.h"
#include "Session.h"
#include "Startup.h"
#include "core/LogicalManager.h"
#include "pages/DataListPageLogic.h"

namespace {

// Checks in order: the confirmation means, then the session and port, then ECM reset support, then
// the technician's yes. Only after all of these is the reset sent. Any refusal before ECMReset
// throws, so nothing reaches the ECU.
int ResetEcm(bool bYes, const GlobalOptions& global) {
    // This is called before the Session is built, so its check comes before any port is opened.
    RequireConfirmationMeans(bYes, "ecm-reset");
    Session session(global);
    const PortChoice& port = StartDiagnosisOnPort(session);
    CLogicalManager& manager = session.Manager();
    const std::string product = ToUtf8(manager.GetDeviceName());
    // Whatever can be checked is, before the technician is asked.
    if (!manager.GetDataListPageLogic()->HasECMReset())
        throw CommandFailure("the ECM reset is not supported on protocol " +
                                 ProtocolText(manager.GetTargetProtocol()) + " for the " + product + ": nothing was sent",
                             CLogicalManager::ERROR_NO_PROTOCOL);
    if (!Confirm(bYes, "Reset the ECM of the " + product + " on " + port.device + "?"))
        throw CommandFailure("ECM reset not confirmed: nothing was sent");

    session.SetActivity("the ECM reset");
    const int nResult = manager.GetDataListPageLogic()->ECMReset();
    // Only an answer of 1 counts as a reset. Any other value is explained by FailureReason and
    // thrown by ThrowPageFailure.
    if (nResult != 1)
        ThrowPageFailure("the ECM reset", manager, FailureReason(manager, port, "the ECM reset"));
    if (JsonOutput())
        SetResult({{"port", PortJson(port)}, {"product", product}, {"reset", true}, {"answer", nResult}});
    else
        std::cout << "The " << product << " reset its ECM.\n";
    return kExitOk;
}

CommandRegistration ecmResetCommand(
    "ecm-reset", "Reset the ECM of the connected ECU (asks for confirmation)",
    {{"kvtdiag ecm-reset --port /dev/ttyUSB0", "LF400"}, {"kvtdiag --json ecm-reset --yes --port /dev/ttyUSB0", "LF400"}},
    [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
        // The flag is held in a shared_ptr because CLI11 writes it during parsing and the returned
        // runner reads it later.
        auto yes = std::make_shared<bool>(false);
        cmd.add_flag("--yes", *yes, "Do not ask for confirmation (needed when not run on a terminal)");
        return [yes, &global] { return ResetEcm(*yes, global); };
    });

}  // namespace
