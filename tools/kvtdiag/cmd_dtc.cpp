// kvtdiag dtc: the DTC page as a technician uses it first - which faults does the ECU
// report now, with the values it froze for each - after the start-up of a diagnosis. The
// DTCs are logged in the model's DTC log folder, as the host logs them.
#include <iostream>
#include <memory>
#include <string>

#include "Command.h"
#include "DTCListing.h"
#include "Output.h"
#include "PageFailure.h"
#include "ProgressBar.h"
#include "Session.h"
#include "Startup.h"
#include "core/LogicalManager.h"
#include "pages/DTCPageLogic.h"

namespace {

struct DTCOptions {
    bool count = false;   // only the number of current DTCs
    bool noLog = false;
};

// Why a read of the current DTCs failed, from the error code it left.
[[noreturn]] void ThrowReadFailure(const CLogicalManager& manager, const PortChoice& port) {
    ThrowPageFailure("reading the DTCs", manager, FailureReason(manager, port, "the DTC request"));
}

int Run(const DTCOptions& options, const GlobalOptions& global) {
    Session session(global);
    const PortChoice& port = StartDiagnosisOnPort(session);
    CLogicalManager& manager = session.Manager();
    CDTCPageLogic& page = *manager.GetDTCPageLogic();

    if (options.count) {
        session.SetActivity("counting the DTCs");
        const int nCount = page.GetCurrentDTCCount();
        if (nCount < 0) ThrowReadFailure(manager, port);
        if (JsonOutput())
            SetResult({{"port", PortJson(port)}, {"product", ToUtf8(manager.GetDeviceName())}, {"count", nCount}});
        else
            std::cout << nCount << "\n";
        return kExitOk;
    }

    session.SetActivity("reading the DTCs");
    page.SetLogEnabled(options.noLog ? 0 : 1);
    ProgressBar bar;
    DTCReports reports(JsonOutput() ? nullptr : &bar);
    page.ReadDTCItems(&DTCReports::Callback, &reports);
    if (manager.GetDTCCount() < 0) ThrowReadFailure(manager, port);
    const std::string log = ToUtf8(page.GetLastLogFile());
    if (page.GetLogFailed())
        Warn("the DTC log " + log + " could not be written (" + WriteProblem(log) + ")");

    const bool bLogged = !log.empty() && !page.GetLogFailed();
    nlohmann::json members = {{"port", PortJson(port)},
                              {"protocol", manager.GetTargetProtocol()},
                              {"product", ToUtf8(manager.GetDeviceName())},
                              {"count", reports.records.size()},
                              {"dtcs", DTCsJson(reports)},
                              {"log", bLogged ? nlohmann::json(log) : nlohmann::json()}};
    if (!JsonOutput()) {
        PrintDTCTable(reports);
        if (bLogged) std::cout << "DTC log: " << log << "\n";
    }
    // The DTCs stand; freeze values that were not read make the run a failed one.
    if (page.GetFreezeError() != 0)
        throw CommandFailure("reading the freeze values failed: " +
                                 FailureReason(manager, port, "the freeze-value (history) request") + " (error code " +
                                 std::to_string(page.GetFreezeError()) + "); the DTCs are listed with them as not read",
                             page.GetFreezeError(), 1, std::move(members));
    if (JsonOutput()) SetResult(std::move(members));
    return kExitOk;
}

CommandRegistration dtcCommand(
    "dtc", "Read the DTCs the ECU reports now, with their freeze values, and log them",
    {{"kvtdiag dtc --port /dev/ttyUSB0", "LF400"},
     {"kvtdiag --json dtc --port /dev/ttyUSB0 --no-log", "CN600"},
     {"kvtdiag dtc --count --port /dev/ttyUSB0", "SL200"}},
    [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
        auto options = std::make_shared<DTCOptions>();
        cmd.add_flag("--count", options->count, "Print only the number of current DTCs (nothing is logged)");
        cmd.add_flag("--no-log", options->noLog, "Do not write the DTC log");
        return [options, &global] { return Run(*options, global); };
    });

}  // namespace
