// DTCs and histories of a serial-line ECU.
//
// CSerialDTCDataHandler: current DTCs list by list (the list's DTC count, then the block of
// each group, or each group's own DTC byte once the ECU refused a block of the list); the
// history through the history pointer and a ring of record blocks, the newest first;
// freeze data from every history record. CSerialSnowblowerDTCDataHandler serves models of
// format version "1.1": its pointer answer lists the DTC code of every history slot, and
// one block holds the values of the newest record.
//
// A failed exchange leaves error code -1 (no answer) or 7 (refusal) and ends the read at
// once. A model whose numbers point outside the answers or the nodes it has (record sizes,
// blocks, slots, fields) fails the read with -1 and error code -1.
#pragma once

#include <memory>
#include <vector>

#include "platform/Collections.h"
#include "protocols/DTCDataHandler.h"

class CDTCItem;
class CSerialHistoryList;

class CSerialDTCDataHandler : public CDTCDataHandler {
public:
    // New SHistoryRecord* appended, the newest first: their number; 0 when the ring is
    // empty (pointer 0) or an exchange failed (error code -1 or 7); -1 when the pointer or
    // the model does not allow a read.
    int ReadHistory(CPtrArray& records) override;
    // DTC code -> new CUIntArray* of the first record that names it: the number of
    // history records read, 0 when none could be.
    int ReadFreezeData(CMapStringToPtr& map) override;
    // The pages take DTC names from the model on this protocol.
    int FillDTCNameMap(CMapStringToString& map) override { return 0; }
    // Sends the history list's named commands "Function Test Mode Starting", "Error
    // HistoryData Clear" and "Function Test Mode Ending": 1 when the ECU confirmed all
    // three. After a confirmed start the end is always sent. A command the ECU does not
    // confirm leaves error code 8, a refusal 7, no answer -1; a missing command -1.
    int ClearHistory() override;
    bool CanClearHistory() const override { return true; }
    // The set DTC items (model nodes, not owned) appended: their number; 0 with error code
    // -1 or 7 when an exchange failed.
    int ReadDTC(CPtrArray& items) override;

protected:
    // The records of ReadHistory (same results), under the communication lock.
    virtual int ReadRecords(CSerialHistoryList& list, std::vector<std::unique_ptr<SHistoryRecord>>& records);
    // The history pointer; -1 when it could not be read (error code -1 or 7).
    virtual int ReadHistoryPointer(CSerialHistoryList& list);
    // Records of freeze data: all of them here.
    virtual bool FreezeDataFromEveryRecord() const { return true; }

    // Values of the history list's parameters from a record of 40-byte blocks whose answer
    // lengths arrLengths gives: false when a field lies outside them.
    static bool ParseValues(CSerialHistoryList& list, const BYTE* pRecord, const std::vector<int>& arrLengths,
                            CUIntArray& values);
};

// ReadHistory gives one record per history slot, from the newest (the pointer's slot)
// down with wrap; only the newest carries values. None when the pointer is 0 (nothing
// stored); -1 when it lies outside the slots.
class CSerialSnowblowerDTCDataHandler : public CSerialDTCDataHandler {
protected:
    int ReadRecords(CSerialHistoryList& list, std::vector<std::unique_ptr<SHistoryRecord>>& records) override;
    // Reads the pointer answer and keeps the slot codes it lists.
    int ReadHistoryPointer(CSerialHistoryList& list) override;
    bool FreezeDataFromEveryRecord() const override { return false; }

private:
    CStringArray m_arrSlotCodes;   // from the last pointer read
};
