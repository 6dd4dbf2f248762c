// CDataListPageLogic: the data-list page, which reads the model's data tables again and
// again and hands their values to the host, and logs each refresh ("DATA LIST" log).
// CInitialSettingsPageLogic and CSimpleDiagnosisPageLogic reuse it with their own lists.
//
// The page keeps the protocol's data-list handler from its first use until
// ClearDataListCache. Creating, using and deleting that handler and writing the log all
// happen under the page's lock, so a ClearDataListCache or EndLog from another thread
// waits for a read in progress instead of pulling the handler or the writer from under it.
// A refresh of the page reads its tables one after the other. A host that calls
// BeginRefresh before each refresh lets the tables of one refresh share what the ECU
// sent (a block several tables show is asked for once); without it every ReadTables is a
// refresh of its own. Either way nothing the handler kept from an earlier refresh is
// shown: the tables of a refresh share only what was asked for in that refresh.
//
// A protocol whose family has no handler for the page reads nothing: 0 with error code
// CSessionState::ERROR_NO_PROTOCOL.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "files/CSVWriter.h"
#include "model/ModelParameter.h"
#include "platform/Collections.h"
#include "platform/Export.h"
#include "platform/String.h"
#include "platform/Sync.h"
#include "utillib/ClassRef.h"
#include "values/OfflineParameterItemValue.h"
#include "values/ParameterItemValue.h"

class CCSVReader;
class CDataListDataHandler;
class CKVTDataGroup;
class CKVTDataItem;
class CKVTDataList;

class KVTLL_EXPORT CDataListPageLogic {
public:
    // A value that also knows the data-list row it belongs to; it holds one reference on
    // that row, as on its parameter item.
    class CDLParameterItemValue : public CParameterItemValue {
    public:
        CDLParameterItemValue();
        CDLParameterItemValue(const CDLParameterItemValue& other);
        CDLParameterItemValue& operator=(const CDLParameterItemValue& other);
        ~CDLParameterItemValue() override;

        void SetDataItem(CKVTDataItem* pItem);
        CKVTDataItem* GetDataItem() const { return m_pDataItem.Get(); }

    private:
        CClassRef<CKVTDataItem> m_pDataItem;
    };
    using COfflineValue = COfflineParameterItemValue<CDLParameterItemValue>;

    // One table for the host: the model's data group (a reference is held) and one value
    // per row of the group, in order, owned by the table.
    struct KVTLL_EXPORT STable {
        STable() = default;
        virtual ~STable();
        STable(const STable&) = delete;
        STable& operator=(const STable&) = delete;

        void SetTable(CKVTDataGroup* pGroup);
        CKVTDataGroup* GetTable() const { return m_table.Get(); }

        CPtrArray m_arrValues;   // CDLParameterItemValue* (offline: COfflineValue*)

    private:
        CClassRef<CKVTDataGroup> m_table;
    };

    // The log kinds (and tab names) of the three pages.
    static const char16_t* const DATALIST_TAB_NAME;          // "DATA LIST"
    static const char16_t* const SIMPLEDIAGNOSIS_TAB_NAME;   // "SIMPLE DIAGNOSIS"
    static const char16_t* const INITIALSETTING_TAB_NAME;    // "INITIAL SETTING"

    CDataListPageLogic();
    virtual ~CDataListPageLogic();
    CDataListPageLogic(const CDataListPageLogic&) = delete;
    CDataListPageLogic& operator=(const CDataListPageLogic&) = delete;

    // Deletes the kept handler (after a read in progress has ended); the next use creates
    // a new one.
    void ClearDataListCache();

    // Appends one table per data group of the page's list in the model, in order, and
    // returns their number; the caller owns them. With bCreateValues each table gets a
    // value per row (offline values with bOffline) and every row is marked for reading.
    int GetTableList(CPtrArray& tables, int bOffline, int bCreateValues);
    // Reads the table's values from the ECU (nArg is handed to the handler: non-zero reads
    // only the rows marked for reading) and logs them when a log is open: the handler's
    // result, 0 on failure (error code set). Every row asked for is unread until the ECU
    // answers it in this read, so a row not read shows no value (CParameterItemValue::
    // IsRead); when a row stays unread the error code names why (-1 no answer, 7 refused,
    // CSessionState::ERROR_VALUES_UNREAD when the answers did not hold it), also with a
    // non-zero result. The log gets every read: its time-stamp row before the exchanges,
    // its value rows after them, an unread one with an empty value cell and NOT_READ_NOTE
    // in a fifth cell. So neither a spreadsheet nor the offline reader takes an earlier
    // refresh's values for this one's, also when the process ends in the middle of a read.
    int ReadTables(STable* pTable, int nArg);
    // Starts a refresh of the page: the tables read until the next BeginRefresh share the
    // answers the handler keeps; a table read twice starts a refresh of its own.
    void BeginRefresh();
    // The rows of the table that were asked for (with nArg, those marked for reading) and
    // hold no value.
    static int CountUnread(const STable& table, int nArg);
    static constexpr const char16_t* NOT_READ_NOTE = u"not read";
    // Asks the ECU to reset the ECM: 1 when it did; 0 or -1 otherwise (error code set;
    // ERROR_NO_PROTOCOL where the protocol has no reset).
    int ECMReset();
    // Whether ECMReset has a request to send for this ECU (so a host can say so before it
    // asks the technician to confirm a reset).
    bool HasECMReset();

