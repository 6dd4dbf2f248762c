/*
 * Holds the steps the freeze-frame pages share: building SHistoryItemValues from raw handler
 * records, writing the CSV log of an ECU read, and rebuilding records from such a log. An online
 * read calls SectionParameters, then FillRecord for each record, CreateLog once and WriteRecordLog
 * for each row. The offline ReadLog parses the header rows into the key, name, unit and DTC maps,
 * then builds one record per line with PopulateTheStructure. Subclasses supply the section, the
 * log folder and kind, and extra columns through virtual hooks.
 */
#include "pages/FreezePageLogic.h"

#include "files/CSVReader.h"
#include "files/CSVWriter.h"
#include "files/LogDataNode.h"
#include "files/LogFileName.h"
#include "files/ParamOfflineUtility.h"
#include "model/DTCItem.h"
#include "model/HistoryList.h"
#include "model/ParameterItem.h"
#include "pages/PageLogLayout.h"
#include "platform/FileSystem.h"
#include "session/SessionState.h"
#include "values/OfflineParameterItemValue.h"
#include "values/ParameterItemValue.h"

CFreezePageLogic::SHistoryItemValues::~SHistoryItemValues() {
    // Every pointer is deleted as a CParameterItemValue, so m_arrValues must hold only objects of
    // that type.
    for (void* pValue : m_arrValues) delete static_cast<CParameterItemValue*>(pValue);
}

std::vector<CParameterItem*> CFreezePageLogic::SectionParameters() const {
    return ListParameters(GetFreezeList(CModelParameter::GetSessionModel()));
}

int CFreezePageLogic::FillRecord(SHistoryItemValues& record, const SRawRecord& raw, const CString& strName,
                                 const std::vector<CParameterItem*>& parameters) {
    record.m_strName = strName;
    record.m_strErrorCode = raw.strCode;
    CreateParameterValueObject(record.m_arrValues, parameters);
    // The counts must match exactly. With 4 parameters and 3 raw values, the status is -1 and all
    // 4 values stay hidden; with 4 and 4, value i is set from raw value i.
    const bool bFits = raw.arrValues.GetSize() == static_cast<int>(parameters.size());
    record.m_nStatus = bFits ? 0 : STATUS_VALUE_COUNT_MISMATCH;
    for (int i = 0; i < record.m_arrValues.GetSize(); ++i) {
        auto* pValue = static_cast<CParameterItemValue*>(record.m_arrValues[i]);
        // Values of a record that does not fit stay unset: hidden, and logged empty.
        if (bFits) pValue->SetDeviceValue(static_cast<int>(raw.arrValues[i]), 1);
        else pValue->SetParamVisible(0);
    }
    return record.m_nStatus;
}

void CFreezePageLogic::ResetLogState() {
    m_strLastLogFile.Empty();
    m_bLogFailed = 0;
}

bool CFreezePageLogic::ReadFailed(int nRead) {
    CSessionState& session = CSessionState::Get();
    // Succeeds only with a non-negative result and a zero error code. For example, 0 records with
    // error code 5 fails and keeps 5, while -2 with code 0 fails and sets -1.
    if (nRead >= 0 && session.GetErrorCode() == 0) return false;
    if (session.GetErrorCode() == 0) session.SetErrorCode(-1);
    return true;
}

CString CFreezePageLogic::NewLogFileName() const {
    const CString& folder = GetLogFolder();
    // No folder (paths not set up): a bare name would land in the current directory.
    return folder.IsEmpty() ? CString() : BuildLogFileName(folder, GetLogKind());
}

bool CFreezePageLogic::CreateLog(CCSVWriter& writer, const std::vector<CParameterItem*>& parameters) {
    // A read within the second of the last one must not replace that log.
    if (!GetLogFolder().IsEmpty()) CreateFolder(GetLogFolder());
    // m_strLastLogFile goes to CreateUnusedLog together with one generator for new names and one
    // for opening the file. On failure, m_bLogFailed records it for GetLogFailed.
    if (!CreateUnusedLog(m_strLastLogFile, [this] { return NewLogFileName(); },
                         [&](const CString& name) { return writer.CreateNewCSV(name); })) {
        m_bLogFailed = 1;
        return false;
    }
    CLogDataNode().WriteLogHeader(&writer);
    for (const char16_t* pszTitle : {u"TimeStamp", u"DTCCode", u"DTC Name"}) writer.AddColumn(CString(pszTitle));
    for (CParameterItem* pItem : parameters) CParamOfflineUtility::WriteHeaderName(pItem, writer);
    if (HasTimeStampColumn()) writer.AddColumn(CString(u"FreezeDataTimeStamp"));
    writer.NextRow();
    // The three blanks sit under TimeStamp, DTCCode and DTC Name, and the trailing blank sits
    // under FreezeDataTimeStamp, so both rows have the same width.
    for (int i = 0; i < 3; ++i) writer.AddColumn(CString(u" "));
    for (CParameterItem* pItem : parameters) CParamOfflineUtility::WriteHeaderKey(pItem, writer);
    if (HasTimeStampColumn()) writer.AddColumn(CString(u" "));
    writer.NextRow();
    return true;
}

