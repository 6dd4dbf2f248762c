// kvtdiag maintenance: the maintenance-schedule page - the service intervals and dates the
// ECU keeps - shown, or changed with confirmation and read back (SettingsCommand.h).
#include "SettingsCommand.h"
#include "core/LogicalManager.h"
#include "pages/RewriteModePageLogic.h"

namespace {

// The page's tables are maintenance tables; the shared code hands them on as it got them.
CMaintenanceScheduleTable* AsSchedule(CRewriteTable* pTable) { return static_cast<CMaintenanceScheduleTable*>(pTable); }

SettingsPage MaintenancePage() {
    auto page = [](CLogicalManager& manager) -> CMaintenanceScheduleModePageLogic& {
        return *manager.GetMaintenanceScheduleModePageLogic();
    };
    return SettingsPage{
        "maintenance",
        "maintenance schedule",
        page,
        [page](CLogicalManager& manager) -> CRewriteTable* {
            CMaintenanceScheduleTable* pTable = nullptr;
            page(manager).GetMaintenanceScheduleTable(&pTable);
            return pTable;
        },
        [] { return new CMaintenanceScheduleTable; },
        [page](CLogicalManager& manager, CRewriteTable* pTable, SUpdateCB* pUpdate) {
            return page(manager).ReadTable(AsSchedule(pTable), pUpdate);
        },
        [page](CLogicalManager& manager, CRewriteTable* pTable, SUpdateCB* pUpdate) {
            return page(manager).WriteTable(AsSchedule(pTable), pUpdate);
        },
    };
}

CommandRegistration maintenanceCommand(
    "maintenance", "Show or change the maintenance schedule the ECU keeps",
    {{"kvtdiag maintenance show --port /dev/ttyUSB0", "LF400"},
     {"kvtdiag maintenance set MS_OILINT=300 MS_LASTSVC=2026.03.15 --port /dev/ttyUSB0", "LF400"}},
    [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
        return AddSettingsCommands(cmd, global, MaintenancePage());
    });

}  // namespace
