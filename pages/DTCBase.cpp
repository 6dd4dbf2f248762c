/*
 * Parses the title, key and data rows of a DTC or history CSV log into per-key maps and checks the
 * log's parameter columns against the model's history list. A reader fills the key list from the
 * key row first, then the name map from the title row, then the unit map from those titles, and
 * only then the value map line by line, since each step keys on the one before. Each map owns its
 * CStringArray entries, which ClearMap and the destructor free. Static helpers also list a model's
 * history parameters and DTC items, create value objects, and write value cells and row times into
 * logs.
 */
#include "pages/DTCBase.h"

#include "files/CSVWriter.h"
#include "files/ParamOfflineUtility.h"
#include "model/DTCItem.h"
#include "model/DTCList.h"
#include "model/HistoryList.h"
#include "model/ParameterItem.h"
#include "model/ParameterList.h"
#include "platform/Time.h"
#include "utillib/CSVData.h"
#include "values/ParameterItemValue.h"

namespace {

// Returns the array stored for key, creating and storing an empty one on first use so the caller
// can append without checking; the map owns the new array.
CStringArray* Entry(CMapStringToPtr& map, const CString& key) {
    void* pEntry = nullptr;
    if (map.Lookup(key, pEntry)) return static_cast<CStringArray*>(pEntry);
    auto* pArray = new CStringArray;
    map.SetAt(key, pArray);
    return pArray;
}

// Unlike Entry, this never adds a key; it returns null when the log has no columns for that key.
const CStringArray* Find(const CMapStringToPtr& map, const CString& key) {
    void* pEntry = nullptr;
    return map.Lookup(key, pEntry) ? static_cast<const CStringArray*>(pEntry) : nullptr;
}

}  // namespace

CDTCBase::~CDTCBase() {
    ClearKeyValueMap();
    ClearKeyNameMap();
    ClearKeyUnitMap();
}

CModelParameter* CDTCBase::GetOfflineModel() const {
    // A model set through SetModelParameter wins; otherwise the session's model is used, which may
    // be null.
    return m_modelParameter.Get() ? m_modelParameter.Get() : CModelParameter::GetSessionModel();
}

std::vector<CString> CDTCBase::SplitFields(const CString& strLine) {
    std::vector<CString> fields;
    CString field;
    // GetCSVField fails past the last field, which ends the loop; an empty line gives no fields.
    for (int i = 0; CCSVData::GetCSVField(strLine, field, i); ++i) fields.push_back(field);
    return fields;
}

void CDTCBase::ClearMap(CMapStringToPtr& map) {
    for (const auto& entry : map) delete static_cast<CStringArray*>(entry.second);
    map.RemoveAll();
}

void CDTCBase::FillKeyValues(const CString& strKeyRow) {
    m_arrKeys.RemoveAll();
    const std::vector<CString> fields = SplitFields(strKeyRow);
    // The fixed columns are skipped. On the DTC page with time stamp and Lid there are 2+1+1+1 =
    // 5, so the key row's sixth field is the first key.
    for (size_t i = static_cast<size_t>(GetFixedColumnCount()); i < fields.size(); ++i) m_arrKeys.Add(fields[i]);
}

void CDTCBase::FillMapByKeys(CMapStringToPtr& map, const CString& strRow) const {
    ClearMap(map);
    const std::vector<CString> fields = SplitFields(strRow);
    const size_t first = static_cast<size_t>(GetFixedColumnCount());
    // Each key repeats once per unit column, so Entry appends each field to the same array: keys
    // A, A, B over fields x, y, z give A -> [x, y] and B -> [z]. A row shorter than the key list
    // stops early.
    for (int i = 0; i < m_arrKeys.GetSize() && first + i < fields.size(); ++i)
        Entry(map, m_arrKeys[i])->Add(fields[first + i]);
}

void CDTCBase::FillNameToMap(const CString& strTitleRow) { FillMapByKeys(m_mapKeyNames, strTitleRow); }

void CDTCBase::FillValuesToMap(const CString& strLine) { FillMapByKeys(m_mapKeyValues, strLine); }

