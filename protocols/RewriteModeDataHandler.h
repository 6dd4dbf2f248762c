// CRewriteModeDataHandler: reads and writes the tables of the rewrite-mode and
// maintenance-schedule pages. The base reaches the settings store only: its ECU reads give
// -1 (the entry keeps its value) and it writes no ECU entry, so it serves the protocols
// whose ECUs offer no rewriting; a protocol family that can write derives from it.
//
// Progress (the page's SUpdateCB): reading reports (1, 1) after each entry and (2, 1) at
// the end; writing reports (3, index) before an entry, (4, result) and (1, 1) after it,
// (5, 0) when the technician cancelled, and (6, combined result) at the end.
//
// Result of one entry, and the combined result (bitwise or, from 1):
//   1 written and confirmed (read back), 2 not confirmed (refused, read back different,
//   or not written at all), 4 no confirmation in time (or no answer), 8 cancelled
//   (combined only), 16 the settings store cannot be written.
// Only a combined 1 means that everything was written and read back.
//
// A write is checked whole before anything is sent: every value must be writable
// (CRewriteParameterItemValue::CheckWritable, and the handler's CheckItem for ECU
// entries). A table that fails the check writes nothing and ends with (6, 2), error code
// -1, or CSessionState::ERROR_NO_PROTOCOL when the handler cannot write ECU entries at all.
// A communication failure (error code -1 after an entry) ends the write at once.
#pragma once

#include <atomic>
#include <vector>

#include "platform/String.h"
#include "protocols/HandlerProgress.h"
#include "values/RewriteParameterItemValue.h"


class CRewriteModeDataHandler : public CHandlerProgress {
public:
    enum {
        RESULT_CONFIRMED = 1,
        RESULT_NOT_CONFIRMED = 2,
        RESULT_NO_CONFIRMATION = 4,
        RESULT_CANCELLED = 8,
        RESULT_REGISTRY_FAILED = 16,
    };
    enum {
        PROGRESS_ITEM_DONE = 1,
        PROGRESS_READ_END = 2,
        PROGRESS_WRITE_ITEM = 3,
        PROGRESS_ITEM_RESULT = 4,
        PROGRESS_CANCELLED = 5,
        PROGRESS_WRITE_END = 6,
    };

    virtual ~CRewriteModeDataHandler() = default;
    virtual void BeginRead(CRewriteTable* pTable);
    virtual void EndRead();
    // The entry's device value from the ECU, or -1 (error code -1 when the ECU failed).
    virtual int ReadItem(CRewriteParameterItemValue& value);
    // Writes one ECU entry and reads it back: a result code.
    virtual int WriteItem(CRewriteParameterItemValue& value);
    // True when the ECU entry can be written by this handler; otherwise strReason says why.
    virtual bool CheckItem(const CRewriteParameterItemValue& value, CString& strReason) const;

    // Reads every value of the table: 1, or 0 when the ECU stopped answering.
    int ReadTable(CRewriteTable* pTable);
    // Writes every value of the table: the combined result, or 2 when nothing was written
    // because a value failed the check (see GetRejection).
    int WriteTable(CRewriteTable* pTable);
    // Why the last WriteTable wrote nothing: the entry's name and the reason; empty when it
    // went ahead.
    const CString& GetRejection() const { return m_strRejection; }

    // What the last WriteTable did with each entry it reached, in table order (entries after
    // a cancel or a failed link have none).
    const std::vector<SRewriteOutcome>& GetOutcomes() const { return m_outcomes; }

    // The page's cancel flag, read after each entry of a write; null: never cancelled.
    void SetCancelFlag(const std::atomic<int>* pFlag) { m_pCancelFlag = pFlag; }

    // The settings store side of an entry.
    static int WriteRegistryEntry(CRewriteParameterItemValue& value);
    static void ReadRegistryEntry(CRewriteParameterItemValue& value);

protected:
    // For WriteItem: the entry's device value it read back from the ECU (values outside
    // 0..INT_MAX are no reading).
    void SetReadBack(long long nValue);
    // For WriteItem: whether a value it left half written was put back (SRewriteOutcome).
    void SetRestore(int nRestore) { m_nRestore = nRestore; }

private:
    bool CheckTable(CRewriteTable& table);

    const std::atomic<int>* m_pCancelFlag = nullptr;
    CString m_strRejection;
    std::vector<SRewriteOutcome> m_outcomes;
    int m_nReadBack = -1;
    int m_nRestore = SRewriteOutcome::RESTORE_NONE;
};
