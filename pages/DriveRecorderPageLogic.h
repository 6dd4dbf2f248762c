// CDriveRecorderPageLogic: the on-board snapshot page. It reads the drive-recorder records
// the ECU keeps (a DTC, the values of the drive-recorder list and the record's time stamp),
// hands each to the host and logs them ("ONBOARD SNAPSHOT" log); it shows such a log again
// offline.
//
// The drive-recorder handler comes from the protocol family of the target protocol; a
// protocol without one (only the length-framed family keeps a drive recorder) fails
// cleanly with error code CSessionState::ERROR_NO_PROTOCOL, as does a model without a
// drive-recorder list.
//
// Progress codes (see CPageProgress), in this order:
//   PROGRESS_COUNT        before reading: the handler's number of records (count)
//   PROGRESS_RECORD       once per record: an SDriveRecorderItemValues* the host owns
//   PROGRESS_RECORD_DONE  after each record read from the ECU: 1 (count)
//   PROGRESS_END          always last: 0
//
// A read that fails leaves a non-zero error code. One thread at a time (the host's).
#pragma once

#include "pages/FreezePageLogic.h"
#include "platform/Export.h"
#include "protocols/DriveRecorderDataHandler.h"

class KVTLL_EXPORT CDriveRecorderPageLogic : public CFreezePageLogic {
public:
    static constexpr int PROGRESS_RECORD = 1;
    static constexpr int PROGRESS_COUNT = 2;
    static constexpr int PROGRESS_RECORD_DONE = 3;
    static constexpr int PROGRESS_END = 4;

    // A record with the time stamp the ECU reported (online) or the log holds (offline).
    struct KVTLL_EXPORT SDriveRecorderItemValues : SHistoryItemValues {
        int m_nTimeStamp = -1;
    };

    CDriveRecorderPageLogic();
    ~CDriveRecorderPageLogic() override = default;

    // Reads the drive recorder from the ECU, reports each record and logs them (no log
    // without records). A null callback reports nothing.
    void ReadDriveRecorder(CPageProgress::Callback pfn, void* pContext);
    // Shows an on-board snapshot log. Needs a callback; ends with PROGRESS_END, also for a
    // file that cannot be read.
    void ReadDriveRecorderLog(CPageProgress::Callback pfn, void* pContext, CString strFileName);

    SHistoryItemValues* CreateFreezeDataItemValues() override { return new SDriveRecorderItemValues; }
    // Sets the item's time stamp from the line's last column.
    void PopulateAdditionalInfo(CString& strLine, SHistoryItemValues* pItem) override;

protected:
    // A new drive-recorder handler of the target protocol (owned by the caller); null when
    // the protocol has none.
    CDriveRecorderDataHandler* CreateDataHandler();
    void WriteLog(SDriveRecorderItemValues* pItem, CCSVWriter& writer) { WriteRecordLog(pItem, writer); }
    // A new log path in the model's on-board snapshot log folder; empty without paths.
    void GetLogFileName(CString& strFileName) const { strFileName = NewLogFileName(); }

    CHistoryList* GetFreezeList(const CModelParameter* pModel) const override;
    const CString& GetLogFolder() const override;
    const char16_t* GetLogKind() const override { return u"ONBOARD SNAPSHOT"; }
    bool HasTimeStampColumn() const override { return true; }
    void WriteAdditionalColumns(SHistoryItemValues* pItem, CCSVWriter& writer) override;

private:
    void ReadWith(CDriveRecorderDataHandler& handler, const CPageProgress& progress);
    // The time stamp of a log line: the number in its last field.
    int GetFreezeDataTimeStamp(CString strLine);
    // Deletes every record of the array and empties it.
    void DeleteDriveRecorderItem(CDriveRecorderDataHandler::CDriveRecorderItemValueArray& records);
};
