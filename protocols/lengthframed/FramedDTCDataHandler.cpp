/*
 * Reads a length-framed ECU's current DTCs, history records and freeze data, matching the answers
 * of framed::Ask and framed::ReadRecord against the session model's DTC and history lists. ReadDTC
 * walks each persistent DTC list page by page and looks up each page's code pairs in that list's
 * first group. ReadRecords picks one of two history layouts by the model's format version and
 * deletes the records it added if the read fails. ReadHistory and ReadFreezeData both go through
 * ReadRecords; ReadFreezeData turns the records into a map from code to values. Several failure
 * paths set the session error code to -1 through FailRead.
 */
#include "protocols/lengthframed/FramedDTCDataHandler.h"

#include <map>
#include <memory>

#include "model/DTCList.h"
#include "model/ModelParameter.h"
#include "protocols/lengthframed/FramedDTCList.h"
#include "protocols/lengthframed/FramedHistoryList.h"
#include "protocols/lengthframed/FramedParameterItem.h"
#include "protocols/lengthframed/FramedRecordReader.h"
#include "session/SessionState.h"

namespace {

// Header, page echo, more-pages flag, three code pairs and the checksum.
constexpr int kDTCPageLength = 12;
// The pairs therefore sit at DATA_OFFSET + 1 through DATA_OFFSET + 6, after the more-pages flag.
constexpr int kCodePairs = 3;
// Header, parameter echo, two code bytes and the checksum.
constexpr int kHistoryDTCLength = 7;
// Compared case-insensitively with the model's format version to choose the history layout.
const CString kRecordLayoutVersion(u"2.1");

// Sets the session error code and returns -1, so a caller can return it directly.
int FailRead() {
    CSessionState::Get().SetErrorCode(-1);
    return -1;
}

const CFramedHistoryList* FramedHistoryList() {
    // Null when the model's history list is not the length-framed kind.
    return dynamic_cast<const CFramedHistoryList*>(CModelParameter::GetSessionModel()->GetHistoryList());
}

bool IsRecordLayout() {
    const CModelParameter* pModel = CModelParameter::GetSessionModel();
    // Without a session model this is false, and the single-DTC layout is used.
    return pModel && pModel->GetFormatVersion().EqualsNoCase(kRecordLayoutVersion);
}

// Only entries from nFrom on are deleted and removed; those the caller already had are left alone.
void DeleteRecords(CPtrArray& records, int nFrom) {
    for (int i = nFrom; i < records.GetSize(); ++i) delete static_cast<CDTCDataHandler::SHistoryRecord*>(records[i]);
    records.SetSize(nFrom);
}

// The length-framed persistent DTC list at an index of the manager's lists, or null.
const CFramedDTCList* PersistentListAt(const CPtrArray& lists, int nIndex) {
    // Entries of another list type, or lists that are not persistent, give null, so callers skip
    // them.
    const auto* pList = dynamic_cast<const CFramedDTCList*>(static_cast<const CDTCList*>(lists.GetAt(nIndex)));
    return pList && pList->IsPersistent() ? pList : nullptr;
}

// The DTC item of a code in the first group of the persistent lists, or null.
CFramedDTCItem* FindDTC(BYTE byFirst, BYTE bySecond) {
    // Lists are searched in order, and the first list whose first group defines the code wins.
    const CPtrArray* pLists = CModelParameter::GetSessionModel()->GetDTCList();
    for (int i = 0; pLists && i < pLists->GetSize(); ++i) {
        const CFramedDTCList* pList = PersistentListAt(*pLists, i);
        const CFramedDTCGroup* pGroup = pList ? pList->GetFirstGroup() : nullptr;
        if (CFramedDTCItem* pItem = pGroup ? pGroup->FindItem(byFirst, bySecond) : nullptr) return pItem;
    }
    return nullptr;
}

}  // namespace

