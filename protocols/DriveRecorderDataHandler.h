// CDriveRecorderDataHandler: what the on-board snapshot page asks of a protocol's
// drive-recorder handler. The page creates one per operation, sets its progress callback,
// and deletes it afterwards.
#pragma once

#include "platform/Collections.h"
#include "protocols/DTCDataHandler.h"

class CDriveRecorderDataHandler : public CHandlerProgress {
public:
    // One snapshot record: the DTC code, the raw values in the order of the list's
    // parameters, and the record's time stamp (the group's "TimeStamp").
    struct SDriveRecorderRecord : CDTCDataHandler::SHistoryRecord {
        int nTimeStamp = 0;
    };
    // New SDriveRecorderRecord* that the array does not own: the page deletes them.
    using CDriveRecorderItemValueArray = CPtrArray;

    CDriveRecorderDataHandler() = default;
    virtual ~CDriveRecorderDataHandler() = default;
    CDriveRecorderDataHandler(const CDriveRecorderDataHandler&) = delete;
    CDriveRecorderDataHandler& operator=(const CDriveRecorderDataHandler&) = delete;

    // Appends the records: their number, or -1.
    virtual int ReadDriveRecorder(CDriveRecorderItemValueArray& records) { return 0; }
    // The number of records the drive recorder keeps (asked before reading).
    virtual int GetRecordCount() { return 0; }
    // DTC code -> name: the count.
    virtual int FillDTCNameMap(CMapStringToString& map) { return 0; }
};
