// kvtdiag initial-settings: the settings stored in the ECU, read as the initial-settings
// page reads them (the pages the tables need first, with a progress bar on a terminal).
#include <iostream>
#include <memory>

#include "Command.h"
#include "DataListing.h"
#include "Output.h"
#include "PageFailure.h"
#include "PageRead.h"
#include "ProgressBar.h"
#include "Session.h"
#include "Startup.h"
#include "core/LogicalManager.h"
#include "pages/InitialSettingsPageLogic.h"

namespace {

// The handler's code 5 names the pages it asks for.
void OnProgress(int nCode, void* pData, void* pContext) {
    // Codes other than 5 are ignored. pContext is the ProgressBar that RunInitialSettings hands
    // over inside the SUpdateCB.
    if (nCode == 5) static_cast<ProgressBar*>(pContext)->Start("reading the setting pages", CPageProgress::CountOf(pData));
}

// Order matters: start diagnosis, check the model has tables, then read the setting pages with
// progress and check the error code. After that comes a refresh, every table read into the log,
// and finally the result printed.
int RunInitialSettings(bool bLog, const GlobalOptions& global) {
    Session session(global);
    const PortChoice& port = StartDiagnosisOnPort(session);
    CLogicalManager& manager = session.Manager();
    CInitialSettingsPageLogic& page = *manager.GetInitialSettingsPageLogic();

    PageTables tables = PageTablesOf(page);
    // With no tables the command fails before any request is sent to the ECU.
    if (tables.list.empty())
        throw CommandFailure("the model of " + ToUtf8(manager.GetDeviceName()) + " has no initial settings");
    session.SetActivity("reading the initial settings");
    ProgressBar bar;
    SUpdateCB callback{&OnProgress, &bar};
    // Installed before BeginInitSettingRead so that its code 5 reaches the bar. The callback and
    // bar are locals, so they stay valid for the whole read.
    page.SetUpdateCB(&callback);
    page.BeginInitSettingRead();
    // Finished whether or not the read failed, before any failure is reported.
    bar.Finish();
    // A nonzero manager error code after the read turns into a page failure whose reason names the
    // port and request.
    if (manager.GetErrorCode() != 0)
        ThrowPageFailure("reading the initial settings", manager,
                         FailureReason(manager, port, "the initial-settings request"));
    PageLog log(page, CDataListPageLogic::INITIALSETTING_TAB_NAME, bLog);
    UnreadRows unread;
    // Begins the refresh before the per-table reads. Rows a table could not read are gathered in
    // unread and passed to PrintPageResult.
    page.BeginRefresh();
    for (const auto& table : tables.list)
        ReadTable(page, *table, manager, port, log, "the initial-settings request", unread);
    PrintPageResult(manager, port, tables, log.End(), "Initial-settings log", unread);
    return kExitOk;
}

CommandRegistration initialSettingsCommand(
    "initial-settings", "Read the settings stored in the ECU",
    {{"kvtdiag initial-settings --port /dev/ttyUSB0", "LF400"},
     {"kvtdiag --json initial-settings --log --port /dev/ttyUSB0", "CN600"}},
    [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
        // Held in a shared bool so CLI11 can set it at parse time and the run lambda can read it
        // later.
        auto log = std::make_shared<bool>(false);
        cmd.add_flag("--log", *log, "Write the initial-settings log; its path is printed at the end");
        return [log, &global] { return RunInitialSettings(*log, global); };
    });

}  // namespace
