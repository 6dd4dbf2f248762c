// The data-list pages' logs: writing a refresh, and reading a log back offline.
#include <limits>
#include <memory>

#include "env/PathInfo.h"
#include "env/Utility.h"
#include "files/CSVReader.h"
#include "files/CSVWriter.h"
#include "files/LogDataNode.h"
#include "files/LogFileName.h"
#include "files/ParamOfflineUtility.h"
#include "model/KVTDataGroup.h"
#include "model/KVTDataItem.h"
#include "model/ModelParameter.h"
#include "model/ParameterItem.h"
#include "pages/DataListPageLogic.h"
#include "pages/PageLogLayout.h"
#include "platform/FileSystem.h"
#include "platform/Time.h"
#include "utillib/CSVData.h"

namespace {

// A data-list log names every parameter of the list in its title row.
constexpr int kDataListTitleCapacity = 2048;

const CString kTimeStamp(u"TimeStamp");
const CString kRefreshStart(u"TimeStamp :");   // the page's own time-stamp rows

const CString& LogFolder(const CString& kind) {
    const CPathInfo* pPaths = CPathInfo::GetInstance();
    if (kind == CDataListPageLogic::SIMPLEDIAGNOSIS_TAB_NAME) return pPaths->GetSimpleDiagnosisLogFolder();
    if (kind == CDataListPageLogic::INITIALSETTING_TAB_NAME) return pPaths->GetInitialSettingLogFolder();
    return pPaths->GetDataListLogFolder();
}

bool IsTabName(const CString& kind) {
    return kind == CDataListPageLogic::DATALIST_TAB_NAME || kind == CDataListPageLogic::SIMPLEDIAGNOSIS_TAB_NAME ||
           kind == CDataListPageLogic::INITIALSETTING_TAB_NAME;
}

CString Field(const CString& line, int nIndex) {
    CString field;
    CCSVData::GetCSVField(line, field, nIndex);
    return field;
}

}  // namespace

CString CDataListPageLogic::GetLogFileName(CString strKind) const {
    if (!IsTabName(strKind)) return CString();
    const CString& folder = LogFolder(strKind);
    // No folder (paths not set up): a bare name would land in the current directory.
    return folder.IsEmpty() ? CString() : BuildLogFileName(folder, strKind.MakeUpper());
}

void CDataListPageLogic::StartLog(CString strKind) {
    CScopedLock lock(m_cacheLock);
    EndLog();
    // Only the pages' own kinds name a log; any other would reuse the last name and
    // replace that log.
    if (IsTabName(strKind) && !LogFolder(strKind).IsEmpty()) CreateFolder(LogFolder(strKind));
    auto writer = std::make_unique<CCSVWriter>();
    if (!CreateUnusedLog(m_strLogFileName, [&] { return GetLogFileName(strKind); },
                         [&](const CString& name) { return writer->CreateNewCSV(name); }))
        return;
    CLogDataNode().WriteLogHeader(writer.get());
    m_pLogWriter = std::move(writer);
}

void CDataListPageLogic::EndLog() {
    CScopedLock lock(m_cacheLock);
    if (m_pLogWriter) m_pLogWriter->CloseCSV();
    m_pLogWriter.reset();
}

CCSVWriter* CDataListPageLogic::GetLogWriter() {
    CScopedLock lock(m_cacheLock);
    return m_pLogWriter.get();
}

CString CDataListPageLogic::GetLogFilePath() const {
    CScopedLock lock(m_cacheLock);
    return m_strLogFileName;
}

void CDataListPageLogic::WriteRefreshStart(const STable& table) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    CString time;
    time.Format(u"TimeStamp : %2d:%2d:%2d %3d", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    m_pLogWriter->AddColumn(time);
    m_pLogWriter->AddColumn(table.GetTable()->GetName());
    m_pLogWriter->NextRow();
}

void CDataListPageLogic::WriteParamValue(CParameterItemValue* pValue, CCSVWriter& writer) {
    CParameterItem* pItem = pValue ? pValue->GetParameterItem() : nullptr;
    if (!pItem) return;
    // A parameter without units (a data type, a plain number, a text) still gets its row,
    // with an empty unit: its value would be missing from the log otherwise. A text value
    // is logged as its text.
    CStringArray units = pItem->GetUnits();
    if (units.IsEmpty()) units.Add(CString());
    for (const CString& unit : units) {
        CString text;
        if (!pValue->IsRead()) {
            // Left empty: the ECU did not send it in this refresh.
        } else if (pValue->IsTextValue()) {
            pValue->GetDisplayValue(text);
        } else if (pItem->IsCustomType() || pItem->GetUnits().IsEmpty()) {
            text.Format(u"%d", pValue->GetDeviceValue());
        } else {
            double dPhysical = 0.0;
            pValue->GetDisplayValue(unit, dPhysical);
            text = CParamOfflineUtility::FormatValue(dPhysical, pItem->GetDecimalPlaces(unit));
        }
        writer.AddColumn(pItem->m_strName);
        writer.AddColumn(text);
        writer.AddColumn(CParamOfflineUtility::UnitText(*pItem, unit));
        writer.AddColumn(pItem->m_strKey);
        if (!pValue->IsRead()) writer.AddColumn(CString(NOT_READ_NOTE));
        writer.NextRow();
    }
}

int CDataListPageLogic::ReadDataListLog(CPtrArray& tables, CPtrArray& samples, const wchar_t* pszFileName) {
    return ReadDataListLog(tables, samples, CString::FromWide(pszFileName));
}

