/*
 * Reads a data-list page's tables for kvtdiag commands and reports the result. PageTablesOf
 * collects the page's tables. A PageLog opened before the reads is closed by End or by its
 * destructor. ReadTable reads one table at a time: rows the ECU left unread are recorded in an
 * UnreadRows, and a failed read closes the log and throws. PrintPageResult comes last and prints
 * the tables, as text or as a JSON document, before letting UnreadRows throw, so what was read is
 * shown ahead of the failure.
 */
#include "PageRead.h"

#include <algorithm>
#include <iostream>

#include "Output.h"
#include "PageFailure.h"
#include "PortCheck.h"
#include "Session.h"
#include "Startup.h"
#include "core/LogicalManager.h"
#include "model/ParameterItem.h"
#include "session/SessionState.h"

// The page fills a raw pointer array, which Take hands over to the returned PageTables.
PageTables PageTablesOf(CDataListPageLogic& page) {
    CPtrArray made;
    page.GetTableList(made, 0, 1);
    PageTables tables;
    tables.Take(made);
    return tables;
}

// When disabled, m_bOpen stays false and m_path empty, so End closes nothing and returns an empty
// path. The writer is checked after StartLog: an empty path means the log folder is unknown,
// otherwise WriteProblem says why the file failed.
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

// Only the first call after a successful open reaches EndLog; later calls, including the
// destructor's, just return the kept path again.
std::string PageLog::End() {
    if (m_bOpen) m_page.EndLog();
    m_bOpen = false;
    return m_path;
}

// A table with no unread value is skipped at once. Each unread value that has a parameter item
// adds its "<table>/<name>" once across all tables noted. The error code and reason are
// overwritten by this read's, so ThrowIfAny reports those of the last table noted with unread
// rows.
void UnreadRows::Note(const CDataListPageLogic::STable& table, const CLogicalManager& manager,
                      const PortChoice& port, const std::string& what) {
    if (CDataListPageLogic::CountUnread(table, 0) == 0) return;
    for (void* pEntry : table.m_arrValues) {
        const auto* pValue = static_cast<CParameterItemValue*>(pEntry);
        const CParameterItem* pItem = pValue->GetParameterItem();
        if (pValue->IsRead() || !pItem) continue;
        const std::string row = TableName(table) + "/" + ToUtf8(pItem->m_strName);
        if (std::find(m_rows.begin(), m_rows.end(), row) == m_rows.end()) m_rows.push_back(row);
    }
    // ERROR_VALUES_UNREAD means the exchange worked but the answers lacked the values; any other
    // code takes the port-aware reason from FailureReason.
    m_nErrorCode = manager.GetErrorCode();
    m_reason = m_nErrorCode == CSessionState::ERROR_VALUES_UNREAD ? "the ECU's answers to " + what + " did not hold them"
                                                                   : FailureReason(manager, port, what);
}

// With rows A/x and B/y and error code 5, the message reads "2 values were not read: A/x, B/y:
// <reason> (error code 5)"; the code, 1 and the JSON members go to CommandFailure alongside it.
void UnreadRows::ThrowIfAny(nlohmann::json members) const {
    if (m_rows.empty()) return;
    std::string rows;
    for (const std::string& row : m_rows) rows += (rows.empty() ? "" : ", ") + row;
    throw CommandFailure(std::to_string(m_rows.size()) + (m_rows.size() == 1 ? " value was" : " values were") +
                             " not read: " + rows + ": " + m_reason + " (error code " + std::to_string(m_nErrorCode) +
                             ")",
                         m_nErrorCode, 1, std::move(members));
}

// Any positive count from ReadTables counts as a successful read even when some rows stayed
// unread; those go to unread. On failure the log is ended first, so its file is complete before
// the warning names it.
void ReadTable(CDataListPageLogic& page, CDataListPageLogic::STable& table, const CLogicalManager& manager,
               const PortChoice& port, PageLog& log, const std::string& what, UnreadRows& unread) {
    if (page.ReadTables(&table, 0) > 0) {
        unread.Note(table, manager, port, what);
        return;
    }
    const std::string logPath = log.End();
    if (!logPath.empty()) Warn("the log " + logPath + " keeps what was read before");
    ThrowPageFailure("reading the table " + TableName(table), manager, FailureReason(manager, port, what));
}

// The members are built before any output so the JSON result can ride along with an unread-rows
// failure. In text mode the tables and the log line print first, and SetResult runs only when
// ThrowIfAny did not throw.
void PrintPageResult(const CLogicalManager& manager, const PortChoice& port, const PageTables& tables,
                     const std::string& logPath, const std::string& logLabel, const UnreadRows& unread) {
    nlohmann::json members = {{"port", PortJson(port)},
                              {"product", ToUtf8(manager.GetDeviceName())},
                              {"tables", TablesJson(All(tables))},
                              {"log", logPath.empty() ? nlohmann::json() : nlohmann::json(logPath)}};
    if (!JsonOutput()) {
        PrintTables(std::cout, All(tables));
        if (!logPath.empty()) std::cout << logLabel << ": " << logPath << "\n";
    }
    unread.ThrowIfAny(members);
    if (JsonOutput()) SetResult(std::move(members));
}
