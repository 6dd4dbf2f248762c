// CDTCDataHandler: what the DTC, freeze-data and all-history pages ask of a protocol's
// DTC handler. The page creates one per operation, sets its progress callback, and
// deletes it afterwards.
#pragma once

#include "platform/Collections.h"
#include "platform/String.h"
#include "protocols/HandlerProgress.h"

class CDTCDataHandler : public CHandlerProgress {
public:
    // One history record of ReadHistory, owned by the caller: the DTC code and the raw
    // values in the order of the history parameter list.
    struct SHistoryRecord {
        // Drive-recorder records extend it; whoever deletes one may hold the base.
        virtual ~SHistoryRecord() = default;
        CString strCode;
        CUIntArray arrValues;
    };

    CDTCDataHandler() = default;
    virtual ~CDTCDataHandler() = default;
    CDTCDataHandler(const CDTCDataHandler&) = delete;
    CDTCDataHandler& operator=(const CDTCDataHandler&) = delete;

    // New SHistoryRecord* appended to records: their number, or -1.
    virtual int ReadHistory(CPtrArray& records) { return 0; }
    // DTC code -> new CUIntArray* of raw values (owned by the caller): the count, or -1.
    virtual int ReadFreezeData(CMapStringToPtr& map) { return 0; }
    // DTC code -> name of every DTC item of the first DTC list: the count.
    virtual int FillDTCNameMap(CMapStringToString& map) { return 0; }
    // Clears the history in the ECU: 1 when the ECU confirmed it.
    virtual int ClearHistory() { return 0; }
    // Whether the protocol offers a history clear at all.
    virtual bool CanClearHistory() const { return false; }
    // The current DTC items (model nodes, not owned) appended to items: their number, or -1.
    virtual int ReadDTC(CPtrArray& items) { return 0; }
    // The number of records the history list keeps; -1 without a history list.
    virtual int GetHistoryCount();
};
