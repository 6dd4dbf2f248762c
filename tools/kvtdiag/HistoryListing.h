// The records the all-history and on-board snapshot pages report, as `kvtdiag history`,
// `kvtdiag snapshot` and `kvtdiag log show` print them: DTC code, name, (time stamp) and
// the frozen values with their units, as a table or as JSON.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pages/FreezePageLogic.h"

class CLogicalManager;
class CModelParameter;
class ProgressBar;
struct PortChoice;

// Collects what a history page hands to its callback. With a progress bar, the page's
// count and per-record steps move it.
struct HistoryReports {
    // The codes of the page that reports.
    struct Codes {
        int nRecord;
        int nCount;
        int nRecordDone;
        int nEnd;
        int nLogMismatch;   // 0: the page sends none
    };
    static const Codes kAllHistory;
    static const Codes kSnapshot;

    HistoryReports(const Codes& pageCodes, ProgressBar* pBar) : codes(pageCodes), bar(pBar) {}
    static void Callback(int nCode, void* pData, void* pContext);

    Codes codes;
    ProgressBar* bar;
    std::vector<std::unique_ptr<CFreezePageLogic::SHistoryItemValues>> records;
    bool logMismatch = false;
};

// [{"code", "name", "status", ("timeStamp",) "values": [...]}...]; status "ok" or
// "value count mismatch" (values left out).
nlohmann::json HistoryJson(const HistoryReports& reports, bool bTimeStamps);
// "No records." or a table of the records.
void PrintHistoryTable(const HistoryReports& reports, bool bTimeStamps);
// What a page read: the records (and the log's path after logLabel, when logPath is not
// empty) as the table or the JSON document.
void PrintHistoryResult(const CLogicalManager& manager, const PortChoice& port, const HistoryReports& reports,
                        bool bTimeStamps, const std::string& logPath, const std::string& logLabel);

// `log show` of an all-history or snapshot log: its records read back through the page's
// offline reader with pModel (from modelFile), printed, or with --json put into document
// as "records".
void ShowHistoryLog(CLogicalManager& manager, CModelParameter* pModel, const std::string& path, bool bSnapshot,
                    const std::string& modelFile, nlohmann::json& document);
