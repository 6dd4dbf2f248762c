/*
 * Reads the current DTCs and their freeze values from the ECU through the DTC handler of the
 * target protocol, passes each to the host as an SDTCItemUpdate through CPageProgress, logs them
 * to a CSV file, and reads such a log back offline. ReadDTCItems drives ReadWith, which reads the
 * DTCs, then the freeze values keyed by DTC code, and binds those values to the history list's
 * parameters. The offline path runs ChkErrorCode to find the log's fixed columns, matches lines to
 * the model's DTCs by code or Lid, and fills values through the CDTCBase maps. m_nFreezeError
 * carries a failed freeze read into the note column of each log row.
 */
#include "pages/DTCPageLogic.h"

#include <memory>

#include "comm/DeviceManager.h"
#include "env/PathInfo.h"
#include "files/CSVReader.h"
#include "files/CSVWriter.h"
#include "files/LogDataNode.h"
#include "files/LogFileName.h"
#include "files/ParamOfflineUtility.h"
#include "model/DTCList.h"
#include "model/ParameterItem.h"
#include "pages/PageLogLayout.h"
#include "platform/FileSystem.h"
#include "protocols/DTCDataHandler.h"
#include "protocols/ProtocolFamily.h"
#include "session/SessionState.h"
#include "utillib/CSVData.h"
#include "values/OfflineParameterItemValue.h"
#include "values/ParameterItemValue.h"

namespace {

// Sums the groups across all of the model's DTC lists; the total is sent as PROGRESS_GROUP_COUNT.
int CountDTCGroups(CModelParameter* pModel) {
    int nGroups = 0;
    for (void* pEntry : *pModel->GetDTCList()) nGroups += static_cast<const CDTCList*>(pEntry)->GetChildCount();
    return nGroups;
}

// The freeze values of ReadFreezeData, deleted with the map.
struct SFreezeData {
    CMapStringToPtr map;   // DTC code -> CUIntArray*
    // Frees each CUIntArray the handler stored, on every return path of ReadWith.
    ~SFreezeData() {
        for (const auto& entry : map) delete static_cast<CUIntArray*>(entry.second);
    }
};

// The freeze values of the current DTCs: false when their read failed (error code set).
bool ReadFreeze(CDTCDataHandler& handler, SFreezeData& freeze) {
    CSessionState& session = CSessionState::Get();
    const int nRead = handler.ReadFreezeData(freeze.map);
    // A negative count or an error code set by the handler is a failure. The code becomes -1 only
    // when the handler left it at 0, so the handler's own code is kept.
    if (nRead >= 0 && session.GetErrorCode() == 0) return true;
    if (session.GetErrorCode() == 0) session.SetErrorCode(-1);
    return false;
}

}  // namespace

CDTCPageLogic::SDTCItemUpdate::~SDTCItemUpdate() {
    // Deletes the value objects the record holds.
    for (void* pValue : m_arrValues) delete static_cast<CParameterItemValue*>(pValue);
}

CDTCPageLogic::CDTCPageLogic() {
    // The DTC page's logs carry the Description column, which GetFixedColumnCount counts as a
    // fixed column.
    m_bExtraColumn = 1;
}

CDTCDataHandler* CDTCPageLogic::CreateDataHandler() const {
    return CProtocolFamilyTable::CreateDTCDataHandler(CSessionState::Get().GetTargetProtocol());
}

void CDTCPageLogic::ReadDTCItems(CPageProgress::Callback pfn, void* pContext) {
    const CPageProgress progress(pfn, pContext);
    CSessionState& session = CSessionState::Get();
    CDeviceManager::GetInstance()->SetActivScreen(u"DTC");
    session.SetErrorCode(0);
    // The busy flag is set and cleared by hand; the clear below runs after ReadWith returns on
    // every path, before PROGRESS_END.
    session.SetCommunicationBusy(1);
    // The log name, log failure and freeze error are reset so they describe only this read.
    m_strLastLogFile.Empty();
    m_bLogFailed = 0;
    m_nFreezeError = 0;

    const std::unique_ptr<CDTCDataHandler> handler(CreateDataHandler());
    if (handler) {
        ReadWith(*handler, progress);
    } else {
        session.SetErrorCode(CSessionState::ERROR_NO_PROTOCOL);
        // A DTC count of -1 tells the host the read did not happen, unlike 0 DTCs found.
        session.SetDTCCount(-1);
    }
    session.SetCommunicationBusy(0);
    progress.SendCount(PROGRESS_END, 0);
}

