/*
 * Reads the ECU's DTC history through the DTC handler of the target protocol, passes each record
 * to the host through CPageProgress and writes it to a CSV log, and clears the history only after
 * such a read has backed it up. ReadAllHistory and ClearHistory both go through ReadWith, which
 * keeps the raw records in an SRawHistory for the length of the read and either hands each filled
 * record to the host or lets it be deleted. The code-to-name map from ReadAllDTCToMap decides
 * which records are shown. GetHistoryRecordCount and CanClearHistory ask the ECU or handler
 * without logging or reporting anything.
 */
#include "pages/AllHistoryPageLogic.h"

#include <memory>

#include "comm/DeviceManager.h"
#include "env/PathInfo.h"
#include "files/CSVWriter.h"
#include "model/DTCItem.h"
#include "model/HistoryList.h"
#include "pages/CommunicationBusyScope.h"
#include "platform/DebugOutput.h"
#include "protocols/DTCDataHandler.h"
#include "protocols/ProtocolFamily.h"
#include "session/Protocol.h"
#include "session/SessionState.h"

const char16_t* const CAllHistoryPageLogic::ERROR_HISTORYDATA_CLEAR_COMMAND_ITEM = u"Error HistoryData Clear";

namespace {

// The raw records of a history read, deleted with it.
struct SRawHistory {
    CPtrArray records;   // CDTCDataHandler::SHistoryRecord*
    // Every SHistoryRecord that ReadHistory stored is deleted here, so each return path of a read
    // frees them, the early returns in ReadWith included.
    ~SRawHistory() {
        for (void* pRecord : records) delete static_cast<CDTCDataHandler::SHistoryRecord*>(pRecord);
    }
};

}  // namespace

CDTCDataHandler* CAllHistoryPageLogic::CreateDataHandler() const {
    return CProtocolFamilyTable::CreateDTCDataHandler(CSessionState::Get().GetTargetProtocol());
}

CHistoryList* CAllHistoryPageLogic::GetFreezeList(const CModelParameter* pModel) const {
    return pModel ? pModel->GetHistoryList() : nullptr;
}

const CString& CAllHistoryPageLogic::GetLogFolder() const {
    return CPathInfo::GetInstance()->GetAllDTCHistoryLogFolder();
}

// The error code and log state are reset first, so a failure shows only this read's code. The busy
// flag and the handler live only in the inner block, so both are gone before PROGRESS_END, which
// is sent on every path.
void CAllHistoryPageLogic::ReadAllHistory(CPageProgress::Callback pfn, void* pContext) {
    const CPageProgress progress(pfn, pContext);
    CSessionState& session = CSessionState::Get();
    CDeviceManager::GetInstance()->SetActivScreen(u"All History");
    session.SetErrorCode(0);
    ResetLogState();
    {
        const CCommunicationBusyScope busy;
        const std::unique_ptr<CDTCDataHandler> handler(CreateDataHandler());
        // A model without a history list, or a protocol without a handler, is not served.
        if (handler && GetFreezeList(CModelParameter::GetSessionModel()))
            ReadWith(*handler, progress, false);
        else
            session.SetErrorCode(CSessionState::ERROR_NO_PROTOCOL);
    }
    progress.SendCount(PROGRESS_END, 0);
}

int CAllHistoryPageLogic::ReadWith(CDTCDataHandler& handler, const CPageProgress& progress, bool bBackup) {
    CSessionState& session = CSessionState::Get();
    const CHistoryList* pList = GetFreezeList(CModelParameter::GetSessionModel());
    const std::vector<CParameterItem*> parameters = SectionParameters();
    handler.SetProgressCallback(progress.GetCallback(), progress.GetContext());
    // The count is the history list's own count, not the ECU's; pList is non-null because every
    // caller checks GetFreezeList before calling.
    progress.SendCount(PROGRESS_COUNT, pList->GetCount());

    SRawHistory raw;
    const int nRead = handler.ReadHistory(raw.records);
    // A failed read returns before any log is created, and an empty history returns 0, also
    // without a log.
    if (ReadFailed(nRead)) return -1;
    if (raw.records.IsEmpty()) return 0;

    CMapStringToString names;
    ReadAllDTCToMap(&handler, names);
    CCSVWriter writer;
    // Logging needs either a backup or the log switch. A log that cannot be created turns logging
    // off for this read without stopping the read.
    const bool bLog = (bBackup || IsLogEnabled()) && CreateLog(writer, parameters);
    bool bFirst = true;
    for (int i = 0; i < raw.records.GetSize(); ++i) {
        const auto& rawRecord = *static_cast<const SRawRecord*>(raw.records[i]);
        CString name;
        // Lookup leaves name empty when the code is not in the map, and the next test keys on
        // that.
        names.Lookup(rawRecord.strCode, name);
        // A DTC the model does not know is not shown; a backup before a clear keeps it.
        if (name.IsEmpty() && !bBackup) continue;
        std::unique_ptr<SHistoryItemValues> record(CreateFreezeDataItemValues());
        // A record whose value count differs from the parameter count is only reported to the
        // debug output; it is still logged and sent below.
        if (FillRecord(*record, rawRecord, name, parameters) != 0) {
            CString text;
            text.Format(u"Skipping History %d because parameter count not equal\n", i);
            OutputDebugStringW(text);
            text.Format(u"Expected: %d, Received: %d\n", static_cast<int>(parameters.size()),
                        rawRecord.arrValues.GetSize());
            OutputDebugStringW(text);
        }
        // Logging comes before the name test, so during a backup unknown DTCs reach the log but
        // never the host.
        if (bLog) WriteLog(record.get(), writer);
        if (name.IsEmpty()) continue;
        // Only the first record with a known name sets the session's history DTC text, as "<name>
        // - <code>".
        if (bFirst) {
            session.SetHistoryDTCNum(name + u" - " + rawRecord.strCode);
            bFirst = false;
        }
        // Without a callback the record is not released, and the unique_ptr deletes it at the end
        // of the iteration; with one, the host takes ownership.
        if (progress.IsSet()) {
            progress.Send(PROGRESS_RECORD, record.release());
            progress.SendCount(PROGRESS_RECORD_DONE, 1);
        }
    }
    if (bLog) writer.CloseCSV();
    // Counts every raw record, including those skipped for an unknown name, so ClearHistory sees a
    // non-empty history even when none was shown.
    return raw.records.GetSize();
}