int CDataListPageLogic::ReadDataListLog(CPtrArray& tables, CPtrArray& samples, const CString& strFileName) {
    CCSVReader reader;
    if (strFileName.IsEmpty() || !reader.Open(strFileName)) return 0;
    CString line;
    for (int i = 0; i < kLogHeaderRows; ++i) reader.ReadLine(line, kDataListTitleCapacity);
    CleanupValueMap();
    // The page's own rows: a time-stamp row starts each refresh, a value row follows per
    // unit. Rows of numbers the host wrote through GetLogWriter (a time-stamp field, then
    // one number per column) are a sample each; their first row holds the column titles.
    // A log with a key row under its column titles (an imported one) has no number there.
    bool bTitlesRead = false;
    bool bKeysMayFollow = false;
    CArray<double, double>* pSample = nullptr;
    while (!reader.IsAtEnd()) {
        reader.ReadLine(line, kLogLineCapacity);
        if (line.IsEmpty()) continue;
        const bool bKeyRow = bKeysMayFollow && Field(line, 0).IsEmpty();
        bKeysMayFollow = false;
        if (bKeyRow) continue;
        if (Field(line, 0).Find(kRefreshStart) == 0) {
            pSample = new CArray<double, double>;
            samples.Add(pSample);
            bTitlesRead = true;
            StartTableRead(Field(line, 1));
        } else if (pSample && ParseLine(line)) {
            const CString value = Field(line, 1);
            pSample->Add(value.IsEmpty() ? std::numeric_limits<double>::quiet_NaN() : CUtility::StrToDouble(value));
        } else if (!bTitlesRead) {
            bTitlesRead = true;
            bKeysMayFollow = true;
        } else {
            auto* pNumbers = new CArray<double, double>;
            samples.Add(pNumbers);
            SetParameterValue(&reader, line, pNumbers);
        }
    }
    FillTable(tables);
    CleanupValueMap();
    return 1;
}

void CDataListPageLogic::SetParameterValue(CCSVReader*, CString& fields, CArray<double, double>* pSample) {
    CString field;
    for (int i = 1; CCSVData::GetCSVField(fields, field, i); ++i) pSample->Add(CUtility::StrToDouble(field));
}

void CDataListPageLogic::StartTableRead(const CString& table) {
    // Until its rows follow, the table's values are those of a read that gave nothing: a
    // read cut short must not show the values of the one before.
    m_strTableRead = table;
    for (const CString& key : m_tableKeys[table])
        for (SLoggedUnit& unit : m_mapValues[key].units) unit.valueText.Empty();
}

bool CDataListPageLogic::ParseLine(CString& line) {
    const CString name = Field(line, 0);
    if (line.IsEmpty() || name.Find(kTimeStamp) >= 0) return false;
    const CString value = Field(line, 1);
    const CString unitField = Field(line, 2);
    CString key = Field(line, 3);
    if (key.IsEmpty()) key = name;
    SLoggedUnit unit{unitField, unitField, value};
    const int nMark = unitField.Find(CString(u":<"));
    const int nEnd = nMark >= 0 ? unitField.Find(u'>', nMark) : -1;
    if (nEnd > nMark) {
        unit.unitText = unitField.Left(nMark);
        unit.unitKey = unitField.Mid(nMark + 2, nEnd - nMark - 2);
    }
    SLoggedParameter& parameter = m_mapValues[key];
    if (parameter.name.IsEmpty()) parameter.name = name;
    m_tableKeys[m_strTableRead].insert(key);
    for (SLoggedUnit& known : parameter.units) {
        if (known.unitKey == unit.unitKey) {
            known = unit;
            return true;
        }
    }
    parameter.units.push_back(unit);
    return true;
}

void CDataListPageLogic::FillTable(CPtrArray& tables) {
    CPtrArray made;
    GetTableList(made, 1, 1);
    for (void* pEntry : made) {
        for (void* pValue : static_cast<STable*>(pEntry)->m_arrValues) {
            auto* pOffline = static_cast<COfflineValue*>(pValue);
            CParameterItem* pItem = pOffline->GetParameterItem();
            if (!pItem) continue;
            CString key = pItem->m_strKey;
            SetParameterValue(key, pOffline);
        }
        tables.Add(pEntry);
    }
}

int CDataListPageLogic::SetParameterValue(CString& key, COfflineValue* pValue) {
    const auto it = m_mapValues.find(key);
    CParameterItem* pItem = pValue ? pValue->GetParameterItem() : nullptr;
    if (it == m_mapValues.end() || !pItem) return 0;
    // The units the log has, for this value only: the model's item keeps all of its units
    // for the live pages.
    CStringArray units;
    for (const SLoggedUnit& unit : it->second.units) {
        units.Add(unit.unitText);
        pValue->SetValueText(unit.unitText, unit.valueText);
    }
    pValue->SetOfflineUnits(units);
    // A data type shows its device value's text; any other value shows its logged texts,
    // which a recalculation picks up.
    const int nDevice = pItem->IsCustomType() && !it->second.units.empty()
                            ? CUtility::StrToIntW(it->second.units.front().valueText)
                            : 0;
    pValue->SetDeviceValue(nDevice, 1);
    // The last refresh that logged the parameter did not read it.
    if (!pValue->HasLoggedValue()) pValue->SetUnread();
    pValue->UpdateUnitDetails();
    return 1;
}