int CFramedDTCDataHandler::ReadDTC(CPtrArray& items) {
    CSessionState::Get().SetErrorCode(0);
    const CPtrArray* pLists = CModelParameter::GetSessionModel()->GetDTCList();
    // Items already in the array are kept. A failure cuts the array back to this size, and the
    // result counts only the added items.
    const int nFirst = items.GetSize();
    for (int i = 0; pLists && i < pLists->GetSize(); ++i) {
        const CFramedDTCList* pList = PersistentListAt(*pLists, i);
        if (!pList) continue;
        const CFramedDTCGroup* pGroup = pList->GetFirstGroup();
        bool bMore = true;
        // Pages start at 1 and continue while the flag byte is non-zero; going past MAX_DTC_PAGES
        // fails the whole read.
        for (int page = 1; bMore; ++page) {
            if (page > MAX_DTC_PAGES) {
                items.SetSize(nFirst);
                return FailRead();
            }
            BYTE answer[framed::ANSWER_BUFFER_SIZE] = {};
            // The list's command with the page number as parameter, expecting a twelve-byte answer
            // that echoes both.
            if (framed::Ask(pList->GetCommandCode(), static_cast<BYTE>(page), answer, kDTCPageLength,
                            framed::Echo::CommandAndParameter, kDTCPageLength) < 0) {
                items.SetSize(nFirst);
                return -1;
            }
            bMore = answer[framed::DATA_OFFSET] != 0;
            for (int pair = 0; pair < kCodePairs && pGroup; ++pair) {
                // Pair 0 is at DATA_OFFSET + 1 and pair 2 at DATA_OFFSET + 5. Codes the group does
                // not define are skipped without error.
                const int at = framed::DATA_OFFSET + 1 + 2 * pair;
                if (CFramedDTCItem* pItem = pGroup->FindItem(answer[at], answer[at + 1])) items.Add(pItem);
            }
            Progress(4, reinterpret_cast<void*>(1));
        }
    }
    return items.GetSize() - nFirst;
}

int CFramedDTCDataHandler::GetHistoryCount() {
    const CFramedHistoryList* pList = FramedHistoryList();
    if (!pList) return -1;
    // The single-DTC layout holds exactly one history DTC.
    if (!IsRecordLayout()) return 1;
    CPtrArray groups;
    pList->GetGroups(groups);
    return groups.GetSize();
}

int CFramedDTCDataHandler::ReadRecords(CPtrArray& records, bool bProgress) {
    CSessionState::Get().SetErrorCode(0);
    const CFramedHistoryList* pList = FramedHistoryList();
    if (!pList) return FailRead();
    const int nFirst = records.GetSize();
    const int result = IsRecordLayout() ? ReadRecordLayout(*pList, records, bProgress) : ReadSingleDTCLayout(*pList, records);
    // Deletes only the records added by this read; entries from before survive.
    if (result < 0) DeleteRecords(records, nFirst);
    return result;
}

int CFramedDTCDataHandler::ReadRecordLayout(const CFramedHistoryList& list, CPtrArray& records, bool bProgress) {
    CPtrArray groups;
    list.GetGroups(groups);
    int nRecords = 0;
    for (int i = 0; i < groups.GetSize(); ++i) {
        // Owned here until it is added, so a failed or empty read frees it.
        auto pRecord = std::make_unique<SHistoryRecord>();
        const bool bRead = framed::ReadRecord(list, *static_cast<const CFramedHistoryGroup*>(groups[i]),
                                              pRecord->strCode, pRecord->arrValues);
        if (!bRead) return -1;
        // An empty code ends the history: later groups are not read, and the count so far is
        // returned.
        if (pRecord->strCode.IsEmpty()) break;
        records.Add(pRecord.release());
        ++nRecords;
        if (bProgress) Progress(4, reinterpret_cast<void*>(1));
    }
    return nRecords;
}

