/*
 * Reads a CAN ECU's current DTCs from broadcast status frames, and its history and freeze data
 * through request batches. ReadDTC decodes set payload bits into DTC items and remembers them;
 * ReadFreezeData later reads records only for entries whose DTC is among those remembered items.
 * ReadHistory and ReadFreezeData take the communication lock, call ReadErrorNumber to map history
 * entry numbers to DTC items, and then call ReadParameter once per entry. Each batch's messages
 * live in an SBatchMessages declared outside the queue's scope, so the queue is destroyed first
 * and the answers are read afterwards. Failures go through Fail, which leaves the session error
 * code and returns -1.
 */
#include "protocols/can/CANDTCDataHandler.h"

#include <cstdint>
#include <map>
#include <memory>

#include "comm/CANMessageQueue.h"
#include "model/ModelParameter.h"
#include "platform/Bool.h"
#include "protocols/can/CANCommunicationLock.h"
#include "protocols/can/CANDTCList.h"
#include "protocols/can/CANDataHandler.h"
#include "protocols/can/CANFrame.h"
#include "protocols/can/CANHistoryList.h"
#include "protocols/can/CANLog.h"
#include "protocols/can/CANParameterItem.h"
#include "protocols/can/CANRefusableMessage.h"
#include "session/SessionState.h"

namespace {

// Entries of an error-number page and the fields of an entry.
constexpr int kEntriesPerPage = 2;
constexpr int kFieldsPerEntry = 5;

// The default -1 is the lost-link code; refusals pass can::ERROR_REFUSED instead.
int Fail(int nErrorCode = -1) {
    CSessionState::Get().SetErrorCode(nErrorCode);
    return -1;
}

// The CAN DTC lists of the session's model.
std::vector<CCANDTCList*> DTCLists() {
    std::vector<CCANDTCList*> lists;
    // The dynamic_cast skips lists that are not CAN ones, so a model without CAN DTC lists gives
    // an empty vector.
    if (const CPtrArray* pLists = CModelParameter::GetSessionModel()->GetDTCList())
        for (int i = 0; i < pLists->GetSize(); ++i)
            if (auto* pList = dynamic_cast<CCANDTCList*>(static_cast<CKVTXmlNode*>(pLists->GetAt(i))))
                lists.push_back(pList);
    return lists;
}

// The first list holding a group with wRecId decides: if that group lacks the bit, null comes back
// even when a later list has a match.
CCANDTCItem* FindDTCItem(WORD wRecId, BYTE byBit, BYTE byByte) {
    for (CCANDTCList* pList : DTCLists())
        if (CCANDTCGroup* pGroup = pList->FindGroup(wRecId)) return pGroup->FindItem(byBit, byByte);
    return nullptr;
}

// Null when the model's history list is not a CAN one.
CCANHistoryList* HistoryList() { return dynamic_cast<CCANHistoryList*>(CModelParameter::GetSessionModel()->GetHistoryList()); }

// The messages of one batch, freed with it (after the batch, which detaches first).
struct SBatchMessages {
    std::vector<std::unique_ptr<CCANRefusableMessage>> messages;
    // Each message is owned by this vector, and the raw pointer returned goes to the queue.
    CCANRefusableMessage* Add(const CByteArray& request, CCANMessage::Matcher pfnMatcher) {
        messages.push_back(std::make_unique<CCANRefusableMessage>());
        messages.back()->SetRequest(request);
        messages.back()->SetMatcher(pfnMatcher);
        return messages.back().get();
    }
    int Answered() const {
        int n = 0;
        for (const auto& m : messages) n += m->IsReceived() ? 1 : 0;
        return n;
    }
    bool AnyRefused() const {
        for (const auto& m : messages)
            if (m->IsRefused()) return true;
        return false;
    }
    // After the batch: -1 with the error code of an unanswered or refused request, or 1.
    int Result() const {
        // A refusal is checked before unanswered requests, so a batch with both reports
        // can::ERROR_REFUSED.
        if (AnyRefused()) return Fail(can::ERROR_REFUSED);
        return Answered() == static_cast<int>(messages.size()) ? 1 : Fail();
    }
};

}  // namespace

