/*
 * Reads current DTCs, history records and freeze data from a serial-line ECU, and clears its
 * history through named test commands. ReadDTC, ReadHistory and ClearHistory hold the session's
 * communication lock. ReadHistory delegates to the virtual ReadRecords, which calls the virtual
 * ReadHistoryPointer. The snowblower subclass replaces those two and still reuses ReadHistory,
 * ReadFreezeData and ParseValues. Records are built in unique_ptrs and released into the caller's
 * array only after a complete read. ReadFreezeData copies their values and then deletes them
 * itself.
 */
#include "protocols/serialline/SerialDTCDataHandler.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "model/HistoryList.h"
#include "model/KVTCommandList.h"
#include "model/ModelParameter.h"
#include "model/ParameterList.h"
#include "protocols/NamedTestCommand.h"
#include "protocols/serialline/SerialDTCList.h"
#include "protocols/serialline/SerialExchange.h"
#include "protocols/serialline/SerialHistoryList.h"
#include "protocols/serialline/SerialPacket.h"
#include "protocols/serialline/SerialParameterItem.h"
#include "session/SessionState.h"

namespace {

using serialline::EAnswer;

// ParseValues steps through a multi-block record by this many bytes per block, and each block's
// answer is stored at that stride.
constexpr int kBlockSize = serialline::BLOCK_ANSWER_SIZE;
// Data bytes a block carries (32 characters).
constexpr int kBytesPerBlock = 16;
// Bits of a DTC byte.
constexpr int kBitsPerByte = 8;
// Bytes 5-6 of a pointer answer, then one two-character code per slot.
constexpr int kSlotCodeOffset = 7;

// A model that does not fit its answers: error code -1.
int ModelFault(int nResult) {
    CSessionState::Get().SetErrorCode(-1);
    // The result passes through unchanged, so a caller can set the error code and return in one
    // statement.
    return nResult;
}

// Two decimal digits at nFirst: -1 when the answer does not hold them.
int ReadDecimalField(const BYTE* pAnswer, int nLength, int nFirst) {
    CString strField;
    if (!serialline::ReadField(pAnswer, nLength, nFirst, 2, strField)) return -1;
    int nValue = 0;
    // Both characters must be decimal digits. For example, "07" gives 7 and "7A" gives -1.
    for (int i = 0; i < 2; ++i) {
        if (strField[i] < u'0' || strField[i] > u'9') return -1;
        nValue = nValue * 10 + (strField[i] - u'0');
    }
    return nValue;
}

CSerialHistoryList* SerialHistoryList() {
    // Null when the session model's history list is not a serial one.
    return dynamic_cast<CSerialHistoryList*>(CModelParameter::GetSessionModel()->GetHistoryList());
}

CSerialHistoryPointer* PointerNode(const CSerialHistoryList& list) {
    // The first CSerialHistoryPointer child found; null when the list has none.
    for (int i = 0; i < list.GetChildCount(); ++i)
        if (auto* pPointer = dynamic_cast<CSerialHistoryPointer*>(list.GetChildAt(i))) return pPointer;
    return nullptr;
}

void DeleteRecords(CPtrArray& records) {
    // Every element must be an SHistoryRecord* that the array owns. Each one is deleted and the
    // array is emptied.
    for (int i = 0; i < records.GetSize(); ++i) delete static_cast<CDTCDataHandler::SHistoryRecord*>(records[i]);
    records.RemoveAll();
}

}  // namespace