int CFramedDTCDataHandler::ReadSingleDTCLayout(const CFramedHistoryList& list, CPtrArray& records) {
    const CFramedHistoryDTC* pHistoryDTC = list.GetHistoryDTC();
    if (!pHistoryDTC) return FailRead();
    BYTE answer[framed::ANSWER_BUFFER_SIZE] = {};
    if (framed::Ask(pHistoryDTC->m_byCommandCode, 0, answer, framed::ANSWER_BUFFER_SIZE,
                    framed::Echo::CommandAndParameter, kHistoryDTCLength) < 0)
        return -1;
    const BYTE byFirst = answer[framed::DATA_OFFSET];
    const BYTE bySecond = answer[framed::DATA_OFFSET + 1];
    if (byFirst == 0 && bySecond == 0) return 0;   // no history

    auto pRecord = std::make_unique<SHistoryRecord>();
    const CFramedDTCItem* pItem = FindDTC(byFirst, bySecond);
    // A code missing from the persistent lists still gets a record, under framed::FormatCode's
    // text.
    pRecord->strCode = pItem ? pItem->m_strErrorCode : framed::FormatCode(byFirst, bySecond);

    // One request per distinct PPID of the history parameters, in first-seen order.
    const CParameterList* pParameters = list.GetParameterList();
    // Keyed by PPID, so parameters that share one PPID are served from a single answer.
    std::map<BYTE, std::vector<BYTE>> answers;
    for (int i = 0; pParameters && i < pParameters->GetChildCount(); ++i) {
        const CFramedValue* pValue = FramedValueOf(dynamic_cast<const CParameterItem*>(pParameters->GetChildAt(i)));
        if (!pValue || answers.count(pValue->m_byPpid)) continue;
        BYTE block[framed::ANSWER_BUFFER_SIZE] = {};
        const int length = framed::Ask(list.GetCommandCode(), pValue->m_byPpid, block, framed::ANSWER_BUFFER_SIZE,
                                       framed::Echo::CommandAndParameter, framed::DATA_OFFSET + 1);
        if (length < 0) return -1;
        answers.emplace(pValue->m_byPpid, std::vector<BYTE>(block, block + length));
    }
    for (int i = 0; pParameters && i < pParameters->GetChildCount(); ++i) {
        const CFramedValue* pValue = FramedValueOf(dynamic_cast<const CParameterItem*>(pParameters->GetChildAt(i)));
        if (!pValue) continue;
        // The first loop asked for every PPID reached here, so operator[] finds an existing block
        // and never inserts an empty one.
        const std::vector<BYTE>& block = answers[pValue->m_byPpid];
        DWORD dwValue = 0;
        // One value that fails to decode fails the whole read.
        if (!pValue->DecodeValue(block.data(), static_cast<int>(block.size()), dwValue)) return FailRead();
        pRecord->arrValues.Add(dwValue);
    }
    // With no decodable parameters there is no record; the unique_ptr frees it.
    if (pRecord->arrValues.GetSize() == 0) return 0;
    records.Add(pRecord.release());
    return 1;
}

int CFramedDTCDataHandler::ReadHistory(CPtrArray& records) { return ReadRecords(records, false); }

int CFramedDTCDataHandler::ReadFreezeData(CMapStringToPtr& map) {
    CPtrArray records;
    const int result = ReadRecords(records, true);
    for (int i = 0; i < records.GetSize(); ++i) {
        // Each record is taken into a unique_ptr, so it is freed once its values are copied.
        std::unique_ptr<SHistoryRecord> pRecord(static_cast<SHistoryRecord*>(records[i]));
        void* pOld = nullptr;
        // A code that appears twice keeps the later record's values, and the earlier array is
        // deleted.
        if (map.Lookup(pRecord->strCode, pOld)) delete static_cast<CUIntArray*>(pOld);
        auto* pValues = new CUIntArray;
        pValues->Copy(pRecord->arrValues);
        map.SetAt(pRecord->strCode, pValues);
    }
    // On success this is the map's total count, including entries it held before the call.
    return result < 0 ? -1 : map.GetCount();
}

int CFramedDTCDataHandler::FillDTCNameMap(CMapStringToString& map) {
    return framed::FillDTCNameMap(CModelParameter::GetSessionModel()->GetDTCList(), map);
}

int CFramedDTCDataHandler::ClearHistory() {
    CSessionState::Get().SetErrorCode(0);
    const CFramedHistoryList* pList = FramedHistoryList();
    CFramedClearCommandList* pCommands = pList ? pList->GetClearCommandList() : nullptr;
    // Only the first clear command of the history list is used.
    CFramedCommandItem* pClear = pCommands ? pCommands->GetCommand(0) : nullptr;
    if (!pClear) return FailRead();
    // Waits up to m_dwBusyLimitMs, which is either the default or the value given to SetBusyLimit.
    return framed::RunBusyCommand(*pClear, m_dwBusyLimitMs);
}