CCANDTCDataHandler::CCANDTCDataHandler(CCANDataHandler* pDataHandler)
    : m_pDataHandler(pDataHandler ? pDataHandler : dynamic_cast<CCANDataHandler*>(CDataHandler::GetConnectionHandler())) {}

bool CCANDTCDataHandler::EnsureConnected() {
    if (!m_pDataHandler) return false;
    return m_pDataHandler->IsConnected() || m_pDataHandler->ReestablishConnection();
}

int CCANDTCDataHandler::ReadDTC(CPtrArray& items) {
    if (!EnsureConnected()) return Fail();
    // Only status frames that come in during this read count: the store still holds those
    // of an ECU that was unplugged a moment ago. A group whose frame does not come is one
    // the ECU broadcasts no status for.
    const CCANDataHandler::StoreMark since = m_pDataHandler->GetStoreMark();
    if (!m_pDataHandler->WaitForDTCStatus(since, CCANDataHandler::BroadcastWaitBound())) return Fail();
    // Cleared only after the wait succeeds, so a failed read keeps the previous list for
    // ReadFreezeData; items is only appended to, never cleared.
    m_currentDTCs.clear();
    int nCount = 0;
    CByteArray frame;
    for (CCANDTCList* pList : DTCLists()) {
        for (int g = 0; g < pList->GetChildCount(); ++g) {
            const auto* pGroup = dynamic_cast<const CCANDTCGroup*>(pList->GetChildAt(g));
            if (!pGroup) continue;
            if (m_pDataHandler->GetDTCFrame(pGroup->GetRecId(), frame, since)) {
                for (int i = 0; i < can::PAYLOAD_SIZE; ++i) {
                    const BYTE b = frame[can::PAYLOAD_OFFSET + i];
                    // Bit j of payload byte i names the item with MSB_BIT j and MSB_BYTE i; for
                    // example, byte 2 = 0x05 yields the items at bits 0 and 2 of byte 2. The b !=
                    // 0 test skips zero bytes at once.
                    for (int j = 0; j < 8 && b != 0; ++j) {
                        if (!(b & (1u << j))) continue;
                        CCANDTCItem* pItem = pGroup->FindItem(static_cast<BYTE>(j), static_cast<BYTE>(i));
                        if (!pItem) continue;
                        items.Add(pItem);
                        m_currentDTCs.push_back(pItem);
                        ++nCount;
                    }
                }
            }
            // Reports the running total of DTCs found so far after each group, not that group's
            // own count.
            Progress(4, reinterpret_cast<void*>(static_cast<intptr_t>(nCount)));
        }
    }
    return nCount;
}