void CDTCPageLogic::ReadWith(CDTCDataHandler& handler, const CPageProgress& progress) {
    CSessionState& session = CSessionState::Get();
    CModelParameter* pModel = CModelParameter::GetSessionModel();
    handler.SetProgressCallback(progress.GetCallback(), progress.GetContext());
    // Both counts go out before ReadDTC. The history count also decides below whether freeze data
    // is read.
    progress.SendCount(PROGRESS_GROUP_COUNT, CountDTCGroups(pModel));
    const int nHistory = handler.GetHistoryCount();
    progress.SendCount(PROGRESS_HISTORY_COUNT, nHistory);

    CPtrArray items;
    const int nRead = handler.ReadDTC(items);
    // Some handlers answer a failed exchange with 0 DTCs and an error code.
    if (nRead < 0 || session.GetErrorCode() != 0) {
        if (session.GetErrorCode() == 0) session.SetErrorCode(-1);
        session.SetDTCCount(-1);
        return;
    }
    session.SetDTCCount(items.GetSize());
    // With no DTCs there is no freeze read and no log file.
    if (items.IsEmpty()) return;

    SFreezeData freeze;
    // A history count of -1 or less skips the freeze read and counts as read, so records get no
    // values and no note. Otherwise a failed freeze read keeps the DTCs and records its error
    // code.
    const bool bFreezeRead = nHistory <= -1 || ReadFreeze(handler, freeze);
    m_nFreezeError = bFreezeRead ? 0 : session.GetErrorCode();

    const std::vector<CParameterItem*> parameters = HistoryParameters(pModel);
    CCSVWriter writer;
    // A log that cannot be created turns logging off, with m_bLogFailed set, but the DTCs are
    // still sent.
    const bool bLog = m_bLogEnabled && CreateLog(writer, parameters);
    for (void* pEntry : items) {
        auto* pItem = static_cast<CDTCItem*>(pEntry);
        auto record = std::make_unique<SDTCItemUpdate>();
        record->SetDTCItem(pItem);
        void* pRaw = nullptr;
        if (!bFreezeRead) {
            // The DTC stands; its freeze values are unread, never those of "no record".
            CreateParameterValueObject(record->m_arrValues, parameters);
        } else if (freeze.map.Lookup(pItem->m_strErrorCode, pRaw)) {
            const auto& raw = *static_cast<const CUIntArray*>(pRaw);
            CreateParameterValueObject(record->m_arrValues, parameters);
            // All or nothing: for example, 3 parameters with 2 raw values hide all three.
            const bool bFits = raw.GetSize() == record->m_arrValues.GetSize();
            for (int i = 0; i < record->m_arrValues.GetSize(); ++i) {
                auto* pValue = static_cast<CParameterItemValue*>(record->m_arrValues[i]);
                // Values of a record that does not fit stay unset: hidden, and logged empty.
                if (bFits) pValue->SetDeviceValue(static_cast<int>(raw[i]), 1);
                else pValue->SetParamVisible(0);
            }
        }
        if (bLog) WriteDTCItemLog(record.get(), writer);
        // Released to the host only when a callback is set; otherwise record deletes it at the end
        // of the iteration.
        if (progress.IsSet()) progress.Send(PROGRESS_DTC, record.release());
    }
    if (bLog) writer.CloseCSV();
}

