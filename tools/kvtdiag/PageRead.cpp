#include "PageRead.h"

#include <iostream>

#include "Output.h"
#include "PageFailure.h"
#include "PortCheck.h"
#include "Session.h"
#include "Startup.h"
#include "core/LogicalManager.h"

PageTables PageTablesOf(CDataListPageLogic& page) {
    CPtrArray made;
    page.GetTableList(made, 0, 1);
    PageTables tables;
    tables.Take(made);
    return tables;
}

PageLog::PageLog(CDataListPageLogic& page, const char16_t* pszKind, bool bEnabled) : m_page(page) {
    if (!bEnabled) return;
    page.StartLog(CString(pszKind));
    m_path = ToUtf8(page.GetLogFilePath());
    if (!page.GetLogWriter()) {
        if (m_path.empty()) throw CommandFailure("the log cannot be written: the model's log folder is not known");
        throw CommandFailure("the log " + m_path + " could not be written (" + WriteProblem(m_path) + ")");
    }
    m_bOpen = true;
}

PageLog::~PageLog() {
    End();
}

std::string PageLog::End() {
    if (m_bOpen) m_page.EndLog();
    m_bOpen = false;
    return m_path;
}

void ReadTable(CDataListPageLogic& page, CDataListPageLogic::STable& table, const CLogicalManager& manager,
               const PortChoice& port, PageLog& log, const std::string& what) {
    if (page.ReadTables(&table, 0) > 0) return;
    const std::string logPath = log.End();
    if (!logPath.empty()) Warn("the log " + logPath + " keeps what was read before");
    ThrowPageFailure("reading the table " + TableName(table), manager, FailureReason(manager, port, what));
}

void PrintPageResult(const CLogicalManager& manager, const PortChoice& port, const PageTables& tables,
                     const std::string& logPath, const std::string& logLabel) {
    if (JsonOutput()) {
        PrintResult({{"port", PortJson(port)},
                     {"product", ToUtf8(manager.GetDeviceName())},
                     {"tables", TablesJson(All(tables))},
                     {"log", logPath.empty() ? nlohmann::json() : nlohmann::json(logPath)}});
        return;
    }
    PrintTables(std::cout, All(tables));
    if (!logPath.empty()) std::cout << logLabel << ": " << logPath << "\n";
}