// Needs the name map filled first. Each key gets one unit key per title, and a title without
// parentheses gives an empty one.
void CDTCBase::FillUnitsToMap() {
    ClearKeyUnitMap();
    for (const auto& entry : m_mapKeyNames)
        GetUnitKeyFromNames(static_cast<const CStringArray*>(entry.second), *Entry(m_mapKeyUnits, entry.first));
}

int CDTCBase::IsHistoryPresent(const CString& strLine) const {
    return SplitFields(strLine).size() > static_cast<size_t>(GetFixedColumnCount()) ? 1 : 0;
}

void CDTCBase::GetErrorCodeFromBuff(const CString& strLine, CString& strCode) const {
    // Picks the field index: 1 skips TimeStamp to reach the code, and 2 moves from the code past
    // the name to Lid. For example, time stamp and Lid together give 3, the Lid field.
    const int nField = (m_bTimeStamp ? 1 : 0) + (m_bLidColumn ? 2 : 0);
    CCSVData::GetCSVField(strLine, strCode, nField);
}

int CDTCBase::LogErrorParameters(int nCode, CPageProgress::Callback pfn, void* pContext) {
    // Cleared first, so the flag speaks only of this log.
    m_bWarned = 0;
    const std::vector<CParameterItem*> parameters = HistoryParameters(GetOfflineModel());
    // A model without history parameters is not checked, and no warning is sent.
    if (parameters.empty()) return 1;
    // The warning returns 1, just like success, and every failing check returns through it at
    // once, so nCode goes out at most once per call.
    const auto warn = [&] {
        CPageProgress(pfn, pContext).SendFlag(nCode);
        m_bWarned = 1;
        return 1;
    };
    // Each key in the log must be a parameter the list knows.
    for (const CString& key : m_arrKeys) {
        bool bKnown = false;
        for (const CParameterItem* pItem : parameters) bKnown = bKnown || pItem->m_strKey == key;
        if (!bKnown) return warn();
    }
    // Each parameter must have units in the log, matching its format unit keys, or the unit name
    // itself when a unit has no format.
    for (const CParameterItem* pItem : parameters) {
        const CStringArray* pLogUnits = Find(m_mapKeyUnits, pItem->m_strKey);
        if (!pLogUnits) return warn();
        CStringArray unitKeys;
        for (const CString& unit : pItem->GetUnits()) {
            const CParameterItemFormat* pFormat = pItem->GetFormat(unit);
            unitKeys.Add(pFormat ? pFormat->m_strUnitKey : unit);
        }
        CStringArray differences;
        if (!GetErrorParameters(pItem->m_strName, &unitKeys, pLogUnits, differences)) return warn();
    }
    return 1;
}

int CDTCBase::GetErrorParameters(const CString& strName, const CStringArray* pParameterUnits,
                                 const CStringArray* pLogUnits, CStringArray& out) {
    // A missing array or a different count is a mismatch, and nothing is appended.
    if (!pParameterUnits || !pLogUnits || pParameterUnits->GetSize() != pLogUnits->GetSize()) return 0;
    int bSame = 1;
    for (int i = 0; i < pLogUnits->GetSize(); ++i) {
        // For example, log units [km/h, rpm] against [KM/H, V] pass position 0, append
        // "<name>(rpm)" for position 1 and return 0.
        if ((*pLogUnits)[i].CompareNoCase((*pParameterUnits)[i]) == 0) continue;
        out.Add(strName + u"(" + (*pLogUnits)[i] + u")");
        bSame = 0;
    }
    return bSame;
}

void CDTCBase::GetUnitKeyFromNames(const CStringArray* pTitles, CStringArray& unitKeys) {
    if (!pTitles) return;
    for (const CString& title : *pTitles) {
        CString unitKey;
        GetUnitKeyFromName(title, unitKey);
        unitKeys.Add(unitKey);
    }
}

