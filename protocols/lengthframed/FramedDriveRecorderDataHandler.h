// CFramedDriveRecorderDataHandler: the on-board snapshot of a length-framed ECU. Each
// group of the model's drive-recorder list is one record, read like a history record
// (framed::ReadRecord) with the drive-recorder list's command code.
#pragma once

#include "protocols/DriveRecorderDataHandler.h"

class CFramedDriveRecorderDataHandler : public CDriveRecorderDataHandler {
public:
    // The records in group order, each with its group's time stamp, up to the first
    // whose code is empty: their number; -1 (error code -1, nothing appended) when a
    // record could not be read.
    int ReadDriveRecorder(CDriveRecorderItemValueArray& records) override;
    // The number of groups of the drive-recorder list (0 without one).
    int GetRecordCount() override;
    int FillDTCNameMap(CMapStringToString& map) override;
};