    // Opens a new log of a kind (one of the three tab names) and writes its header block.
    // An open log is closed first and kept. Another kind opens nothing. Whether a log is
    // open tells GetLogWriter.
    void StartLog(CString strKind);
    // Closes the log; no row is written to it afterwards.
    void EndLog();
    // A new log path for a kind: its log folder and the log file-name pattern; empty for
    // another kind or when the paths are not set up.
    CString GetLogFileName(CString strKind) const;
    // The open log's writer, for rows of the host's own; null when no log is open. Valid
    // until EndLog or the next StartLog.
    CCSVWriter* GetLogWriter();
    // The path of the log StartLog opened last (empty when it opened none).
    CString GetLogFilePath() const;
    // One row per unit of the value's parameter: name, value, unit (with ":<key>" when the
    // unit has a key), parameter key; an unread value has an empty value and NOT_READ_NOTE
    // after the key.
    void WriteParamValue(CParameterItemValue* pValue, CCSVWriter& writer);

    // Reads a data-list log: 1, or 0 when it cannot be opened. Each refresh the page logged
    // (or each row of numbers the host wrote) appends a sample: the numbers of its values in
    // order, NaN for a value the refresh did not read (an empty cell). A table's values are
    // those of its last read: the rows that read did not log are unread. tables gets the offline tables of the page's list, with the values of the last
    // refresh that logged each parameter. The caller owns the tables and the samples
    // (CArray<double,double>*).
    int ReadDataListLog(CPtrArray& tables, CPtrArray& samples, const wchar_t* pszFileName);
    int ReadDataListLog(CPtrArray& tables, CPtrArray& samples, const CString& strFileName);
    // Appends every field of fields (from the second on) to pSample as a decimal number.
    void SetParameterValue(CCSVReader* pReader, CString& fields, CArray<double, double>* pSample);

    // The model offline tables use (a reference is held); null: the session's model.
    void SetModelParameter(CModelParameter* pModel) { m_pModelParameter.Reset(pModel); }

protected:
    // A new handler of the page's kind for the target protocol, with its screen name
    // told to the device manager; null when the protocol has none.
    virtual CDataListDataHandler* CreateDataHandler() const;
    // The kept handler, created when there is none. Call with the page's lock held and
    // use the handler only while holding it.
    virtual CDataListDataHandler* GetDataListHandler();

    // CDataListDataHandler::EKind of the page.
    virtual int GetKind() const;
    CDataListDataHandler* CreateHandlerOfKind(const char16_t* pszScreen) const;
    CModelParameter* GetModel() const;
    CKVTDataList* GetPageDataList(CModelParameter* pModel) const;

    // The logged values by parameter key, from the value rows of a log
    // (name, value, unit[:<unit key>], key).
    struct SLoggedUnit {
        CString unitText;
        CString unitKey;
        CString valueText;
    };
    struct SLoggedParameter {
        CString name;
        std::vector<SLoggedUnit> units;   // in the log's order
    };
    // Takes one value row into the map; false for a time-stamp row or an empty one.
    bool ParseLine(CString& line);
    // Offline tables of the page's list filled from the map.
    void FillTable(CPtrArray& tables);
    // Fills an offline value from the map's record for key: 1, or 0 when the log has none.
    int SetParameterValue(CString& key, COfflineValue* pValue);
    void CleanupValueMap() {
        m_mapValues.clear();
        m_tableKeys.clear();
        m_strTableRead.Empty();
    }
    // A time-stamp row of a table's read: the keys that table logged before lose their
    // values until its rows follow.
    void StartTableRead(const CString& table);

    mutable CCriticalSection m_cacheLock;

private:
    // The time-stamp row that opens a table's read in the log.
    void WriteRefreshStart(const STable& table) KVTLL_REQUIRES(m_cacheLock);
    // Whether ReadTables asks for the value (a CDLParameterItemValue*) with nArg.
    static bool IsAskedFor(void* pEntry, int nArg);

    std::unique_ptr<CDataListDataHandler> m_pDataHandler KVTLL_GUARDED_BY(m_cacheLock);
    // The tables (their model groups) read since the host began the refresh; none is
    // open until BeginRefresh.
    std::optional<std::set<const void*>> m_tablesOfRefresh KVTLL_GUARDED_BY(m_cacheLock);
    std::unique_ptr<CCSVWriter> m_pLogWriter KVTLL_GUARDED_BY(m_cacheLock);
    CClassRef<CModelParameter> m_pModelParameter;
    CString m_strLogFileName KVTLL_GUARDED_BY(m_cacheLock);
    std::map<CString, SLoggedParameter> m_mapValues;
    std::map<CString, std::set<CString>> m_tableKeys;   // table name -> keys its reads logged
    CString m_strTableRead;                              // the table whose rows are being read
};
