// kvtdiag snapshot: the on-board snapshot page - the drive-recorder records the ECU keeps,
// each with its time stamp and the values recorded then - after the start-up of a
// diagnosis. The records are logged in the model's on-board snapshot log folder.
#include <memory>
#include <string>

#include "Command.h"
#include "HistoryListing.h"
#include "Output.h"
#include "PageFailure.h"
#include "ProgressBar.h"
#include "Session.h"
#include "Startup.h"
#include "core/LogicalManager.h"
#include "pages/DriveRecorderPageLogic.h"

namespace {

struct SnapshotOptions {
    bool noLog = false;
};

int Run(const SnapshotOptions& options, const GlobalOptions& global) {
    Session session(global);
    const PortChoice& port = StartDiagnosisOnPort(session);
    CLogicalManager& manager = session.Manager();
    CDriveRecorderPageLogic& page = *manager.GetDriveRecorderPageLogic();

    session.SetActivity("reading the on-board snapshot");
    page.SetLogEnabled(options.noLog ? 0 : 1);
    ProgressBar bar;
    HistoryReports reports(HistoryReports::kSnapshot, JsonOutput() ? nullptr : &bar);
    page.ReadDriveRecorder(&HistoryReports::Callback, &reports);
    if (manager.GetErrorCode() != 0)
        ThrowPageFailure("reading the on-board snapshot", manager, FailureReason(manager, port, "the snapshot request"));
    const std::string log = ToUtf8(page.GetLastLogFile());
    if (page.GetLogFailed()) Warn("the snapshot log " + log + " could not be written (" + WriteProblem(log) + ")");

    PrintHistoryResult(manager, port, reports, true, page.GetLogFailed() ? std::string() : log, "Snapshot log");
    return kExitOk;
}

CommandRegistration snapshotCommand(
    "snapshot", "Read the on-board snapshot (drive recorder) the ECU keeps, with time stamps, and log it",
    {{"kvtdiag snapshot --port /dev/ttyUSB0", "LF400"}, {"kvtdiag --json snapshot --port /dev/ttyUSB0 --no-log", "LF400"}},
    [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
        auto options = std::make_shared<SnapshotOptions>();
        cmd.add_flag("--no-log", options->noLog, "Do not write the snapshot log");
        return [options, &global] { return Run(*options, global); };
    });

}  // namespace