int CDTCBase::GetUnitKeyFromName(const CString& strTitle, CString& strUnitKey) {
    CString unit;
    if (!GetUnitFromName(strTitle, unit)) {
        strUnitKey.Empty();
        return 0;
    }
    // "<unit>:<<key>>" (see CParamOfflineUtility::WriteHeaderName)
    const int nOpen = unit.Find(CString(u":<"));
    if (nOpen >= 0 && unit.GetLength() > nOpen + 2 && unit[unit.GetLength() - 1] == u'>')
        strUnitKey = unit.Mid(nOpen + 2, unit.GetLength() - nOpen - 3);
    else
        strUnitKey = unit;
    return 1;
}

int CDTCBase::GetUnitFromName(const CString& strTitle, CString& strUnit) {
    strUnit.Empty();
    const int nClose = strTitle.ReverseFind(u')');
    if (nClose < 0) return 0;
    int nDepth = 0;
    // Scans back from the last ')' while counting nested pairs, so "T (a(b))" gives "a(b)". An
    // unmatched ')' returns 0 with strUnit empty.
    for (int i = nClose - 1; i >= 0; --i) {
        if (strTitle[i] == u')') {
            ++nDepth;
        } else if (strTitle[i] == u'(') {
            if (nDepth == 0) {
                strUnit = strTitle.Mid(i + 1, nClose - i - 1);
                return 1;
            }
            --nDepth;
        }
    }
    return 0;
}

std::vector<CParameterItem*> CDTCBase::HistoryParameters(const CModelParameter* pModel) {
    return ListParameters(pModel ? pModel->GetHistoryList() : nullptr);
}

std::vector<CParameterItem*> CDTCBase::ListParameters(const CHistoryList* pList) {
    std::vector<CParameterItem*> parameters;
    const CParameterList* pParameters = pList ? pList->GetParameterList() : nullptr;
    if (!pParameters) return parameters;
    for (int i = 0; i < pParameters->GetChildCount(); ++i)
        if (auto* pItem = dynamic_cast<CParameterItem*>(pParameters->GetChildAt(i))) parameters.push_back(pItem);
    return parameters;
}

void CDTCBase::ForEachDTCItem(CModelParameter* pModel, const std::function<void(CDTCItem*)>& visit) {
    if (!pModel) return;
    // Each entry of the model's DTC list is taken as a CDTCList whose children are groups, and
    // only the CDTCItem children of a group are visited.
    for (void* pEntry : *pModel->GetDTCList()) {
        const auto* pList = static_cast<const CDTCList*>(pEntry);
        for (int g = 0; g < pList->GetChildCount(); ++g) {
            const CKVTXmlNode* pGroup = pList->GetChildAt(g);
            for (int i = 0; i < pGroup->GetChildCount(); ++i)
                if (auto* pItem = dynamic_cast<CDTCItem*>(pGroup->GetChildAt(i))) visit(pItem);
        }
    }
}

// The values are appended bound but unset; the caller owns and deletes them.
void CDTCBase::CreateParameterValueObject(CPtrArray& values, const std::vector<CParameterItem*>& parameters) {
    for (CParameterItem* pItem : parameters) {
        auto* pValue = new CParameterItemValue;
        pValue->SetParameterItem(pItem);
        values.Add(pValue);
    }
}

void CDTCBase::WriteValueColumns(const CPtrArray& values, CCSVWriter& writer) {
    for (void* pEntry : values) {
        auto* pValue = static_cast<CParameterItemValue*>(pEntry);
        if (pValue->GetParamVisible()) {
            CParamOfflineUtility::WriteParamValue(pValue, writer);
        } else if (const CParameterItem* pParameter = pValue->GetParameterItem()) {
            // A hidden value still writes one empty cell per unit, so later columns stay under
            // their titles.
            for (int i = 0; i < pParameter->GetUnits().GetSize(); ++i) writer.AddColumn(CString());
        }
    }
}

CString CDTCBase::LogRowTime() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    CString time;
    // %2d pads with spaces, not zeros, so 9:05:03.042 gives " 9: 5: 3  42".
    time.Format(u"%2d:%2d:%2d %3d", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    return time;
}
