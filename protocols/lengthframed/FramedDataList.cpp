#include "protocols/lengthframed/FramedDataList.h"

#include <string_view>

#include "protocols/lengthframed/FramedMessage.h"
#include "protocols/lengthframed/FramedParameterItem.h"

CFramedParameterItem* CFramedDataItem::GetFramedParameterItem() const {
    return dynamic_cast<CFramedParameterItem*>(GetParameterItem());
}

int CFramedDataItem::FormatCommand(CByteArray& command) {
    const CFramedParameterItem* pItem = GetFramedParameterItem();
    if (!pItem) return 0;
    return framed::FormatRequest(command, pItem->GetCommandCode(), pItem->m_byPpid);
}

CKVTXmlNode* CFramedDataGroup::CreateNode(const char16_t* pszName) const {
    if (std::u16string_view(pszName) == ITEM_NODE_NAME) return new CFramedDataItem;
    return nullptr;
}

CKVTXmlNode* CFramedDataList::CreateNode(const char16_t* pszName) const {
    if (std::u16string_view(pszName) == TABLE_NODE_NAME) return new CFramedDataGroup;
    return nullptr;
}

void CFramedDataList::ReadDataList(CPtrArray& arrItems) {
    CollectItems(arrItems);
}