bool CDTCPageLogic::CreateLog(CCSVWriter& writer, const std::vector<CParameterItem*>& parameters) {
    // A read within the second of the last one must not replace that log.
    CreateFolder(CPathInfo::GetInstance()->GetDTCLogFolder());
    const auto makeName = [this] {
        CString name;
        GetLogFileName(name);
        return name;
    };
    // CreateUnusedLog gets a name maker and an opener. On failure m_bLogFailed marks it, and the
    // caller reads on without a log.
    if (!CreateUnusedLog(m_strLastLogFile, makeName, [&](const CString& name) { return writer.CreateNewCSV(name); })) {
        m_bLogFailed = 1;
        return false;
    }
    CLogDataNode().WriteLogHeader(&writer);
    // These five titles fix the column order that WriteDTCItemLog writes and that ChkErrorCode
    // looks for.
    for (const char16_t* pszTitle : {u"TimeStamp", u"DTCCode", u"DTCName", u"Lid", u"Description"})
        writer.AddColumn(CString(pszTitle));
    for (CParameterItem* pItem : parameters) CParamOfflineUtility::WriteHeaderName(pItem, writer);
    writer.NextRow();
    // The key row's empty cells come before the parameter keys, so each key sits under its
    // parameter's title columns.
    const int nEmptyKeys = parameters.empty() ? 4 : 5;
    for (int i = 0; i < nEmptyKeys; ++i) writer.AddColumn(CString());
    for (CParameterItem* pItem : parameters) CParamOfflineUtility::WriteHeaderKey(pItem, writer);
    writer.NextRow();
    return true;
}

void CDTCPageLogic::WriteDTCItemLog(SDTCItemUpdate* pRecord, CCSVWriter& writer) {
    const CDTCItem* pItem = pRecord ? pRecord->GetDTCItem() : nullptr;
    if (!pItem) return;
    writer.AddColumn(LogRowTime());
    writer.AddColumn(pItem->m_strErrorCode);
    writer.AddColumn(pItem->m_strName);
    writer.AddColumn(pItem->m_strLid);
    // A spreadsheet shows why the freeze values of the row are empty.
    CString note;
    // The note is FREEZE_NOT_READ_NOTE with the freeze read's error code, for example "... (error
    // code -1)"; it stays empty when the freeze values were read.
    if (m_nFreezeError != 0) note.Format(u"%ls (error code %d)", FREEZE_NOT_READ_NOTE, m_nFreezeError);
    writer.AddColumn(note);
    WriteValueColumns(pRecord->m_arrValues, writer);
    writer.NextRow();
}

void CDTCPageLogic::GetLogFileName(CString& strFileName) const {
    const CString& folder = CPathInfo::GetInstance()->GetDTCLogFolder();
    // No folder (paths not set up): a bare name would land in the current directory.
    strFileName = folder.IsEmpty() ? CString() : BuildLogFileName(folder, u"DTC");
}

// Reads the DTCs without a callback, log or busy flag, with the same failure rule as ReadWith: -1
// and a non-zero error code.
int CDTCPageLogic::GetCurrentDTCCount() {
    CSessionState& session = CSessionState::Get();
    session.SetErrorCode(0);
    const std::unique_ptr<CDTCDataHandler> handler(CreateDataHandler());
    if (!handler) {
        session.SetErrorCode(CSessionState::ERROR_NO_PROTOCOL);
        return -1;
    }
    CPtrArray items;
    const int nRead = handler->ReadDTC(items);
    if (nRead < 0 || session.GetErrorCode() != 0) {
        if (session.GetErrorCode() == 0) session.SetErrorCode(-1);
        return -1;
    }
    return items.GetSize();
}

void CDTCPageLogic::ChkErrorCode(CString strFileName) {
    // Both flags are reset first, so an unreadable file, or one without a title row, is read as
    // having neither column.
    m_bTimeStamp = 0;
    m_bLidColumn = 0;
    CCSVReader reader;
    if (!reader.Open(strFileName)) return;
    CString line;
    // Skips the log's header rows; the title row follows.
    for (int i = 0; i < kLogHeaderRows; ++i) reader.ReadLine(line, kLogTitleCapacity);
    if (reader.IsAtEnd()) return;
    reader.ReadLine(line, kLogTitleCapacity);
    // "TimeStamp" anywhere in the title row counts, not only in the first field.
    m_bTimeStamp = line.Find(CString(u"TimeStamp")) >= 0 ? 1 : 0;
    CString field;
    // Lid is the fourth field, after TimeStamp, DTCCode and DTCName, or the third without
    // TimeStamp.
    m_bLidColumn = CCSVData::GetCSVField(line, field, m_bTimeStamp ? 3 : 2) && field == u"Lid" ? 1 : 0;
}