void CFreezePageLogic::WriteRecordLog(SHistoryItemValues* pItem, CCSVWriter& writer) {
    if (!pItem) return;
    // The first column holds the time of writing, not the ECU's time; the snapshot's own stamp
    // comes last, from WriteAdditionalColumns.
    writer.AddColumn(LogRowTime());
    writer.AddColumn(pItem->m_strErrorCode);
    writer.AddColumn(pItem->m_strName);
    WriteValueColumns(pItem->m_arrValues, writer);
    WriteAdditionalColumns(pItem, writer);
    writer.NextRow();
}

void CFreezePageLogic::FillDTCItemMap() {
    // The map is emptied first so that codes of an earlier model do not linger; a code seen twice
    // keeps its last item.
    m_mapDTCItems.RemoveAll();
    ForEachDTCItem(GetOfflineModel(), [&](CDTCItem* pItem) { m_mapDTCItems.SetAt(pItem->m_strErrorCode, pItem); });
}

CFreezePageLogic::SHistoryItemValues* CFreezePageLogic::PopulateTheStructure(CString& strLine) {
    CString code;
    GetErrorCodeFromBuff(strLine, code);
    void* pEntry = nullptr;
    // A line whose code is empty or unknown to the offline model yields null, and ReadLog sends
    // nothing for it.
    if (code.IsEmpty() || !m_mapDTCItems.Lookup(code, pEntry)) return nullptr;
    const auto* pItem = static_cast<const CDTCItem*>(pEntry);
    SHistoryItemValues* pRecord = CreateFreezeDataItemValues();
    pRecord->m_strName = pItem->m_strName;
    pRecord->m_strErrorCode = pItem->m_strErrorCode;
    FillValuesToMap(strLine);
    for (CParameterItem* pParameter : ListParameters(GetFreezeList(GetOfflineModel()))) {
        auto* pValue = new COfflineParameterItemValue<CParameterItemValue>;
        pValue->SetParameterItem(pParameter);
        // A parameter without a key has no column, so it is hidden. The others take their value
        // and unit from the maps built from the key and title rows and filled for each line by
        // FillValuesToMap.
        if (pParameter->m_strKey.IsEmpty())
            pValue->SetParamVisible(0);
        else
            CParamOfflineUtility::ReadParamValues(pValue, m_mapKeyValues, m_mapKeyUnits);
        pRecord->m_arrValues.Add(pValue);
    }
    PopulateAdditionalInfo(strLine, pRecord);
    return pRecord;
}

void CFreezePageLogic::ReadLog(const CPageProgress& progress, const CString& strFileName, int nRecordCode,
                               int nEndCode, int nMismatchCode) {
    CCSVReader reader;
    if (!strFileName.IsEmpty() && reader.Open(strFileName)) {
        FillDTCItemMap();
        CString line;
        for (int i = 0; i < kLogHeaderRows; ++i) reader.ReadLine(line, kLogTitleCapacity);
        CString titleRow;
        CString keyRow;
        if (!reader.IsAtEnd()) reader.ReadLine(titleRow, kLogTitleCapacity);
        // Only callers that pass a mismatch code let the title row decide m_bTimeStamp; other
        // callers keep their own setting.
        if (nMismatchCode) m_bTimeStamp = titleRow.Find(CString(u"TimeStamp")) >= 0 ? 1 : 0;
        if (!reader.IsAtEnd()) reader.ReadLine(keyRow, kLogTitleCapacity);
        if (!keyRow.IsEmpty()) {
            FillKeyValues(keyRow);
            FillNameToMap(titleRow);
            FillUnitsToMap();
            if (nMismatchCode) LogErrorParameters(nMismatchCode, progress.GetCallback(), progress.GetContext());
            while (!reader.IsAtEnd()) {
                reader.ReadLine(line, kLogLineCapacity);
                if (line.IsEmpty()) continue;
                if (SHistoryItemValues* pRecord = PopulateTheStructure(line)) progress.Send(nRecordCode, pRecord);
            }
        }
        // The map holds model nodes only while this file is being read.
        m_mapDTCItems.RemoveAll();
    }
    // Sent for every log, also one that could not be read.
    progress.SendCount(nEndCode, 0);
    ClearKeyValueMap();
    ClearKeyNameMap();
    ClearKeyUnitMap();
}