int CSerialDTCDataHandler::ReadDTC(CPtrArray& items) {
    CScopedLock lock(CSessionState::Get().GetCommunicationLock());
    int nFound = 0;
    const CPtrArray* pLists = CModelParameter::GetSessionModel()->GetDTCList();
    for (int l = 0; pLists && l < pLists->GetSize(); ++l) {
        auto* pList = dynamic_cast<CSerialDTCList*>(static_cast<CKVTXmlNode*>(pLists->GetAt(l)));
        if (!pList) continue;

        CByteArray request;
        // The count request is command 'B' with the list's group character and '0' in the other
        // four positions.
        CSerialPacket::FormatPacket(request, 'B', pList->GetGroup(), '0', '0', '0', '0');
        BYTE answer[serialline::VALUE_ANSWER_SIZE] = {};
        int nLength = 0;
        // Any failed exchange ends the whole read with 0, including the lists that are still to
        // come.
        const EAnswer eCount = serialline::Exchange(request, answer, sizeof answer, nLength);
        if (eCount != EAnswer::Received) {
            serialline::ReportFailure(eCount);
            return 0;
        }
        // The error code is reset only when the answer has at least 4 bytes.
        if (nLength >= 4) CSessionState::Get().SetErrorCode(0);
        // A count the answer really holds; without one the groups are read all the same.
        if (serialline::ReadHexField(answer, nLength, serialline::PAYLOAD_OFFSET) == 0) continue;

        // Groups whose requests carry the same bytes 3 and 4 share one block exchange. The map is
        // rebuilt for each list, so no block is ever shared across lists.
        std::map<std::pair<BYTE, BYTE>, std::unique_ptr<serialline::SBlockAnswer>> blocks;   // this list's only
        bool bRefused = false;
        for (int g = 0; g < pList->GetChildCount(); ++g) {
            auto* pGroup = dynamic_cast<CSerialDTCGroup*>(pList->GetChildAt(g));
            if (!pGroup) continue;
            pGroup->FormatCommand(request);
            // A group's 'C' frame puts DataNo1 and '0' at bytes 3 and 4. Groups with the same
            // first DataNo character therefore share a block.
            std::unique_ptr<serialline::SBlockAnswer>& pBlock = blocks[{request[3], request[4]}];
            if (!pBlock) {
                pBlock = std::make_unique<serialline::SBlockAnswer>();
                // Only a complete lack of answer ends the read here. A refusal stays in the block
                // and is checked on the next line.
                if (serialline::ExchangeBlock(request, *pBlock) == EAnswer::None) {
                    serialline::ReportFailure(EAnswer::None);
                    return 0;
                }
                // After a NAK refusal, every later group of this list uses a single-byte 'B'
                // request. The flag is not reset within the list, even for groups whose block is
                // already cached.
                if (pBlock->eAnswer == EAnswer::Refused && pBlock->data[1] == serialline::NAK) bRefused = true;
            }

            int nByte = -1;
            if (bRefused) {
                // The group's own DTC byte instead of the refused block.
                request[1] = 'B';
                request[3] = pGroup->GetDataNo1();
                request[4] = pGroup->GetDataNo2();
                CSerialPacket::SetCheckSum(request);
                serialline::SBlockAnswer single;
                if (serialline::ExchangeBlock(request, single) != EAnswer::Received) {
                    serialline::ReportFailure(single.eAnswer);
                    return 0;
                }
                nByte = serialline::ReadHexField(single.data, single.nLength, serialline::PAYLOAD_OFFSET);
            } else {
                // Group xh's byte is at payload position 2h + 1.
                const int h = serialline::HexDigit(pGroup->GetDataNo2());
                // For example, DataNo2 '3' gives h 3, so the byte is read from the two hex
                // characters at PAYLOAD_OFFSET + 6. A DataNo2 that is not a hex digit leaves nByte
                // at -1.
                if (h >= 0) nByte = serialline::ReadHexField(pBlock->data, pBlock->nLength, serialline::PAYLOAD_OFFSET + 2 * h);
            }
            // An answer too short for the byte, or a byte that is not hexadecimal.
            if (nByte < 0) return ModelFault(0);

            // A set bit k selects every item of the group whose BitPos is k + 1, because BitPos
            // counts from 1. For example, byte 0x05 selects the items with BitPos 1 and 3.
            for (int k = 0; k < kBitsPerByte; ++k) {
                if (!(nByte & (1 << k))) continue;
                for (int i = 0; i < pGroup->GetChildCount(); ++i) {
                    auto* pItem = dynamic_cast<CSerialDTCItem*>(pGroup->GetChildAt(i));
                    if (!pItem || pItem->m_nBitPos != k + 1) continue;
                    items.Add(pItem);
                    ++nFound;
                }
            }
            // Reports progress 4 once per group, carrying the running count of DTCs found.
            Progress(4, reinterpret_cast<void*>(static_cast<intptr_t>(nFound)));
        }
    }
    return nFound;
}