void CDTCPageLogic::FillDTCArray(CMapStringToPtr& map) {
    // Keyed the way GetErrorCodeFromBuff reads lines: by Lid when the log has that column, else by
    // DTC code. A duplicate key keeps the last item.
    ForEachDTCItem(GetOfflineModel(),
                   [&](CDTCItem* pItem) { map.SetAt(m_bLidColumn ? pItem->m_strLid : pItem->m_strErrorCode, pItem); });
}

CDTCPageLogic::SDTCItemUpdate* CDTCPageLogic::PopulateTheStructre(CString& strLine, CStringArray&,
                                                                   CMapStringToPtr& dtcMap) {
    CString code;
    GetErrorCodeFromBuff(strLine, code);
    void* pEntry = nullptr;
    // A line without an identifier, or with a DTC the model does not know, yields null, and the
    // caller skips it.
    if (code.IsEmpty() || !dtcMap.Lookup(code, pEntry)) return nullptr;
    auto* pRecord = new SDTCItemUpdate;
    pRecord->SetDTCItem(static_cast<CDTCItem*>(pEntry));
    // A line without parameter columns gives a record without values.
    if (!IsHistoryPresent(strLine)) return pRecord;

    FillValuesToMap(strLine);
    // Values follow the model's history list, not the log's columns; a parameter the log lacks is
    // hidden.
    for (CParameterItem* pItem : HistoryParameters(GetOfflineModel())) {
        auto* pValue = new COfflineParameterItemValue<CParameterItemValue>;
        pValue->SetParameterItem(pItem);
        void* pTexts = nullptr;
        if (m_mapKeyValues.Lookup(pItem->m_strKey, pTexts))
            CParamOfflineUtility::ReadParamValues(pValue, m_mapKeyValues, m_mapKeyUnits);
        else
            pValue->SetParamVisible(0);
        pRecord->m_arrValues.Add(pValue);
    }
    return pRecord;
}

void CDTCPageLogic::ReadDTCLogItems(CPageProgress::Callback pfn, void* pContext, CString strFileName) {
    // Without a callback the records would have no owner.
    if (!pfn) return;
    const CPageProgress progress(pfn, pContext);
    // An empty name ends at once with PROGRESS_END, as every other path does.
    if (strFileName.IsEmpty()) {
        progress.SendCount(PROGRESS_END, 0);
        return;
    }
    // Sets m_bTimeStamp and m_bLidColumn before the DTC map is keyed and any line is split.
    ChkErrorCode(strFileName);
    CMapStringToPtr dtcMap;
    FillDTCArray(dtcMap);

    CCSVReader reader;
    if (reader.Open(strFileName)) {
        CString line;
        for (int i = 0; i < kLogHeaderRows; ++i) reader.ReadLine(line, kLogTitleCapacity);
        CString titleRow;
        CString keyRow;
        if (!reader.IsAtEnd()) reader.ReadLine(titleRow, kLogTitleCapacity);
        // Records are read only when both the title row and the key row exist; the key list, name
        // map and unit map must be built in this order.
        if (!reader.IsAtEnd()) {
            reader.ReadLine(keyRow, kLogTitleCapacity);
            FillKeyValues(keyRow);
            FillNameToMap(titleRow);
            FillUnitsToMap();
            // The columns are checked once before any record, so a mismatch warning reaches the
            // host first; records are still sent.
            LogErrorParameters(PROGRESS_LOG_MISMATCH, pfn, pContext);
            CStringArray unused;
            while (!reader.IsAtEnd()) {
                reader.ReadLine(line, kLogLineCapacity);
                if (line.IsEmpty()) continue;
                if (SDTCItemUpdate* pRecord = PopulateTheStructre(line, unused, dtcMap))
                    progress.Send(PROGRESS_DTC, pRecord);
            }
        }
    }
    progress.SendCount(PROGRESS_END, 0);
    // The maps are freed after the read; the column flags stay until the next call overwrites
    // them.
    ClearKeyValueMap();
    ClearKeyNameMap();
    ClearKeyUnitMap();
}
