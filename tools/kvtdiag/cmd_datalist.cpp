// kvtdiag datalist: live data as a technician watches it while the engine runs - the
// data-list page's tables read once, or again and again with --watch (in place on a
// terminal, with the refresh rate) until Ctrl-C or --count refreshes, optionally logged
// in the model's data-list log folder as the host logs them.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Command.h"
#include "DataListing.h"
#include "OptionChecks.h"
#include "Output.h"
#include "PageRead.h"
#include "Session.h"
#include "Suggest.h"
#include "Startup.h"
#include "core/LogicalManager.h"
#include "model/KVTDataGroup.h"
#include "session/Protocol.h"

namespace {

using Clock = std::chrono::steady_clock;

struct DataListOptions {
    std::vector<std::string> tables;
    bool list = false;
    bool watch = false;
    bool log = false;
    int count = 0;         // refreshes of a watch; 0: until Ctrl-C
    int intervalMs = -1;   // -1: by protocol
};

// On CAN the ECU broadcasts its values; refreshing faster than it sends only repeats them.
constexpr int kCANIntervalMs = 100;
// A watch of a million refreshes, or an hour between two, is far beyond any diagnosis: a
// larger figure is a typing error, not a wish.
constexpr int kMostRefreshes = 1000000;
constexpr int kLongestIntervalMs = 3600000;

// The named tables (by name or Lid, in the model's order), or all of them.
std::vector<CDataListPageLogic::STable*> Select(const PageTables& tables, const std::vector<std::string>& names) {
    std::vector<CDataListPageLogic::STable*> all = All(tables);
    if (names.empty()) return all;
    std::vector<CDataListPageLogic::STable*> selected;
    for (const std::string& name : names) {
        const auto it = std::find_if(all.begin(), all.end(), [&](CDataListPageLogic::STable* pTable) {
            return SameName(TableName(*pTable), name) || SameName(ToUtf8(pTable->GetTable()->GetLid()), name);
        });
        if (it == all.end()) {
            std::vector<std::string> tableNames;
            std::string known;
            for (CDataListPageLogic::STable* pTable : all) {
                tableNames.push_back(TableName(*pTable));
                known += (known.empty() ? "" : ", ") + TableName(*pTable);
            }
            throw CommandFailure("--table " + name + ": the data list has no such table" + DidYouMean(name, tableNames) +
                                     " (it has: " + known + ")",
                                 std::nullopt, kExitUsage);
        }
        if (std::find(selected.begin(), selected.end(), *it) == selected.end()) selected.push_back(*it);
    }
    return selected;
}

// Draws one refresh: in place on a terminal, one after the other otherwise.
class RefreshScreen {
public:
    RefreshScreen() : m_bTerminal(isatty(STDOUT_FILENO) != 0) {}
    void Draw(const std::vector<CDataListPageLogic::STable*>& tables, int nRefresh, double dRate) {
        std::ostringstream frame;
        if (m_bTerminal) frame << "\x1b[H\x1b[J";
        frame << "Refresh " << nRefresh << ", " << std::fixed << std::setprecision(1) << dRate
              << " refreshes/s (Ctrl-C ends)\n";
        PrintTables(frame, tables);
        if (!m_bTerminal) frame << '\n';
        std::cout << frame.str() << std::flush;
    }

private:
    bool m_bTerminal;
};

// Waits until due, or less when stop is set.
void PaceUntil(Clock::time_point due, const std::atomic<bool>& stop) {
    while (!stop && Clock::now() < due)
        std::this_thread::sleep_for(std::min<Clock::duration>(due - Clock::now(), std::chrono::milliseconds(20)));
}

int Run(const DataListOptions& options, const GlobalOptions& global) {
    Session session(global);
    const PortChoice& port = StartDiagnosisOnPort(session);
    CLogicalManager& manager = session.Manager();
    CDataListPageLogic& page = *manager.GetDataListPageLogic();

    PageTables tables = PageTablesOf(page);
    if (tables.list.empty())
        throw CommandFailure("the model of " + ToUtf8(manager.GetDeviceName()) + " has no data list");
    const std::vector<CDataListPageLogic::STable*> selected = Select(tables, options.tables);
    if (options.list) {
        if (JsonOutput())
            SetResult({{"port", PortJson(port)}, {"product", ToUtf8(manager.GetDeviceName())},
                       {"tables", TableRowsJson(selected)}});
        else
            PrintTableRows(std::cout, selected);
        return kExitOk;
    }

    std::atomic<bool> stop{false};
    if (options.watch) session.SetStopRequest(&stop);
    PageLog log(page, CDataListPageLogic::DATALIST_TAB_NAME, options.log);
    // A run ended at once (the interface gone, a second Ctrl-C) names the log it leaves.
    if (!log.Path().empty()) session.SetAtRisk("the log " + log.Path() + " keeps the refreshes read before");
    const int nWanted = options.watch ? options.count : 1;
    int nIntervalMs = options.intervalMs;
    if (nIntervalMs < 0) nIntervalMs = manager.GetTargetProtocol() == KVT_PROTOCOL_CAN ? kCANIntervalMs : 0;
    RefreshScreen screen;
    int nRefreshes = 0;
    UnreadRows unread;
    const Clock::time_point start = Clock::now();
    while (!stop && (nWanted == 0 || nRefreshes < nWanted)) {
        const Clock::time_point refreshStart = Clock::now();
        session.SetActivity("refresh " + std::to_string(nRefreshes + 1) + " of the data list");
        page.BeginRefresh();
        for (CDataListPageLogic::STable* pTable : selected)
            ReadTable(page, *pTable, manager, port, log, "the data-list request", unread);
        ++nRefreshes;
        // The refresh is read: a stop from now on interrupts its output, not the refresh.
        session.SetActivity("the output of refresh " + std::to_string(nRefreshes) + " of the data list");
        if (options.watch && !JsonOutput())
            screen.Draw(selected, nRefreshes, nRefreshes / std::chrono::duration<double>(Clock::now() - start).count());
        // With --json each refresh is a line of its own, as it comes; nobody reading it ends the watch.
        if (options.watch && !PrintRecord({{"refresh", nRefreshes}, {"tables", TablesJson(selected)}})) break;
        // The last refresh ends the watch; no interval follows it.
        if (options.watch && (nWanted == 0 || nRefreshes < nWanted)) {
            session.SetActivity("the wait before refresh " + std::to_string(nRefreshes + 1) + " of the data list");
            PaceUntil(refreshStart + std::chrono::milliseconds(nIntervalMs), stop);
        }
    }
    session.SetActivity("the end of the data-list run");
    const double dSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::string logPath = log.End();

    nlohmann::json members = {{"port", PortJson(port)},
                              {"protocol", manager.GetTargetProtocol()},
                              {"product", ToUtf8(manager.GetDeviceName())},
                              {"tables", TablesJson(selected)},
                              {"refreshes", nRefreshes},
                              // A rate needs refreshes one after the other.
                              {"rate", nRefreshes > 1 ? nlohmann::json(nRefreshes / dSeconds) : nlohmann::json()},
                              {"log", logPath.empty() ? nlohmann::json() : nlohmann::json(logPath)}};
    if (!JsonOutput()) {
        if (!options.watch) PrintTables(std::cout, selected);
        if (!logPath.empty()) std::cout << "Data-list log: " << logPath << "\n";
    }
    unread.ThrowIfAny(members);
    // A watch a signal ended exits as shells expect of it (130 for Ctrl-C), with what it read.
    if (stop)
        throw CommandFailure("stopped by " + session.StopSignalName() + " after " + std::to_string(nRefreshes) +
                                 (nRefreshes == 1 ? " refresh" : " refreshes"),
                             std::nullopt, session.StopExitCode(), members);
    if (JsonOutput()) SetResult(std::move(members));
    return kExitOk;
}

CommandRegistration datalistCommand(
    "datalist", "Read the live data tables of the ECU, once or again and again, and log them",
    {{"kvtdiag datalist --port /dev/ttyUSB0", "LF400"},
     {"kvtdiag datalist --list --port /dev/ttyUSB0", "LF400"},
     {"kvtdiag datalist --table engine --watch --count 3 --log --port /dev/ttyUSB0", "SL200"},
     {"kvtdiag --json datalist --watch --count 3 --interval 500 --port /dev/ttyUSB0", "CN600"}},
    [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
        auto options = std::make_shared<DataListOptions>();
        cmd.add_option("--table", options->tables, "A table to read, by name or Lid (repeatable; default: all)");
        cmd.add_flag("--list", options->list, "Show the tables and their rows without reading them");
        cmd.add_flag("--watch", options->watch,
                     "Refresh until Ctrl-C (or --count refreshes), in place on a terminal; with --json a line "
                     "{\"refresh\": N, \"tables\": [...]} a refresh as it comes, then the run's document (JSON Lines)");
        cmd.add_option("--count", options->count, "With --watch: stop after this many refreshes")
            ->check(WholeNumber(1, kMostRefreshes));
        cmd.add_option("--interval", options->intervalMs,
                       "With --watch: least time between refresh starts in ms (default: 100 on CAN, "
                       "whose ECU broadcasts its values; 0 on the serial protocols)")
            ->check(WholeNumber(0, kLongestIntervalMs));
        cmd.add_flag("--log", options->log, "Write the data-list log while reading; its path is printed at the end");
        return [options, &global] {
            if (options->list && (options->watch || options->log))
                throw CommandFailure("--list reads nothing: it goes with neither --watch nor --log", std::nullopt,
                                     kExitUsage);
            if (options->count > 0 && !options->watch)
                throw CommandFailure("--count goes with --watch", std::nullopt, kExitUsage);
            return Run(*options, global);
        };
    });

}  // namespace