int CSerialDTCDataHandler::ReadHistoryPointer(CSerialHistoryList& list) {
    CSerialHistoryPointer* pPointer = PointerNode(list);
    if (!pPointer) return ModelFault(-1);
    CByteArray request;
    pPointer->FormatCommand(request);
    BYTE answer[serialline::VALUE_ANSWER_SIZE] = {};
    int nLength = 0;
    const EAnswer eAnswer = serialline::Exchange(request, answer, sizeof answer, nLength);
    if (eAnswer != EAnswer::Received) {
        serialline::ReportFailure(eAnswer);
        return -1;
    }
    // The pointer is two decimal digits at the start of the payload, so it ranges from 0 to 99.
    // Non-digits or a short answer count as a model fault.
    const int nPointer = ReadDecimalField(answer, nLength, serialline::PAYLOAD_OFFSET);
    return nPointer < 0 ? ModelFault(-1) : nPointer;
}

bool CSerialDTCDataHandler::ParseValues(CSerialHistoryList& list, const BYTE* pRecord,
                                        const std::vector<int>& arrLengths, CUIntArray& values) {
    const CParameterList* pParameters = list.GetParameterList();
    // With no parameter list there are no values to read, and the record still counts as parsed.
    if (!pParameters) return true;
    size_t nBlock = 0;
    int nPrevious = 0;
    for (int i = 0; i < pParameters->GetChildCount(); ++i) {
        auto* pItem = dynamic_cast<CParameterItem*>(pParameters->GetChildAt(i));
        if (!pItem) continue;
        // A position before the previous one starts the next block.
        if (pItem->m_nStartByte < nPrevious) ++nBlock;
        nPrevious = pItem->m_nStartByte;
        CString strField;
        // Each field is checked against its own block's answer length. A field running past what
        // that block received fails the whole record.
        if (nBlock >= arrLengths.size() ||
            !serialline::ReadPayloadField(pRecord + kBlockSize * nBlock, arrLengths[nBlock], pItem->m_nStartByte,
                                          pItem->m_nLength, strField))
            return false;
        values.Add(static_cast<UINT>(CSerialParameterItem::GetParameterValue(pItem, strField)));
    }
    return true;
}

int CSerialDTCDataHandler::ReadRecords(CSerialHistoryList& list, std::vector<std::unique_ptr<SHistoryRecord>>& records) {
    CSerialHistoryList* pList = &list;
    const CHistoryGroup* pGroup = pList->GetHistoryGroup();
    if (!pGroup) return -1;
    const bool bRing = pGroup->GetHistoryPointerExists() != 0;

    // Reads R records of B blocks each. In a ring, every slot holds B consecutive group children,
    // and reading starts at the pointer's slot and walks backwards with wrap. Without a ring,
    // blocks are read in order from child 0.
    int p = ReadHistoryPointer(*pList);
    // Nothing is read after a pointer that did not come.
    if (p < 0) return 0;
    if (p == 0) {
        // An empty ring (after a clear, for instance): no record to read.
        if (bRing) return 0;
        // Without a ring, pointer 0 is read as 1. It matters only for the range check, because i
        // then starts at 0 anyway.
        p = 1;
    }
    // A pointer past the list's count returns -1 without setting the error code.
    if (p < 1 || p > pList->GetCount()) return -1;

    // Blocks per record and records to read; the record must fill whole blocks.
    const int B = pGroup->GetParameterItemFields() / kBytesPerBlock;
    if (B < 1) return ModelFault(-1);
    // R is the data numbers per record, and a quotient of 0 falls back to the list's count. For
    // example, 48 item fields give B 3, and 30 data numbers then give R 10.
    const int R = pGroup->GetDataNumberCount() / B != 0 ? pGroup->GetDataNumberCount() / B : pList->GetCount();
    const int nBlocks = pGroup->GetChildCount();
    // Every block of every record must exist among the group's children. The product is taken in
    // 64 bits so R*B cannot overflow.
    if (R < 1 || static_cast<long long>(R) * B > nBlocks) return ModelFault(-1);
    // The ring starts at the first block of slot p. For example, p 2 with B 3 starts at child 3.
    int i = bRing ? B * (p - 1) : 0;
    if (i + B > nBlocks) return ModelFault(-1);

    std::vector<BYTE> record(static_cast<size_t>(kBlockSize) * B);
    std::vector<int> lengths(static_cast<size_t>(B));
    CByteArray request;
    for (int r = 0; r < R; ++r) {
        for (int b = 0; b < B; ++b, ++i) {
            auto* pBlock = dynamic_cast<CKVTDataNode*>(pGroup->GetChildAt(i));
            request.RemoveAll();
            if (pBlock) pBlock->FormatCommand(request);
            // A block child that is missing or does not format a full frame is a model fault.
            if (request.GetSize() != CSerialPacket::FRAME_SIZE) return ModelFault(-1);
            const EAnswer eAnswer =
                serialline::Exchange(request, record.data() + kBlockSize * b, kBlockSize, lengths[static_cast<size_t>(b)]);
            if (eAnswer != EAnswer::Received) {
                serialline::ReportFailure(eAnswer);
                return 0;
            }
        }
        // The inner loop advanced i by B, so this returns i to the first block of the record just
        // read.
        if (bRing) i -= B;
        // Reports progress 4 with 1 for every record read, whether its slot is empty or not.
        Progress(4, reinterpret_cast<void*>(static_cast<intptr_t>(1)));

        // The record's DTC code; "00" and "FF" mark an empty slot.
        CString strCode;
        // The DTC code is the first two payload characters of the record's first block.
        if (!serialline::ReadField(record.data(), lengths[0], serialline::PAYLOAD_OFFSET, 2, strCode))
            return ModelFault(-1);
        if (strCode != u"00" && strCode != u"FF") {
            auto pRecord = std::make_unique<SHistoryRecord>();
            pRecord->strCode = strCode;
            if (!ParseValues(*pList, record.data(), lengths, pRecord->arrValues)) return ModelFault(-1);
            records.push_back(std::move(pRecord));
        }
        if (bRing) {
            // The newest record comes first, and the ring wraps.
            i -= B;
            // For example, R 4, B 3 and pointer 2 read records starting at children 3, 0, 9 and 6.
            if (i < 0) i = (R - 1) * B;
        }
    }
    return static_cast<int>(records.size());
}

