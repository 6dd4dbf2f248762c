// kvtdiag rewrite: the rewrite-mode page - ECU settings a dealer may change, and the
// dealer's name and number - shown, or changed with confirmation and read back
// (SettingsCommand.h).
#include "SettingsCommand.h"
#include "core/LogicalManager.h"
#include "pages/RewriteModePageLogic.h"

namespace {

// The page's four operations (find its table, make one, read it, write it), each reaching the
// rewrite-mode page logic through the manager passed in at call time.
SettingsPage RewritePage() {
    // Shared by the lambdas below, so each goes through the same route to the page logic.
    auto page = [](CLogicalManager& manager) -> CRewriteModePageLogic& { return *manager.GetRewriteModePageLogic(); };
    return SettingsPage{
        "rewrite",
        "rewrite-mode settings",
        page,
        [page](CLogicalManager& manager) -> CRewriteTable* {
            // GetRewriteTable fills the pointer through its out-parameter; starting from null
            // means nothing set gives null.
            CRewriteTable* pTable = nullptr;
            page(manager).GetRewriteTable(&pTable);
            return pTable;
        },
        [] { return new CRewriteTable; },
        [page](CLogicalManager& manager, CRewriteTable* pTable, SUpdateCB* pUpdate) {
            return page(manager).ReadTable(pTable, pUpdate);
        },
        [page](CLogicalManager& manager, CRewriteTable* pTable, SUpdateCB* pUpdate) {
            return page(manager).WriteTable(pTable, pUpdate);
        },
    };
}

CommandRegistration rewriteCommand(
    "rewrite", "Show or change the ECU settings of the rewrite mode and the dealer entries",
    {{"kvtdiag rewrite show --port /dev/ttyUSB0", "LF400"},
     {"kvtdiag rewrite set RW_IDLE=1300 --port /dev/ttyUSB0", "LF400"},
     {"kvtdiag --json rewrite set DEALER_NO=0815 --yes --port /dev/ttyUSB0", "LF400"}},
    [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
        // Help footer shown after the subcommand list; it tells where the dealer entries are
        // stored and what the user needs to create that file.
        cmd.footer("\nDealer entries: DEALER_NAME and DEALER_NO are kept in the machine settings\n"
                   "(/etc/kvtll/machine-settings, or the file KVTLL_MACHINE_REGISTRY names) in the key\n"
                   "[SOFTWARE\\Varro\\Mk.T]. kvtdiag makes the file and the key when the running user may\n"
                   "write them: the user owns the file and its folder, or may make the folder\n"
                   "('sudo install -d -o $USER /etc/kvtll' once). Otherwise it names the file, the reason and\n"
                   "the remedy before anything is asked or written.\n");
        // The shared settings code adds the subcommands for this page to cmd and returns what
        // runs.
        return AddSettingsCommands(cmd, global, RewritePage());
    });

}  // namespace
