/*
 * Builds a parameter list from its XML element. Each "Parameter" child becomes an item from the
 * overridable CreateParameterItem factory. As each child finishes reading, it is indexed by its
 * key, and also by its effective key when it has one, so FindItem and FindKey use the maps.
 * Translation walks the child list instead.
 */
#include "model/ParameterList.h"

#include <string_view>

#include "model/ParameterItem.h"
#include "utillib/XmlReader.h"

const char16_t* const CParameterList::PARAMETER_NODE_NAME = u"Parameter";

CKVTXmlNode* CParameterList::CreateNode(const char16_t* pszName) const {
    if (std::u16string_view(pszName) == PARAMETER_NODE_NAME) return CreateParameterItem();
    return nullptr;
}

CParameterItem* CParameterList::CreateParameterItem() const { return new CParameterItem; }

void CParameterList::ReadAttributes(CXmlReader* pReader) {
    const CString strGroup = pReader->GetAttribute(u"Group");
    // Only the first character of "Group" is kept, cast to a byte; an empty or missing attribute
    // leaves the group as it was, zero by default.
    if (!strGroup.IsEmpty()) m_byGroup = static_cast<BYTE>(strGroup[0]);
}

int CParameterList::OnReadXmlFinish(const char16_t* pszName, CKVTXmlNode* pChild, CXmlReader* pReader) {
    if (auto* pItem = dynamic_cast<CParameterItem*>(pChild)) {
        // A repeated key points the map at the later item, so FindItem returns the one read last.
        m_mapItems.SetAt(pItem->m_strKey, pItem);
        if (!pItem->m_strEffectiveKey.IsEmpty()) m_mapKeys.SetAt(pItem->m_strEffectiveKey, pItem->m_strKey);
    }
    return CKVTDataNode::OnReadXmlFinish(pszName, pChild, pReader);
}

CParameterItem* CParameterList::FindItem(const CString& strKey) const {
    void* pItem = nullptr;
    return m_mapItems.Lookup(strKey, pItem) ? static_cast<CParameterItem*>(pItem) : nullptr;
}

CString CParameterList::FindKey(const CString& strEffectiveKey) const {
    const CString* pKey = m_mapKeys.Find(strEffectiveKey);
    return pKey ? *pKey : CString();
}

void CParameterList::TranslateText(const CTParameterList& table) {
    for (int i = 0; i < GetChildCount(); ++i)
        if (auto* pItem = dynamic_cast<CParameterItem*>(GetChildAt(i))) pItem->TranslateText(table);
}
