// CDTCBase: what the DTC page and the history pages share to read their logs back: the
// parameter columns of a log (keys, titles, unit keys and one line's texts, per parameter
// key), which fixed columns the log has, and the model its parameters are matched with.
//
// A log line is a row of quoted fields, each followed by a comma. It opens with fixed
// columns: "TimeStamp" when the log has one, the DTC code, the DTC name, on the DTC page
// "Lid" when the log has it and "Description"; the parameter columns follow, one per unit
// of each parameter, under a key row that repeats the parameter's key per column.
//
// The maps hold data only while a log is read; the flags keep the values of the last log
// read. One thread at a time.
#pragma once

#include <functional>
#include <vector>

#include "model/ModelParameter.h"
#include "pages/PageProgress.h"
#include "platform/Export.h"
#include "platform/Collections.h"
#include "platform/String.h"
#include "utillib/ClassRef.h"

class CCSVWriter;
class CDTCItem;
class CHistoryList;
class CParameterItem;

class KVTLL_EXPORT CDTCBase {
public:
    CDTCBase() = default;
    virtual ~CDTCBase();
    CDTCBase(const CDTCBase&) = delete;
    CDTCBase& operator=(const CDTCBase&) = delete;

    // The model whose names and units logs are read with (a reference is held); without
    // one, the session's model.
    void SetModelParameter(CModelParameter* pModel) { m_modelParameter.Reset(pModel); }
    CModelParameter* GetOfflineModel() const;

    // The parameter keys of a key row, one per parameter column, in column order.
    void FillKeyValues(const CString& strKeyRow);
    // Name map: key -> the titles of its columns (from the column-title row).
    void FillNameToMap(const CString& strTitleRow);
    // Value map: key -> the texts of its columns in one data line (the previous line's
    // texts go).
    void FillValuesToMap(const CString& strLine);
    // Unit map: key -> the unit keys of its columns, from the name map's titles.
    void FillUnitsToMap();
    void ClearKeyValueMap() { ClearMap(m_mapKeyValues); }
    void ClearKeyNameMap() { ClearMap(m_mapKeyNames); }
    void ClearKeyUnitMap() { ClearMap(m_mapKeyUnits); }

    // Non-zero when the line has parameter columns after its fixed ones.
    int IsHistoryPresent(const CString& strLine) const;
    // The line's DTC identifier: its "Lid" field when the log has that column, else its
    // DTC code.
    void GetErrorCodeFromBuff(const CString& strLine, CString& strCode) const;

    // Sends nCode once, with a pointer to an integer 0, when the log's parameter columns
    // do not fit the model's history list: a key the list does not know, a parameter the
    // log lacks, or other unit keys than the parameter's. Always 1.
    int LogErrorParameters(int nCode, CPageProgress::Callback pfn, void* pContext);
    // 1 when the parameter's unit keys and the log's are the same (ignoring case, in
    // order); otherwise 0, with "<name>(<log unit>)" appended to out for each position
    // that differs (nothing when the counts differ).
    static int GetErrorParameters(const CString& strName, const CStringArray* pParameterUnits,
                                  const CStringArray* pLogUnits, CStringArray& out);
    // The unit key of each title: the key between ":<" and ">" of its unit part, else the
    // whole unit part.
    static void GetUnitKeyFromNames(const CStringArray* pTitles, CStringArray& unitKeys);
    static int GetUnitKeyFromName(const CString& strTitle, CString& strUnitKey);
    // The text inside the title's last pair of parentheses (nested ones counted); 0 when it
    // has none.
    static int GetUnitFromName(const CString& strTitle, CString& strUnit);
    // A new value bound to each parameter item of parameters, appended to values.
    static void CreateParameterValueObject(CPtrArray& values, const std::vector<CParameterItem*>& parameters);

protected:
    // The fields of a log line, quotes undone.
    static std::vector<CString> SplitFields(const CString& strLine);
    // Number of fixed columns before the first parameter column.
    int GetFixedColumnCount() const { return 2 + m_bTimeStamp + m_bExtraColumn + m_bLidColumn; }
    // The parameters of the model's history list, in its order; empty without one.
    static std::vector<CParameterItem*> HistoryParameters(const CModelParameter* pModel);
    // The parameters of a history section (history list or drive recorder), in its order.
    static std::vector<CParameterItem*> ListParameters(const CHistoryList* pList);
    // Every DTC item of the model's DTC lists, list by list and group by group.
    static void ForEachDTCItem(CModelParameter* pModel, const std::function<void(CDTCItem*)>& visit);
    // The values of a record into a log row; a hidden value (a record that did not fit its
    // list) leaves one empty cell per unit.
    static void WriteValueColumns(const CPtrArray& values, CCSVWriter& writer);
    // The local time as the first column of a log row shows it.
    static CString LogRowTime();
    static void ClearMap(CMapStringToPtr& map);
    // map := key -> the row's fields of that key's columns (by position after the fixed ones).
    void FillMapByKeys(CMapStringToPtr& map, const CString& strRow) const;

    CStringArray m_arrKeys;
    CMapStringToPtr m_mapKeyValues;   // key -> CStringArray* (owned)
    CMapStringToPtr m_mapKeyUnits;    // key -> CStringArray* (owned)
    int m_bTimeStamp = 0;
    CMapStringToPtr m_mapKeyNames;    // key -> CStringArray* (owned)
    int m_bWarned = 0;
    CClassRef<CModelParameter> m_modelParameter;
    int m_bExtraColumn = 0;   // the DTC page's "Description" column
    int m_bLidColumn = 0;     // the log has a "Lid" column; DTCs are matched by it
};
