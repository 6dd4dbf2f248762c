/*
 * Reads serial-line data-list rows. ReadTable walks the table's rows under the communication lock
 * and hands each selected row to ReadRawValue. ReadRawValue finds the row's block, asks the ECU
 * for it only when m_blocks holds no answer for its (list character, key character) pair, and cuts
 * the row's characters out of the kept answer. A failed exchange removes the empty map entry, sets
 * the session error code and stops the table. Rows that get no value are gathered in m_unreadRows,
 * and the two derived handlers differ only in the data list they return.
 */
#include "protocols/serialline/SerialDataListDataHandler.h"

#include <algorithm>
#include <cstdint>

#include "model/KVTDataGroup.h"
#include "model/KVTDataItem.h"
#include "model/ModelParameter.h"
#include "model/ParameterList.h"
#include "protocols/serialline/SerialPacket.h"
#include "protocols/serialline/SerialParameterItem.h"
#include "session/SessionState.h"
#include "values/ParameterItemValue.h"

using serialline::EAnswer;

// Unplaced when the item is not a serial item with a sub-parameter, when its parent is not a
// parameter list, or when the block does not hold the item's characters. Stop only when the
// block's exchange fails.
CSerialDataListDataHandler::ERead CSerialDataListDataHandler::ReadRawValue(CParameterItem* pItem, int& nRaw) {
    auto* pSerial = dynamic_cast<CSerialParameterItem*>(pItem);
    const CSerialSubParam* pSub = pSerial ? pSerial->GetFirstSubParam() : nullptr;
    const auto* pList = dynamic_cast<const CParameterList*>(pItem->GetParent());
    if (!pSub || !pList) return ERead::Unplaced;
    BYTE byKey = '0';
    BYTE bySecond = '0';
    ReadDataNoCharacters(pSub->GetDataNo(), byKey, bySecond);

    // operator[] inserts an empty entry on first use. A failed exchange erases it again, so a
    // later read asks afresh instead of finding a null block.
    std::unique_ptr<serialline::SBlockAnswer>& pBlock = m_blocks[{pList->GetGroup(), byKey}];
    if (!pBlock) {
        CByteArray request;
        // Only the first DataNo character picks the block. For example, DataNo "25" and DataNo
        // "2A" both ask 'C', list character, '2', '0', data "00", and share one kept answer.
        CSerialPacket::FormatPacket(request, 'C', pList->GetGroup(), byKey, '0', '0', '0');
        auto pAnswer = std::make_unique<serialline::SBlockAnswer>();
        if (serialline::ExchangeBlock(request, *pAnswer) != EAnswer::Received) {
            serialline::ReportFailure(pAnswer->eAnswer);
            m_blocks.erase({pList->GetGroup(), byKey});
            return ERead::Stop;
        }
        pBlock = std::move(pAnswer);
    }

    // The value's characters start at payload position StartByte.
    CString strText;
    // StartByte counts from 1 within the payload: StartByte 3 with Length 2 reads answer bytes 7
    // and 8. A short answer leaves the row unplaced.
    if (!serialline::ReadPayloadField(pBlock->data, pBlock->nLength, pItem->m_nStartByte, pItem->m_nLength, strText))
        return ERead::Unplaced;
    // pSerial is non-null here, since pSub came from it.
    if (CSerialTextHolder* pHolder = pSerial->GetTextHolder()) pHolder->m_strText = strText;
    nRaw = CSerialParameterItem::GetParameterValue(pItem, strText);
    return ERead::Value;
}

int CSerialDataListDataHandler::ReadTable(CKVTDataGroup* pTable, CPtrArray& values, int bSelected) {
    m_unreadRows.clear();
    if (!pTable) return 0;
    CScopedLock lock(CSessionState::Get().GetCommunicationLock());
    // Children without a value slot, and slots without a child, are skipped.
    const int nRows = std::min(pTable->GetChildCount(), values.GetSize());
    bool bNoAnswer = false;
    for (int i = 0; i < nRows; ++i) {
        auto* pRow = dynamic_cast<CKVTDataItem*>(pTable->GetChildAt(i));
        auto* pValue = static_cast<CParameterItemValue*>(values[i]);
        CParameterItem* pItem = pRow ? pRow->GetParameterItem() : nullptr;
        if (!pItem || !pValue) continue;
        pValue->SetParameterItem(pItem);
        // The page marks the rows it wants; a row left out keeps the value it had.
        if (bSelected && pRow->GetReadFlag() != 1) continue;
        int nRaw = 0;
        const ERead eRead = ReadRawValue(pItem, nRaw);
        if (eRead == ERead::Stop) {
            // Read before the break. Error code -1 (no answer) makes the result 0, while a refusal
            // (7) still returns 1.
            bNoAnswer = CSessionState::Get().GetErrorCode() == -1;
            // Every wanted row from the failing one on, that one included, is listed as unread.
            for (int k = i; k < nRows; ++k) {
                auto* pLeft = dynamic_cast<CKVTDataItem*>(pTable->GetChildAt(k));
                if (pLeft && (!bSelected || pLeft->GetReadFlag() == 1)) m_unreadRows.push_back(pLeft);
            }
            break;
        }
        if (eRead == ERead::Unplaced) {
            m_unreadRows.push_back(pRow);
            continue;
        }
        pValue->SetDeviceValue(nRaw, 1);
    }
    // Sent whether the table finished or stopped early. Only the null-table return skips it.
    Progress(6, reinterpret_cast<void*>(static_cast<intptr_t>(1)));
    return bNoAnswer ? 0 : 1;
}

CKVTDataList* CSerialInitialSettingsDataHandler::GetDataList() {
    return m_pModel ? m_pModel->GetInitialSettingDataList() : nullptr;
}

CKVTDataList* CSerialSimpleDiagnosisDataHandler::GetDataList() {
    return m_pModel ? m_pModel->GetSimpleDiagnosisDataList() : nullptr;
}
