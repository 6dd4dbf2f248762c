/*
 * Reads a data list. "Table" children become data groups, and the two prior keys are kept for the
 * items to compare against. The held parameter list is where the items resolve their keys.
 * CollectItems flattens all groups into one array, and TranslateText passes a text table to each
 * group.
 */
#include "model/KVTDataList.h"

#include <string_view>

#include "model/KVTDataGroup.h"
#include "utillib/XmlReader.h"

const char16_t* const CKVTDataList::TABLE_NODE_NAME = u"Table";

CKVTXmlNode* CKVTDataList::CreateNode(const char16_t* pszName) const {
    if (std::u16string_view(pszName) == TABLE_NODE_NAME) return new CKVTDataGroup;
    return nullptr;
}

void CKVTDataList::ReadAttributes(CXmlReader* pReader) {
    m_strPriorParamKey1 = pReader->GetAttribute(u"PriorParamKey1");
    m_strPriorParamKey2 = pReader->GetAttribute(u"PriorParamKey2");
}

// The base fills nothing and leaves arrItems as it was.
void CKVTDataList::ReadDataList(CPtrArray&) {}

void CKVTDataList::CollectItems(CPtrArray& arrItems) const {
    for (int g = 0; g < GetChildCount(); ++g) {
        const CKVTXmlNode* pGroup = GetChildAt(g);
        // Every child of every group is added, with no type check.
        for (int i = 0; i < pGroup->GetChildCount(); ++i) arrItems.Add(pGroup->GetChildAt(i));
    }
}

void CKVTDataList::TranslateText(const CTTextMap& table) {
    for (int i = 0; i < GetChildCount(); ++i)
        if (auto* pGroup = dynamic_cast<CKVTDataGroup*>(GetChildAt(i))) pGroup->TranslateText(table);
}
