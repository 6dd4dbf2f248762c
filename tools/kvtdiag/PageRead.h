// Reading the data-list pages' tables from kvtdiag: the tables with values, the page's log
// held open for the run (and closed on every way out, so an interrupted or failed run
// leaves a complete log), and a table read that fails with the reason a technician can
// act on.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DataListing.h"

class CLogicalManager;
struct PortChoice;

// The page's tables, each with a value per row.
PageTables PageTablesOf(CDataListPageLogic& page);

class PageLog {
public:
    // With bEnabled, opens a log of the kind; throws CommandFailure when it cannot be
    // written.
    PageLog(CDataListPageLogic& page, const char16_t* pszKind, bool bEnabled);
    ~PageLog();
    PageLog(const PageLog&) = delete;
    PageLog& operator=(const PageLog&) = delete;

    // Closes the log; its path, empty when none was opened.
    std::string End();
    const std::string& Path() const { return m_path; }

private:
    CDataListPageLogic& m_page;
    bool m_bOpen = false;
    std::string m_path;
};

// The rows a run asked for and the ECU did not answer, with why: the run shows what it read
// ("—" for the others) and then fails.
class UnreadRows {
public:
    // Notes the table's unread rows after a read; what names the request.
    void Note(const CDataListPageLogic::STable& table, const CLogicalManager& manager, const PortChoice& port,
              const std::string& what);
    bool Any() const { return !m_rows.empty(); }
    // Throws CommandFailure "<n> values were not read: <rows>: <reason> (error code N)" with
    // members beside the error, when any row was not read.
    void ThrowIfAny(nlohmann::json members) const;

private:
    std::vector<std::string> m_rows;   // "<table>/<name>", each once
    std::string m_reason;              // of the last read that left rows unread
    int m_nErrorCode = 0;
};

// Reads the table; throws CommandFailure with the reason (and the log's path, which keeps
// what was read before) when the read fails, and notes rows left unread in unread.
void ReadTable(CDataListPageLogic& page, CDataListPageLogic::STable& table, const CLogicalManager& manager,
               const PortChoice& port, PageLog& log, const std::string& what, UnreadRows& unread);
// The tables read (and the log's path, when one was written, after logLabel) as a text
// table or the JSON document; then the failure of the unread rows, if any.
void PrintPageResult(const CLogicalManager& manager, const PortChoice& port, const PageTables& tables,
                     const std::string& logPath, const std::string& logLabel, const UnreadRows& unread);
