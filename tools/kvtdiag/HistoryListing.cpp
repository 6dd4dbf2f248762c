/*
 * Collects the records that the all-history and drive-recorder pages hand to a callback and prints
 * them. HistoryReports carries the codes of the reporting page, so one Callback serves both pages,
 * and it takes ownership of each record. HistoryJson and PrintHistoryTable render the records.
 * PrintHistoryResult picks JSON or text for a read from the ECU, and ShowHistoryLog reads a saved
 * log through the page's offline reader with a given model before rendering it the same way.
 */
#include "HistoryListing.h"

#include <iostream>
#include <string>

#include "DTCListing.h"
#include "LogModel.h"
#include "Output.h"
#include "ProgressBar.h"
#include "Startup.h"
#include "core/LogicalManager.h"
#include "pages/AllHistoryPageLogic.h"
#include "pages/DriveRecorderPageLogic.h"

namespace {

using Record = CFreezePageLogic::SHistoryItemValues;

// Downcasts to the drive-recorder record, so callers must ask for time stamps only for records of
// that page; ShowHistoryLog does this by passing bSnapshot.
int TimeStampOf(const Record& record) {
    return static_cast<const CDriveRecorderPageLogic::SDriveRecorderItemValues&>(record).m_nTimeStamp;
}

// Status 0 means the record's value count fits the model; any other status is reported as a
// mismatch.
bool Fits(const Record& record) { return record.m_nStatus == 0; }

}  // namespace

const HistoryReports::Codes HistoryReports::kAllHistory{
    CAllHistoryPageLogic::PROGRESS_RECORD, CAllHistoryPageLogic::PROGRESS_COUNT,
    CAllHistoryPageLogic::PROGRESS_RECORD_DONE, CAllHistoryPageLogic::PROGRESS_END,
    CAllHistoryPageLogic::PROGRESS_LOG_MISMATCH};
// The drive-recorder page has no log-mismatch code, so 0 marks it as absent.
const HistoryReports::Codes HistoryReports::kSnapshot{
    CDriveRecorderPageLogic::PROGRESS_RECORD, CDriveRecorderPageLogic::PROGRESS_COUNT,
    CDriveRecorderPageLogic::PROGRESS_RECORD_DONE, CDriveRecorderPageLogic::PROGRESS_END, 0};

// A record code takes ownership of pData. The mismatch code is tested only when it is not 0, so
// that 0 from a page without that code never sets logMismatch. Without a progress bar, the count,
// step and end codes are ignored, as are unknown codes.
void HistoryReports::Callback(int nCode, void* pData, void* pContext) {
    auto& self = *static_cast<HistoryReports*>(pContext);
    if (nCode == self.codes.nRecord) {
        self.records.emplace_back(static_cast<Record*>(pData));
    } else if (self.codes.nLogMismatch != 0 && nCode == self.codes.nLogMismatch) {
        self.logMismatch = true;
    } else if (!self.bar) {
        return;
    } else if (nCode == self.codes.nCount) {
        // The count in pData becomes the number of steps the bar expects.
        self.bar->Start("reading records", CPageProgress::CountOf(pData));
    } else if (nCode == self.codes.nRecordDone) {
        self.bar->Step();
    } else if (nCode == self.codes.nEnd) {
        self.bar->Finish();
    }
}

nlohmann::json HistoryJson(const HistoryReports& reports, bool bTimeStamps) {
    nlohmann::json records = nlohmann::json::array();
    for (const auto& record : reports.records) {
        nlohmann::json entry{{"code", ToUtf8(record->m_strErrorCode)},
                             {"name", ToUtf8(record->m_strName)},
                             {"status", Fits(*record) ? "ok" : "value count mismatch"}};
        // The "values" key is set for every record, whatever its status.
        if (bTimeStamps) entry["timeStamp"] = TimeStampOf(*record);
        entry["values"] = FreezeValuesJson(record->m_arrValues);
        records.push_back(entry);
    }
    return records;
}

void PrintHistoryTable(const HistoryReports& reports, bool bTimeStamps) {
    if (reports.records.empty()) {
        std::cout << "No records.\n";
        return;
    }
    // The time-stamp header is added under the same condition as the time-stamp cell, so headers
    // and rows keep the same number of columns.
    std::vector<std::string> headers{"#", "code", "name"};
    if (bTimeStamps) headers.push_back("time stamp");
    headers.push_back("values");
    Table table(headers);
    int nIndex = 0;
    for (const auto& record : reports.records) {
        // Rows are numbered from 1.
        std::vector<std::string> row{std::to_string(++nIndex), ToUtf8(record->m_strErrorCode), ToUtf8(record->m_strName)};
        if (bTimeStamps) row.push_back(std::to_string(TimeStampOf(*record)));
        // A record with a mismatched count shows a note instead of its values.
        row.push_back(Fits(*record) ? FreezeValuesText(record->m_arrValues)
                                    : "(the ECU sent another number of values than the model has)");
        table.AddRow(row);
    }
    table.Print(std::cout);
    // One record gives "1 record", three give "3 records".
    std::cout << reports.records.size() << (reports.records.size() == 1 ? " record\n" : " records\n");
}

void PrintHistoryResult(const CLogicalManager& manager, const PortChoice& port, const HistoryReports& reports,
                        bool bTimeStamps, const std::string& logPath, const std::string& logLabel) {
    // In JSON mode, the result goes to SetResult and nothing is printed; "log" is null when no log
    // path was given.
    if (JsonOutput()) {
        SetResult({{"port", PortJson(port)},
                   {"protocol", manager.GetTargetProtocol()},
                   {"product", ToUtf8(manager.GetDeviceName())},
                   {"count", reports.records.size()},
                   {"records", HistoryJson(reports, bTimeStamps)},
                   {"log", logPath.empty() ? nlohmann::json() : nlohmann::json(logPath)}});
        return;
    }
    PrintHistoryTable(reports, bTimeStamps);
    if (!logPath.empty()) std::cout << logLabel << ": " << logPath << "\n";
}

void ShowHistoryLog(CLogicalManager& manager, CModelParameter* pModel, const std::string& path, bool bSnapshot,
                    const std::string& modelFile, nlohmann::json& document) {
    // An offline read has no progress bar, and the page codes follow bSnapshot.
    HistoryReports reports(bSnapshot ? HistoryReports::kSnapshot : HistoryReports::kAllHistory, nullptr);
    if (bSnapshot) {
        CDriveRecorderPageLogic& page = *manager.GetDriveRecorderPageLogic();
        // use is built from the page and pModel and lasts until the end of the branch, covering
        // the whole read.
        const LogModelUse<CDriveRecorderPageLogic> use(page, pModel);
        page.ReadDriveRecorderLog(&HistoryReports::Callback, &reports, CString::FromUtf8(path));
    } else {
        CAllHistoryPageLogic& page = *manager.GetAllHistoryPageLogic();
        const LogModelUse<CAllHistoryPageLogic> use(page, pModel);
        page.ReadAllHistoryLog(&HistoryReports::Callback, &reports, CString::FromUtf8(path));
    }
    // The warning comes before the output in both modes.
    if (reports.logMismatch)
        Warn("the log's parameter columns do not fit the model " + modelFile +
             ": values the model does not know, or in other units, are left out");
    if (JsonOutput()) {
        // Only the records go into the caller's document, with time stamps only for a snapshot
        // log.
        document["records"] = HistoryJson(reports, bSnapshot);
        return;
    }
    std::cout << "\nRecords, with the names and units of " << modelFile << ":\n";
    PrintHistoryTable(reports, bSnapshot);
}
