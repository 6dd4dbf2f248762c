// CFreezePageLogic: what the all-history page and the on-board snapshot page share. Both
// show records the ECU froze when a DTC occurred (the DTC and one value per parameter of
// their history section), log them and read such logs back offline.
//
// A log has the common header block, a title row ("TimeStamp", "DTCCode", "DTC Name", one
// title per unit of each parameter, and on the snapshot page "FreezeDataTimeStamp"), a key
// row (three blanks, the parameter keys, a blank for the snapshot's time stamp), then one
// row per record: local time, DTC code, DTC name, the values, the snapshot's time stamp.
//
// One thread at a time (the host's).
#pragma once

#include <vector>

#include "pages/DTCBase.h"
#include "pages/PageProgress.h"
#include "platform/Collections.h"
#include "platform/Export.h"
#include "platform/String.h"
#include "protocols/DTCDataHandler.h"

class CCSVWriter;
class CHistoryList;
class CParameterItem;

class KVTLL_EXPORT CFreezePageLogic : public CDTCBase {
public:
    // One record for the host, who owns it once a callback handed it over.
    struct KVTLL_EXPORT SHistoryItemValues {
        SHistoryItemValues() = default;
        virtual ~SHistoryItemValues();
        SHistoryItemValues(const SHistoryItemValues&) = delete;
        SHistoryItemValues& operator=(const SHistoryItemValues&) = delete;

        CString m_strErrorCode;   // the model's DTC code
        CString m_strName;        // the model's DTC name
        // CParameterItemValue* per parameter of the section, in its order (offline:
        // COfflineParameterItemValue); owned.
        CPtrArray m_arrValues;
        // 0: values filled; -1: the ECU sent another number of values than the section
        // has parameters, and the values stay unset (hidden).
        int m_nStatus = 0;
    };

    // Status of a record whose values do not fit its section.
    static constexpr int STATUS_VALUE_COUNT_MISMATCH = -1;

    CFreezePageLogic() = default;
    ~CFreezePageLogic() override = default;

    // A new, empty record of the page's own type.
    virtual SHistoryItemValues* CreateFreezeDataItemValues() = 0;
    // What the page reads from a log line beyond the base's columns.
    virtual void PopulateAdditionalInfo(CString& strLine, SHistoryItemValues* pItem) {}

    // Whether reading from the ECU writes its log (on by default).
    void SetLogEnabled(int bEnabled) { m_bLogEnabled = bEnabled; }
    // The log the last read from the ECU wrote; empty when it wrote none.
    const CString& GetLastLogFile() const { return m_strLastLogFile; }
    // 1 when the last read from the ECU could not create its log (GetLastLogFile names the
    // path it tried).
    int GetLogFailed() const { return m_bLogFailed; }

protected:
    using SRawRecord = CDTCDataHandler::SHistoryRecord;

    // The model's section this page shows (history list or drive recorder); null without.
    virtual CHistoryList* GetFreezeList(const CModelParameter* pModel) const = 0;
    // Log folder and kind of the file name.
    virtual const CString& GetLogFolder() const = 0;
    virtual const char16_t* GetLogKind() const = 0;
    // Whether the log ends with the record's time stamp ("FreezeDataTimeStamp").
    virtual bool HasTimeStampColumn() const { return false; }
    // Columns a row adds after the values.
    virtual void WriteAdditionalColumns(SHistoryItemValues* pItem, CCSVWriter& writer) {}

    // The parameters of the page's section in the model in force.
    std::vector<CParameterItem*> SectionParameters() const;
    // Fills the record from a raw one: code, name, one value per parameter, each set from
    // its raw value when the counts agree; otherwise status -1 and values hidden. Returns
    // the record's status.
    static int FillRecord(SHistoryItemValues& record, const SRawRecord& raw, const CString& strName,
                          const std::vector<CParameterItem*>& parameters);

    int IsLogEnabled() const { return m_bLogEnabled; }
    // A new log path in the page's folder; empty without paths.
    CString NewLogFileName() const;
    // Starts a log in the page's folder: header block and both title rows. False (and
    // GetLogFailed) when it cannot be created.
    bool CreateLog(CCSVWriter& writer, const std::vector<CParameterItem*>& parameters);
    // One row of the log.
    void WriteRecordLog(SHistoryItemValues* pItem, CCSVWriter& writer);
    void ResetLogState();
    // Whether a read with that result failed: then the error code is non-zero (-1 unless the
    // handler set another). Some handlers answer a failed exchange with 0 records and an
    // error code.
    static bool ReadFailed(int nRead);

    // Shows a log of this page: nRecordCode per record, nEndCode always last. With
    // nMismatchCode non-zero, the names row decides the time-stamp flag and a log that
    // does not fit the model's history list is reported once with that code.
    void ReadLog(const CPageProgress& progress, const CString& strFileName, int nRecordCode, int nEndCode,
                 int nMismatchCode);
    // Every DTC item of the offline model under its code.
    void FillDTCItemMap();
    // A record from a log line; null when the model does not know its DTC.
    SHistoryItemValues* PopulateTheStructure(CString& strLine);

    CMapStringToPtr m_mapDTCItems;   // DTC code -> CDTCItem* (model nodes, not owned)

private:
    int m_bLogEnabled = 1;
    CString m_strLastLogFile;
    int m_bLogFailed = 0;
};
