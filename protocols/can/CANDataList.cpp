/*
 * Builds the CAN data-list tree so that each group and row gets its parent's broadcast flag
 * through CreateNode. Rows that are asked for register their parameter's identifier as a batch
 * answer while they are read.
 */
#include "protocols/can/CANDataList.h"

#include <string_view>

#include "protocols/can/CANBatchIds.h"
#include "protocols/can/CANParameterItem.h"

void CCANDataItem::ReadAttributes(CXmlReader* pReader) {
    CKVTDataItem::ReadAttributes(pReader);
    // Runs after the base attributes, which supply the parameter item; broadcast rows register
    // nothing.
    if (m_nBroadcast != 0) return;
    if (const CCANParameterItem* pItem = GetCANParameterItem()) can::RegisterBatchId(this, pItem->m_wRecId);
}

CCANParameterItem* CCANDataItem::GetCANParameterItem() const {
    return dynamic_cast<CCANParameterItem*>(GetParameterItem());
}

CKVTXmlNode* CCANDataGroup::CreateNode(const char16_t* pszName) const {
    if (std::u16string_view(pszName) == ITEM_NODE_NAME) return new CCANDataItem(m_nBroadcast);
    return nullptr;
}

CKVTXmlNode* CCANDataList::CreateNode(const char16_t* pszName) const {
    if (std::u16string_view(pszName) == TABLE_NODE_NAME) return new CCANDataGroup(m_nBroadcast);
    return nullptr;
}

void CCANDataList::ReadDataList(CPtrArray& arrItems) {
    CollectItems(arrItems);
}
