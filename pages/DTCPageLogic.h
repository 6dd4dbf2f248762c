// CDTCPageLogic: the DTC page. It reads the DTCs the ECU currently reports, pairs each
// with the freeze values the ECU stored for it, hands one record per DTC to the host and
// logs them ("DTC" log); it shows such a log again offline, and counts the current DTCs.
//
// The DTC handler comes from the protocol family of the target protocol; a protocol
// without one fails cleanly with error code CSessionState::ERROR_NO_PROTOCOL.
//
// Progress codes (see CPageProgress), in this order:
//   PROGRESS_GROUP_COUNT    before reading: the number of DTC groups of the model (count)
//   PROGRESS_HISTORY_COUNT  before reading: the history records the ECU keeps, -1 without
//                           a history list (count)
//   PROGRESS_DTC            once per DTC: an SDTCItemUpdate* the host owns from then on
//   PROGRESS_LOG_MISMATCH   offline, at most once: the log's parameters do not fit the
//                           model (pointer to an integer 0)
//   PROGRESS_END            always last: 0
// The DTC handler reports its own steps through the same callback (4 per DTC group or
// page, 6 with 1 per history record read).
//
// A read that fails leaves a non-zero error code and a DTC count of -1, so it never looks
// like an ECU without DTCs. When the DTCs were read but their freeze values were not, the
// DTCs are reported and logged all the same, each with a value per history parameter that
// is unread (a DTC the ECU keeps no record for has no values at all); GetFreezeError()
// and the error code name the failure, and the log's Description column says
// FREEZE_NOT_READ_NOTE with the code, its value cells empty. A log that cannot be created leaves GetLogFailed() set; the
// DTCs are reported all the same. One thread at a time (the host's).
#pragma once

#include "model/DTCItem.h"
#include "pages/DTCBase.h"
#include "platform/Collections.h"
#include "platform/Export.h"
#include "platform/String.h"
#include "utillib/ClassRef.h"

class CCSVWriter;
class CDTCDataHandler;

class KVTLL_EXPORT CDTCPageLogic : public CDTCBase {
public:
    static constexpr int PROGRESS_DTC = 1;
    static constexpr int PROGRESS_END = 2;
    static constexpr int PROGRESS_GROUP_COUNT = 3;
    static constexpr int PROGRESS_LOG_MISMATCH = 5;
    static constexpr int PROGRESS_HISTORY_COUNT = 6;

    // One DTC for the host: the model's DTC item (a reference is held) and its freeze
    // values, one per parameter of the history list in its order (empty when the ECU keeps
    // no record for the DTC), owned by the record.
    struct SDTCItemUpdate {
        SDTCItemUpdate() = default;
        virtual ~SDTCItemUpdate();
        SDTCItemUpdate(const SDTCItemUpdate&) = delete;
        SDTCItemUpdate& operator=(const SDTCItemUpdate&) = delete;

        void SetDTCItem(CDTCItem* pItem) { m_dtcItem.Reset(pItem); }
        CDTCItem* GetDTCItem() const { return m_dtcItem.Get(); }

        CPtrArray m_arrValues;   // CParameterItemValue* (offline: COfflineParameterItemValue)

    private:
        CClassRef<CDTCItem> m_dtcItem;
    };

    CDTCPageLogic();
    ~CDTCPageLogic() override = default;

    // Reads the current DTCs and their freeze values from the ECU, reports each and logs
    // them (no log when there are none). A null callback reports nothing.
    virtual void ReadDTCItems(CPageProgress::Callback pfn, void* pContext);
    // Shows a DTC log with the offline model's names and units. Needs a callback; every
    // call that has one ends with PROGRESS_END, also for a file that cannot be read.
    virtual void ReadDTCLogItems(CPageProgress::Callback pfn, void* pContext, CString strFileName);
    // The number of DTCs the ECU reports now, without callback, log or busy flag; -1 when
    // the read failed (error code set).
    int GetCurrentDTCCount();

    // The error code of the freeze-value read of the last ReadDTCItems; 0 when it
    // succeeded (or the model keeps no history).
    int GetFreezeError() const { return m_nFreezeError; }
    static constexpr const char16_t* FREEZE_NOT_READ_NOTE = u"Freeze values not read";

    // Whether ReadDTCItems writes its log (on by default).
    void SetLogEnabled(int bEnabled) { m_bLogEnabled = bEnabled; }
    // The log the last ReadDTCItems wrote, empty when it wrote none.
    const CString& GetLastLogFile() const { return m_strLastLogFile; }
    // 1 when the last ReadDTCItems could not create its log (GetLastLogFile names the path
    // it tried).
    int GetLogFailed() const { return m_bLogFailed; }

    // One DTC row of the log.
    void WriteDTCItemLog(SDTCItemUpdate* pRecord, CCSVWriter& writer);
    // A new log path in the model's DTC log folder.
    void GetLogFileName(CString& strFileName) const;
    // Sets the time-stamp and "Lid" column flags from a log's column-title row.
    void ChkErrorCode(CString strFileName);
    // Every DTC item of the offline model under its "Lid" (the log has that column) or its
    // "ErrorCode".
    void FillDTCArray(CMapStringToPtr& map);
    // A record for a log line, or null when the model does not know its DTC.
    SDTCItemUpdate* PopulateTheStructre(CString& strLine, CStringArray& unused, CMapStringToPtr& dtcMap);

private:
    CDTCDataHandler* CreateDataHandler() const;
    void ReadWith(CDTCDataHandler& handler, const CPageProgress& progress);
    // Creates the log and writes its header block and title rows; false when it could
    // not be created.
    bool CreateLog(CCSVWriter& writer, const std::vector<CParameterItem*>& parameters);

    int m_bLogEnabled = 1;
    CString m_strLastLogFile;
    int m_bLogFailed = 0;
    int m_nFreezeError = 0;
};
