// kvtdiag simple-diag: the idle health check - the simple diagnosis list read once, and
// with --log the simple-diagnosis log: ten information rows about the check, the column
// titles, then the values, as the page's offline reader expects them.
#include <iostream>
#include <memory>

#include "Command.h"
#include "DataListing.h"
#include "Output.h"
#include "PageRead.h"
#include "Session.h"
#include "Startup.h"
#include "core/LogicalManager.h"
#include "files/CSVWriter.h"
#include "pages/SimpleDiagnosisPageLogic.h"
#include "platform/Time.h"

namespace {

// Writes the log's header: one two-column row (label, text) per entry of the table below, then one
// row of the four column titles that the value rows follow. The array takes its length from
// INFO_ROWS of the page logic, so it can list no more entries than that constant allows.
void WriteInfoRows(CCSVWriter& writer, const CLogicalManager& manager, const PortChoice& port, int nTables) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    CString date;
    // Zero-padded fields keep the date and the time at a fixed width in the log.
    date.Format(u"%04d-%02d-%02d", now.wYear, now.wMonth, now.wDay);
    CString time;
    time.Format(u"%02d:%02d:%02d", now.wHour, now.wMinute, now.wSecond);
    const std::pair<const char16_t*, CString> rows[CSimpleDiagnosisPageLogic::INFO_ROWS] = {
        {u"Check", CString(u"Idle health check")},
        {u"Date", date},
        {u"Time", time},
        {u"Product", manager.GetDeviceName()},
        {u"Protocol", CString::FromUtf8(ProtocolText(manager.GetTargetProtocol()))},
        {u"Port", CString::FromUtf8(port.device)},
        {u"Tables", CString::FromUtf8(std::to_string(nTables))},
        {u"Program", CString(u"kvtdiag")},
        {u"Operator", CString()},
        {u"Comment", CString()},
    };
    // Each pair becomes its own row, so the header ends up with as many rows as the array has
    // entries.
    for (const auto& [label, text] : rows) {
        writer.AddColumn(CString(label));
        writer.AddColumn(text);
        writer.NextRow();
    }
    for (const char16_t* title : {u"Name", u"Value", u"Unit", u"Key"}) writer.AddColumn(CString(title));
    writer.NextRow();
}

// Starts a diagnosis on the chosen port, reads every table of the page's simple-diagnosis list
// once, and prints the result. With bLog false the same reading runs and only the log is left out.
int RunSimpleDiagnosis(bool bLog, const GlobalOptions& global) {
    Session session(global);
    const PortChoice& port = StartDiagnosisOnPort(session);
    CLogicalManager& manager = session.Manager();
    CSimpleDiagnosisPageLogic& page = *manager.GetSimpleDiagnosisPageLogic();

    PageTables tables = PageTablesOf(page);
    // Checked before the log is opened, so a model with no simple diagnosis leaves no empty log
    // behind.
    if (tables.list.empty())
        throw CommandFailure("the model of " + ToUtf8(manager.GetDeviceName()) + " has no simple diagnosis");
    session.SetActivity("the idle health check");
    // The header is written only when the page hands out a writer, which is checked next. Writing
    // it right after the log is opened puts it before every value row that ReadTable adds.
    PageLog log(page, CDataListPageLogic::SIMPLEDIAGNOSIS_TAB_NAME, bLog);
    if (CCSVWriter* pWriter = page.GetLogWriter())
        WriteInfoRows(*pWriter, manager, port, static_cast<int>(tables.list.size()));
    UnreadRows unread;
    // Rows that get no answer are gathered in unread rather than stopping the loop, and the result
    // shows them.
    page.BeginRefresh();
    for (const auto& table : tables.list)
        ReadTable(page, *table, manager, port, log, "the simple-diagnosis request", unread);
    // log.End() closes the log and yields what the result reports as the simple-diagnosis log.
    PrintPageResult(manager, port, tables, log.End(), "Simple-diagnosis log", unread);
    return kExitOk;
}

CommandRegistration simpleDiagCommand(
    "simple-diag", "Run the idle health check (simple diagnosis) and optionally log it",
    {{"kvtdiag simple-diag --port /dev/ttyUSB0", "LF400"}, {"kvtdiag simple-diag --log --port /dev/ttyUSB0", "CN600"}},
    [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
        // Shared so the flag outlives this setup lambda: CLI11 writes into it during parsing, and
        // the returned closure reads it afterwards.
        auto log = std::make_shared<bool>(false);
        cmd.add_flag("--log", *log, "Write the simple-diagnosis log; its path is printed at the end");
        return [log, &global] { return RunSimpleDiagnosis(*log, global); };
    });

}  // namespace
