// kvtdiag history: the all-history page - every fault the ECU keeps in its history, with
// the values it froze when the fault occurred - after the start-up of a diagnosis. The
// records are logged in the model's all-history log folder, as the host logs them.
//
// kvtdiag history clear: clears that history once it is safely in a backup log, after a
// confirmation (a terminal asks; scripts pass --yes), and reads it again to tell whether
// the ECU really holds no records now.
#include <iostream>
#include <memory>
#include <string>

#include "Command.h"
#include "Confirm.h"
#include "HistoryListing.h"
#include "Output.h"
#include "PageFailure.h"
#include "ProgressBar.h"
#include "Session.h"
#include "Startup.h"
#include "core/LogicalManager.h"
#include "env/PathInfo.h"
#include "pages/AllHistoryPageLogic.h"

namespace {

struct HistoryOptions {
    bool noLog = false;
    bool yes = false;
    CLI::App* clear = nullptr;
};

// Reads the whole history and prints it. Whether the read failed is judged only from the manager's
// error code afterwards, and a log that could not be written is reported without failing the
// command, because the records themselves were read.
int Read(CLogicalManager& manager, const PortChoice& port, const HistoryOptions& options, Session& session) {
    CAllHistoryPageLogic& page = *manager.GetAllHistoryPageLogic();
    session.SetActivity("reading the history");
    // The page takes the switch as 0 or 1: --no-log gives 0, otherwise the history is logged.
    page.SetLogEnabled(options.noLog ? 0 : 1);
    ProgressBar bar;
    // The progress bar is drawn only for text output; with JSON the reports get nullptr, so
    // nothing is drawn.
    HistoryReports reports(HistoryReports::kAllHistory, JsonOutput() ? nullptr : &bar);
    page.ReadAllHistory(&HistoryReports::Callback, &reports);
    if (manager.GetErrorCode() != 0)
        ThrowPageFailure("reading the history", manager, FailureReason(manager, port, "the history request"));
    const std::string log = ToUtf8(page.GetLastLogFile());
    if (page.GetLogFailed()) Warn("the history log " + log + " could not be written (" + WriteProblem(log) + ")");

    // When logging failed, an empty path is passed so the result names no file that was not
    // written.
    PrintHistoryResult(manager, port, reports, false, page.GetLogFailed() ? std::string() : log, "History log");
    return kExitOk;
}

// Order matters: check that a clear can be sent, ask for confirmation, send the clear (which reads
// and logs the backup first), work out why a failed clear failed, then read the record count again
// to prove the history is empty.
int Clear(CLogicalManager& manager, const PortChoice& port, const HistoryOptions& options, Session& session) {
    CAllHistoryPageLogic& page = *manager.GetAllHistoryPageLogic();
    // Nothing to confirm when the clear cannot be sent at all.
    if (!page.CanClearHistory()) {
        // The failure is raised with ERROR_NO_PROTOCOL as the manager's error code, before any
        // question is asked.
        manager.SetErrorCode(CLogicalManager::ERROR_NO_PROTOCOL);
        ThrowPageFailure("clearing the history", manager, FailureReason(manager, port, "the history clear"));
    }
    // If the user declines, CommandFailure is thrown before anything reaches the ECU.
    if (!Confirm(options.yes, "Clear the fault history stored in the ECU " + ToUtf8(manager.GetDeviceName()) + " on " +
                                  port.device + "? It is saved to a backup log first."))
        throw CommandFailure("history clear not confirmed: nothing was cleared");

    session.SetActivity("clearing the history");
    // This at-risk note holds only while ClearHistory runs and is emptied as soon as the call
    // returns.
    session.SetAtRisk("the clear may have reached the ECU; it is sent only after the history was read and logged, "
                      "so the newest log in " + ToUtf8(CPathInfo::GetInstance()->GetAllDTCHistoryLogFolder()) +
                      " holds every record");
    const int nResult = page.ClearHistory();
    session.SetAtRisk("");
    const std::string backup = ToUtf8(page.GetLastLogFile());
    // Counts as backed up only if a file name exists and writing it did not fail.
    const bool bBackedUp = !backup.empty() && !page.GetLogFailed();
    if (bBackedUp && !JsonOutput()) std::cout << "Backup log: " << backup << "\n";
    // Any result other than 1 is a failure. The causes are checked from earliest to latest: backup
    // not written (no clear sent), backup read failed (no clear sent), error code 7 (the ECU
    // refused), otherwise no confirmation from the ECU.
    if (nResult != 1) {
        std::string reason;
        if (page.GetLogFailed())
            reason = "the backup log " + backup + " could not be written (" + WriteProblem(backup) +
                     "), so nothing was cleared";
        else if (!page.GetClearSent())
            reason = "the backup read of the history failed (" +
                     FailureReason(manager, port, "the history request") + "), so no clear was sent";
        else if (manager.GetErrorCode() == 7)
            reason = "the ECU refused the request";
        else
            reason = "the ECU did not confirm the clear";
        if (bBackedUp) reason += "; every record is in the backup log " + backup;
        ThrowPageFailure("clearing the history", manager, reason);
    }

    session.SetActivity("reading the history again");
    // A negative count means the read itself failed. A positive count means the ECU confirmed the
    // clear but kept records, which is a failure too.
    const int nLeft = page.GetHistoryRecordCount();
    if (nLeft < 0)
        ThrowPageFailure("reading the history after the clear", manager,
                         FailureReason(manager, port, "the history request"));
    if (nLeft > 0)
        throw CommandFailure("the ECU confirmed the clear but still holds " + std::to_string(nLeft) +
                             (nLeft == 1 ? " record" : " records"));
    if (JsonOutput())
        SetResult({{"port", PortJson(port)},
                   {"product", ToUtf8(manager.GetDeviceName())},
                   {"cleared", true},
                   {"backupLog", bBackedUp ? nlohmann::json(backup) : nlohmann::json()}});
    else
        std::cout << "History cleared: the ECU holds no records now.\n";
    return kExitOk;
}

int Run(const HistoryOptions& options, const GlobalOptions& global) {
    // The means of confirmation is checked before the session and port are opened, so a missing
    // --yes fails without touching the line.
    if (options.clear->parsed()) RequireConfirmationMeans(options.yes, "history clear");
    Session session(global);
    const PortChoice& port = StartDiagnosisOnPort(session);
    CLogicalManager& manager = session.Manager();
    return options.clear->parsed() ? Clear(manager, port, options, session) : Read(manager, port, options, session);
}

CommandRegistration historyCommand(
    "history", "Read the fault history the ECU keeps, with its frozen values, and log it; or clear it",
    {{"kvtdiag history --port /dev/ttyUSB0", "LF400"},
     {"kvtdiag --json history --port /dev/ttyUSB0 --no-log", "SL200"},
     {"kvtdiag history clear --port /dev/ttyUSB0", "LF400"},
     {"kvtdiag history clear --yes --port /dev/ttyUSB0", "SL200"}},
    [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
        auto options = std::make_shared<HistoryOptions>();
        cmd.add_flag("--no-log", options->noLog, "Do not write the history log");
        // At most one subcommand; with none, the command reads the history.
        cmd.require_subcommand(0, 1);
        options->clear = cmd.add_subcommand(
            "clear", "Clear the history in the ECU after saving it to a backup log (asks for confirmation)");
        // Fallthrough lets options of the parent command, such as --no-log, also be given after
        // "clear".
        options->clear->fallthrough();
        options->clear->add_flag("--yes", options->yes, "Confirm the clear without asking (needed without a terminal)");
        // The closure keeps the shared options alive until Run is called after parsing.
        return [options, &global] { return Run(*options, global); };
    });

}  // namespace