int CAllHistoryPageLogic::ClearHistory() {
    CSessionState& session = CSessionState::Get();
    CDeviceManager::GetInstance()->SetActivScreen(u"All History");
    session.SetErrorCode(0);
    ResetLogState();
    // Reset before any check, so GetClearSent reports only this call.
    m_bClearSent = false;
    const CCommunicationBusyScope busy;
    const std::unique_ptr<CDTCDataHandler> handler(CreateDataHandler());
    if (!CanClearWith(handler.get())) {
        session.SetErrorCode(CSessionState::ERROR_NO_PROTOCOL);
        return 0;
    }
    // The backup: nothing is cleared unless every record is in the log.
    const int nRead = ReadWith(*handler, CPageProgress(nullptr, nullptr), true);
    // ReadWith returned -1 and the error code is already set; no clear request is sent.
    if (nRead < 0) return 0;
    // An empty history writes no log, so only a non-empty one must have been logged; for example,
    // 3 records with a failed log give error -1 and no clear.
    if (nRead > 0 && GetLogFailed()) {
        session.SetErrorCode(-1);
        return 0;
    }
    handler->SetProgressCallback(nullptr, nullptr);
    // Set before the request, so a clear the ECU rejects still counts as sent.
    m_bClearSent = true;
    const int nResult = handler->ClearHistory();
    // Only the ECU's confirmation is a clear; -1 and other codes are failures.
    if (nResult == 1 && session.GetErrorCode() == 0) return 1;
    // An error code the handler already set is kept; otherwise -1 marks the failure.
    if (session.GetErrorCode() == 0) session.SetErrorCode(-1);
    return 0;
}

// A handler is built only to ask it; nothing goes to the ECU.
int CAllHistoryPageLogic::CanClearHistory() const {
    const std::unique_ptr<CDTCDataHandler> handler(CreateDataHandler());
    return CanClearWith(handler.get()) ? 1 : 0;
}

bool CAllHistoryPageLogic::CanClearWith(const CDTCDataHandler* pHandler) const {
    return pHandler && pHandler->CanClearHistory() && GetFreezeList(CModelParameter::GetSessionModel());
}

// Unlike ReadWith, this sets no callback, log or busy flag; SRawHistory deletes the raw records on
// return.
int CAllHistoryPageLogic::GetHistoryRecordCount() {
    CSessionState& session = CSessionState::Get();
    session.SetErrorCode(0);
    const std::unique_ptr<CDTCDataHandler> handler(CreateDataHandler());
    if (!handler || !GetFreezeList(CModelParameter::GetSessionModel())) {
        session.SetErrorCode(CSessionState::ERROR_NO_PROTOCOL);
        return -1;
    }
    SRawHistory raw;
    if (ReadFailed(handler->ReadHistory(raw.records))) return -1;
    return raw.records.GetSize();
}

void CAllHistoryPageLogic::ReadAllDTCToMap(CDTCDataHandler* pHandler, CMapStringToString& map) {
    // On the serial protocol, names come from the model's DTC items, and a later item with the
    // same code replaces an earlier one. Other protocols ask the handler, and a null handler
    // leaves the map as it was.
    if (CSessionState::Get().GetTargetProtocol() == KVT_PROTOCOL_SERIAL) {
        ForEachDTCItem(CModelParameter::GetSessionModel(),
                       [&](CDTCItem* pItem) { map.SetAt(pItem->m_strErrorCode, pItem->m_strName); });
    } else if (pHandler) {
        pHandler->FillDTCNameMap(map);
    }
}

void CAllHistoryPageLogic::ReadAllHistoryLog(CPageProgress::Callback pfn, void* pContext, CString strFileName) {
    // Without a callback the records would have no owner.
    if (!pfn) return;
    // The offline log is read with this page's progress codes; a log whose columns do not fit the
    // model is flagged once with PROGRESS_LOG_MISMATCH.
    ReadLog(CPageProgress(pfn, pContext), strFileName, PROGRESS_RECORD, PROGRESS_END, PROGRESS_LOG_MISMATCH);
}

void CAllHistoryPageLogic::GetLogFileName(CString& strFileName) const { strFileName = NewLogFileName(); }
