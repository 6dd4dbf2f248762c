// CCANDTCDataHandler: DTCs of a CAN ECU.
//
// Current DTCs come from the broadcast status frames the connection's CAN data handler
// keeps: every set bit that a DTC item of the frame's group names is a current DTC. Only
// status frames that arrive during the read count; it waits until every group has
// reported, at most CCANDataHandler::BroadcastWaitBound(), and fails (-1, error code -1:
// the link is lost) when no status frame came at all. The history comes through request
// batches: the error-number list names the DTC of each history entry (two a page), and
// each entry's record is read page by page. A request the ECU refuses fails the read with
// error code 7, one it leaves unanswered with -1; a history or freeze-data read hands
// over nothing unless every record was read.
//
// A model that points outside a frame or outside the nodes it has (bit fields, page or
// item counts) makes the read fail with -1 and error code -1.
#pragma once

#include <vector>

#include "platform/Collections.h"
#include "protocols/DTCDataHandler.h"

class CCANDataHandler;
class CCANDTCItem;
class CModelParameter;

class CCANDTCDataHandler : public CDTCDataHandler {
public:
    // The connection's CAN data handler when none is given.
    explicit CCANDTCDataHandler(CCANDataHandler* pDataHandler = nullptr);

    int ReadHistory(CPtrArray& records) override;
    int ReadFreezeData(CMapStringToPtr& map) override;
    int FillDTCNameMap(CMapStringToString& map) override;
    int ReadDTC(CPtrArray& items) override;

    // Entry number (1, 2, ...) -> CCANDTCItem* (null when no item matches): the count, or
    // -1 (with the error code) when a page is refused or not answered or the model does
    // not fit.
    int ReadErrorNumber(CMapWordToPtr& map);
    // The raw values of history record k in the order of the history parameter list: the
    // count, or -1 with the error code.
    int ReadParameter(int nRecord, CUIntArray& values);
    // The items the last ReadDTC found.
    const std::vector<CCANDTCItem*>& GetCurrentDTCs() const { return m_currentDTCs; }

private:
    // Brings a lost link back; false (error code -1) when that fails.
    bool EnsureConnected();

    CCANDataHandler* m_pDataHandler;
    std::vector<CCANDTCItem*> m_currentDTCs;   // model nodes, not owned
};