int CCANDTCDataHandler::ReadErrorNumber(CMapWordToPtr& map) {
    const CCANHistoryList* pHistory = HistoryList();
    const CCANErrorNumberList* pList = pHistory ? pHistory->GetErrorNumberList() : nullptr;
    if (!pList) return Fail();
    const int nPages = pList->GetPageCount();
    const int nPerPage = pList->GetItemCount();
    // No pages, or pages without fields: an empty history, nothing to ask.
    if (nPages <= 0 || nPerPage <= 0) return 0;
    // Every field the pages name must exist before anything is asked for.
    for (int p = 0; p < nPages; ++p)
        for (int k = 0; k < kEntriesPerPage * kFieldsPerEntry; ++k)
            if (!pList->GetItem(p * nPerPage + k)) return Fail();

    SBatchMessages batchMessages;
    {
        CCANMessageQueue batch(u"ReadErrorNumber - DTC/All History");
        for (int p = 0; p < nPages; ++p) {
            CByteArray request;
            // One request per page, built from the page's first field node and added in page
            // order, so message p carries page p's answer.
            if (!pList->GetItem(p * nPerPage)->FormatCANRequest(request, pList->GetRecId(), can::COMMAND_ERROR_NUMBER_PAGE,
                                                               can::SELECTOR_ERROR_NUMBER_PAGE))
                return Fail();
            batch.AddMessage(batchMessages.Add(request, &can::MatchPageAnswer));
        }
        batch.SendAll();
        can::LogText("Requests sent\n");
        // Reset runs only when the wait failed and fewer answers than pages arrived; Result then
        // reports the missing ones.
        const BOOL bAll = batch.WaitReceivedAll();
        if (!bAll) can::LogText("Failed to receive all the responses\n");
        if (batchMessages.Answered() != nPages) {
            can::LogText("Number of requests send not equal to responses received\n");
            if (!bAll) batch.Reset();
        }
    }
    // Result runs after the queue's scope has closed, so the messages are no longer attached to
    // it.
    if (batchMessages.Result() < 0) return -1;

    for (int p = 0; p < nPages; ++p) {
        CByteArray answer;
        batchMessages.messages[static_cast<size_t>(p)]->GetResponse(answer);
        for (int e = 0; e < kEntriesPerPage; ++e) {
            int fields[kFieldsPerEntry] = {};
            for (int k = 0; k < kFieldsPerEntry; ++k)
                if (!pList->GetItem(p * nPerPage + kFieldsPerEntry * e + k)->DecodeValue(answer, fields[k])) return Fail();
            // The low nibbles of fields 4, 3 and 2 form the rec id, so 1, 2 and 3 give 0x123;
            // fields 0 and 1 are the DTC's bit and byte within its group.
            const auto wId = static_cast<WORD>((fields[4] & 0xF) << 8 | (fields[3] & 0xF) << 4 | (fields[2] & 0xF));
            CCANDTCItem* pItem = FindDTCItem(wId, static_cast<BYTE>(fields[0]), static_cast<BYTE>(fields[1]));
            // Entry numbers run from 1, two per page, so entry 0 of page 1 is entry 3; a null item
            // is still stored, so every entry number gets a key.
            map.SetAt(static_cast<WORD>(kEntriesPerPage * p + e + 1), pItem);
        }
    }
    // The count includes entries the map already held before the call.
    return map.GetCount();
}

int CCANDTCDataHandler::ReadParameter(int nRecord, CUIntArray& values) {
    const CCANHistoryList* pHistory = HistoryList();
    const CCANHistoryParameterList* pList = pHistory ? pHistory->GetHistoryParameterList() : nullptr;
    // The record number must fit in the single request byte it is written to.
    if (!pList || nRecord < 0 || nRecord > 0xFF) return Fail();

    SBatchMessages batchMessages;
    std::map<int, CCANRefusableMessage*> pages;   // page -> its request
    {
        CCANMessageQueue batch(u"ReadParameter-DTC DataHandler");
        for (int i = 0; i < pList->GetChildCount(); ++i) {
            const auto* pItem = dynamic_cast<const CCANParameterItem*>(pList->GetChildAt(i));
            if (!pItem) continue;
            // One request per page number: items that share a page share its answer.
            if (pages.count(pItem->m_nPageNumber)) continue;
            CByteArray request;
            if (!pItem->FormatCANRequest(request, pList->GetRecId(), can::COMMAND_HISTORY_RECORD,
                                         can::SELECTOR_HISTORY_RECORD))
                return Fail();
            // The record number overwrites byte 4 before the checksum is recomputed, so the
            // checksum covers it.
            request[4] = static_cast<BYTE>(nRecord);
            can::RenewChecksum(request);
            CCANRefusableMessage* pMessage = batchMessages.Add(request, &can::MatchHistoryAnswer);
            pages[pItem->m_nPageNumber] = pMessage;
            batch.AddMessage(pMessage);
        }
        batch.SendAll();
        if (!batch.WaitReceivedAll()) batch.Reset();
    }
    if (batchMessages.Result() < 0) return -1;

    for (int i = 0; i < pList->GetChildCount(); ++i) {
        const auto* pItem = dynamic_cast<const CCANParameterItem*>(pList->GetChildAt(i));
        if (!pItem) continue;
        CByteArray answer;
        // Every item reaching here passed the same checks in the first loop, so its page has a
        // request.
        pages[pItem->m_nPageNumber]->GetResponse(answer);
        int nValue = 0;
        if (!pItem->DecodeValue(answer, nValue)) return Fail();
        // Values are stored raw as UINT, so a negative decoded field becomes a large unsigned
        // number.
        values.Add(static_cast<UINT>(nValue));
    }
    return values.GetSize();
}