int CSerialDTCDataHandler::ReadHistory(CPtrArray& records) {
    CScopedLock lock(CSessionState::Get().GetCommunicationLock());
    CSerialHistoryList* pList = SerialHistoryList();
    if (!pList) return ModelFault(-1);
    // Records reach the caller only when the whole read succeeded.
    std::vector<std::unique_ptr<SHistoryRecord>> found;
    const int nResult = ReadRecords(*pList, found);
    // Results of 0 or -1 from ReadRecords pass through with no record added. Otherwise the caller
    // takes ownership of the released records.
    if (nResult <= 0) return nResult;
    for (auto& pRecord : found) records.Add(pRecord.release());
    return nResult;
}

int CSerialDTCDataHandler::ReadFreezeData(CMapStringToPtr& map) {
    CPtrArray records;
    const int nRead = ReadHistory(records);
    if (nRead <= 0) {
        DeleteRecords(records);
        return 0;
    }
    // The base class takes every record, while the snowblower subclass takes only the newest.
    const int nUsed = FreezeDataFromEveryRecord() ? records.GetSize() : 1;
    for (int r = 0; r < nUsed; ++r) {
        const auto* pRecord = static_cast<const SHistoryRecord*>(records[r]);
        void* pExisting = nullptr;
        // Entries already in the map are never replaced. Since the newest record comes first, the
        // newest record for a code wins.
        if (map.Lookup(pRecord->strCode, pExisting)) continue;
        auto* pValues = new CUIntArray;
        // The values are copied, so DeleteRecords below can free the records.
        pValues->Append(pRecord->arrValues);
        map.SetAt(pRecord->strCode, pValues);
    }
    DeleteRecords(records);
    return nRead;
}

