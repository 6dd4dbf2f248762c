// CFramedDTCDataHandler: DTCs, histories and freeze data of a length-framed ECU.
//
// Current DTCs are read page by page per "Persistent" DTC list (70 05 CC page; data: a
// more-pages flag and three code pairs). "Volatile" lists are not read here: their DTCs
// are bits of PPID answers, which no handler of this protocol asks for.
//
// The history has two layouts, chosen by the model's format version: "2.1" keeps one
// record per history group (read by framed::ReadRecord); any other version keeps a
// single history DTC (HistoryDTC command) whose values are the history parameter list's
// items, one request per distinct PPID.
//
// Every answer is checked before it is read; a read that stops on an error returns -1
// with the manager's error code -1, never a partial count. The page creates the handler
// per operation, on its thread, and deletes it afterwards.
#pragma once

#include "platform/Types.h"
#include "protocols/DTCDataHandler.h"
#include "protocols/lengthframed/FramedExchange.h"

class CFramedHistoryList;

class CFramedDTCDataHandler : public CDTCDataHandler {
public:
    // More DTC pages than a page number can count mean an ECU that does not stop.
    static constexpr int MAX_DTC_PAGES = 255;

    int ReadHistory(CPtrArray& records) override;
    int ReadFreezeData(CMapStringToPtr& map) override;
    // Every DTC item of every group of every DTC list: code -> name.
    int FillDTCNameMap(CMapStringToString& map) override;
    // Sends the history list's first clear command until the ECU is done: 1, or -1.
    int ClearHistory() override;
    bool CanClearHistory() const override { return true; }
    int ReadDTC(CPtrArray& items) override;
    // The history groups in the record layout, 1 in the single-DTC layout; -1 without
    // a history list.
    int GetHistoryCount() override;

    // How long ClearHistory waits for a busy ECU.
    void SetBusyLimit(DWORD dwLimitMs) { m_dwBusyLimitMs = dwLimitMs; }

private:
    // The records of the history: their number (0 or more), or -1. bProgress reports
    // (4, 1) after each record read.
    int ReadRecords(CPtrArray& records, bool bProgress);
    int ReadRecordLayout(const CFramedHistoryList& list, CPtrArray& records, bool bProgress);
    int ReadSingleDTCLayout(const CFramedHistoryList& list, CPtrArray& records);

    DWORD m_dwBusyLimitMs = framed::DEFAULT_BUSY_LIMIT_MS;
};
