/*
 * Reads the ECU's drive-recorder records through a handler chosen by the target protocol, turns
 * each one into a page record with the model's DTC name, parameter values and time stamp, logs it,
 * and passes it to the host through CPageProgress; it also replays such a log offline.
 * ReadDriveRecorder prepares the session and the busy scope, and ReadWith does the work using the
 * shared CFreezePageLogic steps. Offline reading goes through the base's ReadLog, which calls back
 * PopulateAdditionalInfo to read the time-stamp column.
 */
#include "pages/DriveRecorderPageLogic.h"

#include <memory>

#include "comm/DeviceManager.h"
#include "env/PathInfo.h"
#include "env/Utility.h"
#include "files/CSVWriter.h"
#include "model/HistoryList.h"
#include "pages/CommunicationBusyScope.h"
#include "protocols/ProtocolFamily.h"
#include "session/SessionState.h"

// ReadLog is called here with a zero mismatch code, so it never rewrites this flag from the title
// row, and the flag stays 1.
CDriveRecorderPageLogic::CDriveRecorderPageLogic() { m_bTimeStamp = 1; }

CDriveRecorderDataHandler* CDriveRecorderPageLogic::CreateDataHandler() {
    return CProtocolFamilyTable::CreateDriveRecorderDataHandler(CSessionState::Get().GetTargetProtocol());
}

CHistoryList* CDriveRecorderPageLogic::GetFreezeList(const CModelParameter* pModel) const {
    return pModel ? pModel->GetDriveRecorderList() : nullptr;
}

const CString& CDriveRecorderPageLogic::GetLogFolder() const {
    return CPathInfo::GetInstance()->GetOnboardSnapshotLogFolder();
}

// The error code and log state are reset before the read. The busy scope and the handler end
// before PROGRESS_END, which goes out even when nothing was read.
void CDriveRecorderPageLogic::ReadDriveRecorder(CPageProgress::Callback pfn, void* pContext) {
    const CPageProgress progress(pfn, pContext);
    CSessionState& session = CSessionState::Get();
    CDeviceManager::GetInstance()->SetActivScreen(u"Onboard Snapshot");
    session.SetErrorCode(0);
    ResetLogState();
    {
        const CCommunicationBusyScope busy;
        const std::unique_ptr<CDriveRecorderDataHandler> handler(CreateDataHandler());
        // A model without a drive recorder, or a protocol without a handler, is not served.
        if (handler && GetFreezeList(CModelParameter::GetSessionModel()))
            ReadWith(*handler, progress);
        else
            session.SetErrorCode(CSessionState::ERROR_NO_PROTOCOL);
    }
    progress.SendCount(PROGRESS_END, 0);
}

void CDriveRecorderPageLogic::ReadWith(CDriveRecorderDataHandler& handler, const CPageProgress& progress) {
    const std::vector<CParameterItem*> parameters = SectionParameters();
    handler.SetProgressCallback(progress.GetCallback(), progress.GetContext());
    progress.SendCount(PROGRESS_COUNT, handler.GetRecordCount());

    // The array does not own its records: they go on every way out.
    struct SRecords {
        CDriveRecorderPageLogic& page;
        CDriveRecorderDataHandler::CDriveRecorderItemValueArray array;
        ~SRecords() { page.DeleteDriveRecorderItem(array); }
    } records{*this, {}};
    auto& raw = records.array;
    // A failed or empty read returns here, before any log is created, so GetLastLogFile stays
    // empty.
    if (ReadFailed(handler.ReadDriveRecorder(raw)) || raw.IsEmpty()) return;

    CMapStringToString names;
    handler.FillDTCNameMap(names);
    CCSVWriter writer;
    const bool bLog = IsLogEnabled() && CreateLog(writer, parameters);
    for (void* pEntry : raw) {
        const auto& rawRecord = *static_cast<const CDriveRecorderDataHandler::SDriveRecorderRecord*>(pEntry);
        CString name;
        names.Lookup(rawRecord.strCode, name);
        // A code that the handler's name map does not know gives no record, no log row and no
        // progress.
        if (name.IsEmpty()) continue;
        auto record = std::make_unique<SDriveRecorderItemValues>();
        FillRecord(*record, rawRecord, name, parameters);
        record->m_nTimeStamp = rawRecord.nTimeStamp;
        // Logged before the host takes the record over (it may delete it at once).
        if (bLog) WriteLog(record.get(), writer);
        // Without a callback, the unique_ptr deletes the record at the end of this iteration. With
        // one, ownership passes to the host.
        if (progress.IsSet()) {
            progress.Send(PROGRESS_RECORD, record.release());
            progress.SendCount(PROGRESS_RECORD_DONE, 1);
        }
    }
    if (bLog) writer.CloseCSV();
}

void CDriveRecorderPageLogic::WriteAdditionalColumns(SHistoryItemValues* pItem, CCSVWriter& writer) {
    writer.AddColumn(static_cast<SDriveRecorderItemValues*>(pItem)->m_nTimeStamp);
}

void CDriveRecorderPageLogic::ReadDriveRecorderLog(CPageProgress::Callback pfn, void* pContext,
                                                   CString strFileName) {
    // Without a callback the records would have no owner.
    if (!pfn) return;
    ReadLog(CPageProgress(pfn, pContext), strFileName, PROGRESS_RECORD, PROGRESS_END, 0);
}

void CDriveRecorderPageLogic::PopulateAdditionalInfo(CString& strLine, SHistoryItemValues* pItem) {
    static_cast<SDriveRecorderItemValues*>(pItem)->m_nTimeStamp = GetFreezeDataTimeStamp(strLine);
}

// Strips the quotes, drops the line's final character, then converts the text after the last
// comma. For example, `a,b,"17"` plus one ending character gives 17. With no comma, ReverseFind
// gives -1 and the whole rest is converted.
int CDriveRecorderPageLogic::GetFreezeDataTimeStamp(CString strLine) {
    strLine.Remove(u'"');
    if (!strLine.IsEmpty()) strLine.Delete(strLine.GetLength() - 1);
    return CUtility::StrToIntW(strLine.Mid(strLine.ReverseFind(u',') + 1));
}

void CDriveRecorderPageLogic::DeleteDriveRecorderItem(CDriveRecorderDataHandler::CDriveRecorderItemValueArray& records) {
    for (void* pRecord : records) delete static_cast<CDriveRecorderDataHandler::SDriveRecorderRecord*>(pRecord);
    records.RemoveAll();
}
