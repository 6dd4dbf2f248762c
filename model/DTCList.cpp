/*
 * Builds a two-level trouble-code tree: the list makes a CDTCGroup for each "DTCGroup" child, and
 * each group makes a CDTCItem for an "Item" or "DTCItem" child. A group locks its parent when
 * attached and unlocks it when destroyed. Translation runs from the list through each group down
 * to each item.
 */
#include "model/DTCList.h"

#include <string_view>

#include "model/DTCItem.h"

const char16_t* const CDTCGroup::ITEM_NODE_NAME = u"Item";
const char16_t* const CDTCGroup::DTC_ITEM_NODE_NAME = u"DTCItem";
const char16_t* const CDTCList::DTC_GROUP_NODE_NAME = u"DTCGroup";

CDTCGroup::~CDTCGroup() { ParentUnlock(); }

CKVTXmlNode* CDTCGroup::CreateNode(const char16_t* pszName) const {
    const CString strName(pszName);
    if (strName == ITEM_NODE_NAME || strName == DTC_ITEM_NODE_NAME) return new CDTCItem;
    return nullptr;
}

void CDTCGroup::OnAttach() { ParentLock(); }

void CDTCGroup::TranslateText(const CTDTCList& table) {
    for (int i = 0; i < GetChildCount(); ++i)
        if (auto* pItem = dynamic_cast<CDTCItem*>(GetChildAt(i))) pItem->TranslateText(table);
}

CKVTXmlNode* CDTCList::CreateNode(const char16_t* pszName) const {
    if (std::u16string_view(pszName) == DTC_GROUP_NODE_NAME) return new CDTCGroup;
    return nullptr;
}

int CDTCList::GetItemCount() const {
    int nCount = 0;
    // Counts the grandchildren: groups holding 3 and 2 children give 5.
    for (int i = 0; i < GetChildCount(); ++i) nCount += GetChildAt(i)->GetChildCount();
    return nCount;
}

void CDTCList::TranslateText(const CTDTCList& table) {
    // The cast skips any child that is not a group.
    for (int i = 0; i < GetChildCount(); ++i)
        if (auto* pGroup = dynamic_cast<CDTCGroup*>(GetChildAt(i))) pGroup->TranslateText(table);
}