int CSerialSnowblowerDTCDataHandler::ReadHistoryPointer(CSerialHistoryList& list) {
    // The codes are cleared first, so codes from an earlier pointer read never survive this one.
    m_arrSlotCodes.RemoveAll();
    CSerialHistoryPointer* pPointer = PointerNode(list);
    const CHistoryGroup* pGroup = list.GetHistoryGroup();
    if (!pPointer || !pGroup) return ModelFault(-1);
    CByteArray request;
    pPointer->FormatCommand(request);
    serialline::SBlockAnswer answer;
    if (serialline::ExchangeBlock(request, answer) != EAnswer::Received) {
        serialline::ReportFailure(answer.eAnswer);
        return -1;
    }
    const int nPointer = ReadDecimalField(answer.data, answer.nLength, serialline::PAYLOAD_OFFSET);
    if (nPointer < 0) return ModelFault(-1);
    // There is one code per child of the history group, and child k's code sits at offset 7 + 2k.
    // For example, slot 2 is read at offset 11.
    for (int k = 0; k < pGroup->GetChildCount(); ++k) {
        CString strCode;
        // More slots than the answer holds codes for: the model does not fit.
        if (!serialline::ReadField(answer.data, answer.nLength, kSlotCodeOffset + 2 * k, 2, strCode)) return ModelFault(-1);
        m_arrSlotCodes.Add(strCode);
    }
    return nPointer;
}

int CSerialSnowblowerDTCDataHandler::ReadRecords(CSerialHistoryList& list, std::vector<std::unique_ptr<SHistoryRecord>>& records) {
    CSerialHistoryList* pList = &list;
    const int p = ReadHistoryPointer(*pList);
    if (p < 0) return 0;   // the pointer did not come (error code set)
    const int n = m_arrSlotCodes.GetSize();
    if (p == 0) return 0;   // no record stored
    // The pointer must name a slot below n. A larger one returns -1 without setting the error
    // code.
    if (p >= n) return -1;

    const CParameterList* pParameters = pList->GetParameterList();
    // The first parameter's own command fetches the single block that holds the values.
    auto* pFirst = pParameters && pParameters->GetChildCount() > 0 ? dynamic_cast<CKVTDataNode*>(pParameters->GetChildAt(0))
                                                                   : nullptr;
    CByteArray request;
    if (pFirst) pFirst->FormatCommand(request);
    if (request.GetSize() != CSerialPacket::FRAME_SIZE) return ModelFault(-1);
    serialline::SBlockAnswer block;
    // Nothing is parsed from a block that did not come.
    if (serialline::ExchangeBlock(request, block) != EAnswer::Received) {
        serialline::ReportFailure(block.eAnswer);
        return 0;
    }

    // Only one block is read, so a parameter list that starts a second block makes ParseValues
    // fail.
    const std::vector<int> lengths{block.nLength};
    // The walk starts at slot p, goes down, and wraps from 0 to n - 1, visiting every slot once.
    // For example, n 5 and p 2 give slots 2, 1, 0, 4, 3.
    for (int k = 0, slot = p; k < n; ++k, slot = slot == 0 ? n - 1 : slot - 1) {
        auto pRecord = std::make_unique<SHistoryRecord>();
        pRecord->strCode = m_arrSlotCodes[slot];
        // Only the newest record, at k 0, gets values. The others carry just their slot code.
        if (k == 0 && !ParseValues(*pList, block.data, lengths, pRecord->arrValues)) return ModelFault(-1);
        records.push_back(std::move(pRecord));
    }
    return static_cast<int>(records.size());
}

int CSerialDTCDataHandler::ClearHistory() {
    CScopedLock lock(CSessionState::Get().GetCommunicationLock());
    CSerialHistoryList* pList = SerialHistoryList();
    CKVTCommandList* pCommands = nullptr;
    // The commands come from the first CKVTCommandList child of the history list.
    for (int i = 0; pList && !pCommands && i < pList->GetChildCount(); ++i)
        pCommands = dynamic_cast<CKVTCommandList*>(pList->GetChildAt(i));
    if (!pCommands) return ModelFault(0);
    // When the start is not confirmed, no further command is sent.
    if (KVTSendDataTestValue(pCommands, CString(FUNCTION_TEST_MODE_STARTING)) != TEST_COMMAND_CONFIRMED) return 0;
    const int nClear = KVTSendDataTestValue(pCommands, CString(u"Error HistoryData Clear"));
    // A started test mode is always ended; the clear's failure is what is reported.
    const int nClearError = CSessionState::Get().GetErrorCode();
    const int nEnd = KVTSendDataTestValue(pCommands, CString(FUNCTION_TEST_MODE_ENDING));
    if (nClear != TEST_COMMAND_CONFIRMED) {
        CSessionState::Get().SetErrorCode(nClearError);
        return 0;
    }
    // Once the clear is confirmed, the result rests on the end's confirmation alone.
    return nEnd == TEST_COMMAND_CONFIRMED ? 1 : 0;
}
