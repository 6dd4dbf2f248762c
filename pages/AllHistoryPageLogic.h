// CAllHistoryPageLogic: the all-history page. It reads every history record the ECU keeps
// (a DTC with the values frozen when it occurred), hands each to the host and logs them
// ("ALL DTC HISTORY" log); it shows such a log again offline, and clears the history in
// the ECU once it is safely backed up.
//
// The DTC handler comes from the protocol family of the target protocol; a protocol
// without one fails cleanly with error code CSessionState::ERROR_NO_PROTOCOL.
//
// Progress codes (see CPageProgress), in this order:
//   PROGRESS_COUNT          before reading: the records the history list keeps, -1 when
//                           the model has no history list (count)
//   PROGRESS_RECORD         once per record: an SHistoryItemValues* the host owns
//   PROGRESS_RECORD_DONE    after each record read from the ECU: 1 (count)
//   PROGRESS_LOG_MISMATCH   offline, at most once: the log's parameters do not fit the
//                           model (pointer to an integer 0)
//   PROGRESS_END            always last: 0
// The handler reports its own steps through the same callback (4 or 6 with 1 per record
// or page read).
//
// A read that fails leaves a non-zero error code (-1 unless the handler set another), so it
// never looks like an empty history. One thread at a time (the host's).
#pragma once

#include "pages/FreezePageLogic.h"
#include "platform/Export.h"

class CDTCDataHandler;

class KVTLL_EXPORT CAllHistoryPageLogic : public CFreezePageLogic {
public:
    static constexpr int PROGRESS_RECORD = 3;
    static constexpr int PROGRESS_COUNT = 5;
    static constexpr int PROGRESS_RECORD_DONE = 6;
    static constexpr int PROGRESS_END = 7;
    static constexpr int PROGRESS_LOG_MISMATCH = 8;

    // Name of the model's command that clears the history on serial-line ECUs.
    static const char16_t* const ERROR_HISTORYDATA_CLEAR_COMMAND_ITEM;   // "Error HistoryData Clear"

    CAllHistoryPageLogic() = default;
    ~CAllHistoryPageLogic() override = default;

    // A new DTC handler of the target protocol (owned by the caller); null when the
    // protocol has none.
    CDTCDataHandler* CreateDataHandler() const;

    // Reads the history from the ECU, reports each record and logs them (no log without
    // records). A null callback reports nothing.
    void ReadAllHistory(CPageProgress::Callback pfn, void* pContext);
    // Clears the history in the ECU: 1 only when the ECU confirmed the clear. Before it,
    // the whole history is read and logged (GetLastLogFile names the backup); nothing is
    // cleared when that read fails or the log of its records cannot be written. 0 on
    // failure, with the error code: ERROR_NO_PROTOCOL when the protocol or the model
    // offers no clear, -1 (or the handler's code) when the ECU did not confirm.
    int ClearHistory();
    // Whether the last ClearHistory sent its clear request (a failed backup sends none).
    bool GetClearSent() const { return m_bClearSent; }
    // 1 when the target protocol and the model offer a history clear (nothing is sent).
    int CanClearHistory() const;
    // The number of records the ECU keeps now (read without callback, log or busy flag);
    // -1 when the read failed (error code set).
    int GetHistoryRecordCount();

    // DTC code -> DTC name: from the model on the serial line, else from the handler.
    void ReadAllDTCToMap(CDTCDataHandler* pHandler, CMapStringToString& map);
    // Shows an all-history log. Needs a callback; ends with PROGRESS_END, also for a file
    // that cannot be read.
    void ReadAllHistoryLog(CPageProgress::Callback pfn, void* pContext, CString strFileName);
    void WriteLog(SHistoryItemValues* pItem, CCSVWriter& writer) { WriteRecordLog(pItem, writer); }
    // A new log path in the model's all-history log folder; empty without paths.
    void GetLogFileName(CString& strFileName) const;

    SHistoryItemValues* CreateFreezeDataItemValues() override { return new SHistoryItemValues; }

protected:
    CHistoryList* GetFreezeList(const CModelParameter* pModel) const override;
    const CString& GetLogFolder() const override;
    const char16_t* GetLogKind() const override { return u"ALL DTC HISTORY"; }

private:
    bool CanClearWith(const CDTCDataHandler* pHandler) const;
    // Reads with the handler: the number of raw records (0 or more), or -1 with the error
    // code set. Reports and logs the records (bBackup: records of DTCs the model does not
    // know are logged too, so a clear loses none).
    int ReadWith(CDTCDataHandler& handler, const CPageProgress& progress, bool bBackup);
    bool m_bClearSent = false;
};