int CCANDTCDataHandler::ReadHistory(CPtrArray& records) {
    // Waits at most kCANBatchLockTimeoutMs for another batch; the lock is released when the
    // function returns.
    CCANCommunicationLock lock(kCANBatchLockTimeoutMs);
    if (!lock.Locked()) return Fail();
    if (!EnsureConnected()) {
        can::LogText("Connection Retry Failed, Setting TimedOut flag\n");
        return Fail();
    }
    // ReadErrorNumber and ReadParameter leave the error code of their failure.
    CMapWordToPtr entries;
    if (ReadErrorNumber(entries) == -1) {
        can::LogText("Reading Error number failed, Setting TimedOut flag\n");
        return -1;
    }
    const int nEntries = entries.GetCount();
    // A history with a record that could not be read is not handed over in part.
    std::vector<std::unique_ptr<SHistoryRecord>> read;
    // An entry number with no matching DTC item gives no record but still counts toward progress.
    for (int k = 1; k <= nEntries; ++k) {
        void* pEntry = nullptr;
        if (entries.Lookup(static_cast<WORD>(k), pEntry) && pEntry) {
            auto pRecord = std::make_unique<SHistoryRecord>();
            pRecord->strCode = static_cast<CCANDTCItem*>(pEntry)->m_strErrorCode;
            // A failure here drops every record read so far, and the unique_ptrs free them.
            if (ReadParameter(k, pRecord->arrValues) == -1) return -1;
            read.push_back(std::move(pRecord));
        }
        Progress(6, reinterpret_cast<void*>(static_cast<intptr_t>(1)));
    }
    // Ownership passes to records only after every read has succeeded.
    for (auto& pRecord : read) records.Add(pRecord.release());
    return static_cast<int>(read.size());
}

int CCANDTCDataHandler::ReadFreezeData(CMapStringToPtr& map) {
    CCANCommunicationLock lock(kCANBatchLockTimeoutMs);
    if (!lock.Locked()) return Fail();
    CMapWordToPtr entries;
    if (ReadErrorNumber(entries) == -1) return -1;
    const int nEntries = entries.GetCount();
    // A code listed twice keeps its newest record; nothing goes into the map unless every
    // record was read.
    std::map<CString, std::unique_ptr<CUIntArray>> read;
    for (int k = 1; k <= nEntries; ++k) {
        void* pEntry = nullptr;
        if (!entries.Lookup(static_cast<WORD>(k), pEntry) || !pEntry) continue;
        const auto* pItem = static_cast<CCANDTCItem*>(pEntry);
        bool bCurrent = false;
        for (const CCANDTCItem* pCurrent : m_currentDTCs)
            bCurrent = bCurrent || pCurrent == pItem || pCurrent->m_strErrorCode == pItem->m_strErrorCode;
        if (!bCurrent) continue;
        auto pValues = std::make_unique<CUIntArray>();
        if (ReadParameter(k, *pValues) == -1) return -1;
        // A later entry number with the same code replaces the earlier array, and the replaced
        // array is freed.
        read[pItem->m_strErrorCode] = std::move(pValues);
    }
    for (auto& [code, pValues] : read) {
        void* pOld = nullptr;
        // An array the map already held for this code is deleted before it is replaced, so the map
        // owns exactly one array per code.
        if (map.Lookup(code, pOld)) delete static_cast<CUIntArray*>(pOld);
        map.SetAt(code, pValues.release());
    }
    // The count covers keys that were already present before the call.
    return map.GetCount();
}

int CCANDTCDataHandler::FillDTCNameMap(CMapStringToString& map) {
    const std::vector<CCANDTCList*> lists = DTCLists();
    // Only the first CAN DTC list is used; when there is none, the map is returned unchanged.
    if (lists.empty()) return map.GetCount();
    const CCANDTCList* pList = lists.front();
    for (int g = 0; g < pList->GetChildCount(); ++g) {
        const CKVTXmlNode* pGroup = pList->GetChildAt(g);
        for (int i = 0; i < pGroup->GetChildCount(); ++i)
            if (const auto* pItem = dynamic_cast<const CCANDTCItem*>(pGroup->GetChildAt(i)))
                map.SetAt(pItem->m_strErrorCode, pItem->m_strName);
    }
    return map.GetCount();
}
