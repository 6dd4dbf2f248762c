/*
 * Maps the data-list XML onto length-framed classes, with tables becoming groups and item rows
 * becoming data items, so each row can format the standard request from its parameter's
 * length-framed value.
 */
#include "protocols/lengthframed/FramedDataList.h"

#include <string_view>

#include "protocols/lengthframed/FramedMessage.h"
#include "protocols/lengthframed/FramedParameterItem.h"

const CFramedValue* CFramedDataItem::GetValue() const { return FramedValueOf(GetParameterItem()); }

int CFramedDataItem::FormatCommand(CByteArray& command) {
    const CFramedValue* pValue = GetValue();
    // A row whose parameter item has no length-framed part formats nothing and reports length 0.
    if (!pValue) return 0;
    return framed::FormatRequest(command, pValue->GetCommandCode(), pValue->m_byPpid);
}

CKVTXmlNode* CFramedDataGroup::CreateNode(const char16_t* pszName) const {
    // Exact, case-sensitive name match; other children get no node.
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
