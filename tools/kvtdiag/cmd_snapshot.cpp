// kvtdiag snapshot: the on-board snapshot page - the drive-recorder records the ECU keeps,
// each with its time stamp and the values recorded then - after the start-up of a
// diagnosis. The records are logged in the model's on-board snapshot log folder.
#include <iostream>
#include <memory>
#include <string>

#include "Command.h"
#include "HistoryListing.h"
#include "Output.h"
#include "ProgressBar.h"
#include "Session.h"
#include "Startup.h"
#include "core/LogicalManager.h"
#include "pages/DriveRecorderPageLogic.h"

namespace {

struct SnapshotOptions {
    bool noLog = false;
};

[[noreturn]] void ThrowReadFailure(const CLogicalManager& manager, const PortChoice& port) {
    const int nErrorCode = manager.GetErrorCode();
    std::string reason;
    if (nErrorCode == CLogicalManager::ERROR_NO_PROTOCOL)
        reason = "not supported: the ECU's model or protocol " + ProtocolText(manager.GetTargetProtocol()) +
                 " keeps no drive recorder";
    else if (nErrorCode == 7)
        reason = "the ECU refused the request";
    else
        reason = "the ECU behind the interface on " + port.device + " did not answer as expected";
    throw CommandFailure("reading the on-board snapshot failed: " + reason + " (error code " +
                             std::to_string(nErrorCode) + ")",
                         nErrorCode);
}

int Run(const SnapshotOptions& options, const GlobalOptions& global) {
    Session session(global);
    session.LoadCatalogue();
    const PortChoice& port = session.UsePort();
    CLogicalManager& manager = session.Manager();
    StartDiagnosis(session, port);
    CDriveRecorderPageLogic& page = *manager.GetDriveRecorderPageLogic();

    session.SetActivity("reading the on-board snapshot");
    page.SetLogEnabled(options.noLog ? 0 : 1);
    ProgressBar bar;
    HistoryReports reports(HistoryReports::kSnapshot, JsonOutput() ? nullptr : &bar);
    page.ReadDriveRecorder(&HistoryReports::Callback, &reports);
    if (manager.GetErrorCode() != 0) ThrowReadFailure(manager, port);
    const std::string log = ToUtf8(page.GetLastLogFile());
    if (page.GetLogFailed()) Warn("the snapshot log " + log + " could not be written (" + WriteProblem(log) + ")");

    const bool bLogged = !log.empty() && !page.GetLogFailed();
    if (JsonOutput()) {
        PrintResult({{"port", PortJson(port)},
                     {"protocol", manager.GetTargetProtocol()},
                     {"product", ToUtf8(manager.GetDeviceName())},
                     {"count", reports.records.size()},
                     {"records", HistoryJson(reports, true)},
                     {"log", bLogged ? nlohmann::json(log) : nlohmann::json()}});
        return kExitOk;
    }
    PrintHistoryTable(reports, true);
    if (bLogged) std::cout << "Snapshot log: " << log << "\n";
    return kExitOk;
}

CommandRegistration registration(
    "snapshot", "Read the on-board snapshot (drive recorder) the ECU keeps, with time stamps, and log it",
    {"kvtdiag snapshot --port /dev/ttyUSB0", "kvtdiag --json snapshot --port /dev/ttyUSB0 --no-log"},
    [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
        auto options = std::make_shared<SnapshotOptions>();
        cmd.add_flag("--no-log", options->noLog, "Do not write the snapshot log");
        return [options, &global] { return Run(*options, global); };
    });

}  // namespace
