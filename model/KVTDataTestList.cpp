/*
 * Reads a test list section: "Group" elements become children holding "Item" test items, while
 * "Combo" elements go into a key map with one reference each and the "Command" element into one
 * counted slot, outside the child list. A group calls ParentLock when attached and ParentUnlock
 * once in its destructor. Both RemoveAllChild and the destructor empty the map and the slot
 * through one helper.
 */
#include "model/KVTDataTestList.h"

#include <string_view>

#include <utility>

#include "model/ComboDefinition.h"
#include "model/KVTCommandList.h"
#include "model/KVTDataTestItem.h"
#include "model/TKVTDataTestGroup_Item.h"
#include "utillib/XmlReader.h"

const char16_t* const CKVTDataTestGroup::ITEM_NODE_NAME = u"Item";
const char16_t* const CKVTDataTestList::GROUP_NODE_NAME = u"Group";
const char16_t* const CKVTDataTestList::COMBO_NODE_NAME = u"Combo";
const char16_t* const CKVTDataTestList::COMMAND_NODE_NAME = u"Command";

CKVTDataTestGroup::~CKVTDataTestGroup() {
    // Unlocks only when OnAttach locked, so a group that was never attached leaves its list's lock
    // alone.
    if (m_bParentLocked) ParentUnlock();
}

void CKVTDataTestGroup::OnAttach() {
    ParentLock();
    m_bParentLocked = true;
}

CKVTXmlNode* CKVTDataTestGroup::CreateNode(const char16_t* pszName) const {
    // The name must match exactly, case included; any other element gets null, and ReadXml skips
    // it with its whole subtree.
    if (std::u16string_view(pszName) == ITEM_NODE_NAME) return CreateTestItem();
    return nullptr;
}

CKVTDataTestItem* CKVTDataTestGroup::CreateTestItem() const { return new CKVTDataTestItem; }

void CKVTDataTestGroup::ReadAttributes(CXmlReader* pReader) {
    const CString strGroup = pReader->GetAttribute(u"Group");
    // Only the first UTF-16 unit is kept, narrowed to a byte: a "Group" of "B2" stores 'B', and a
    // missing or empty attribute leaves 0.
    if (!strGroup.IsEmpty()) m_byGroup = static_cast<BYTE>(strGroup[0]);
}

void CKVTDataTestGroup::TranslateText(const CTKVTDataTestGroup_Item& table) {
    for (int i = 0; i < GetChildCount(); ++i)
        if (auto* pItem = dynamic_cast<CKVTDataTestItem*>(GetChildAt(i))) pItem->TranslateText(table);
}

CKVTDataTestList::CKVTDataTestList() = default;

CKVTDataTestList::~CKVTDataTestList() { ReleaseCombosAndCommands(); }

CKVTXmlNode* CKVTDataTestList::CreateNode(const char16_t* pszName) const {
    const CString strName(pszName);
    if (strName == GROUP_NODE_NAME) return new CKVTDataTestGroup;
    if (strName == COMBO_NODE_NAME) return new CComboDefinition;
    if (strName == COMMAND_NODE_NAME) return CreateCommandList();
    return nullptr;
}

CKVTCommandList* CKVTDataTestList::CreateCommandList() const { return new CKVTCommandList; }

int CKVTDataTestList::OnReadXmlFinish(const char16_t* pszName, CKVTXmlNode* pChild, CXmlReader* pReader) {
    if (auto* pCombo = dynamic_cast<CComboDefinition*>(pChild)) {
        pCombo->AddRef();
        void* pOld = nullptr;
        // A key read twice: the earlier combo's reference is released and the later combo takes
        // its place, so the last one in the document wins.
        if (m_mapCombos.Lookup(pCombo->m_strKey, pOld)) static_cast<CComboDefinition*>(pOld)->Release(0);
        m_mapCombos.SetAt(pCombo->m_strKey, pCombo);
        // The map's reference was taken above, so the child is neither added to the children nor
        // discarded.
        return CHILD_TAKEN;
    }
    if (auto* pCommands = dynamic_cast<CKVTCommandList*>(pChild)) {
        m_pCommandList.Reset(pCommands);
        return CHILD_TAKEN;
    }
    return CKVTDataNode::OnReadXmlFinish(pszName, pChild, pReader);
}

void CKVTDataTestList::RemoveAllChild() {
    ReleaseCombosAndCommands();
    CKVTDataNode::RemoveAllChild();
}

void CKVTDataTestList::ReleaseCombosAndCommands() {
    CMapStringToPtr combos;
    // The member is emptied before any release runs, so a release that comes back here finds
    // nothing to release a second time.
    std::swap(combos, m_mapCombos);
    for (const auto& [key, pCombo] : combos) static_cast<CComboDefinition*>(pCombo)->Release(0);
    m_pCommandList.Reset(nullptr);
}

CComboDefinition* CKVTDataTestList::GetCombo(const CString& strKey) const {
    void* pCombo = nullptr;
    return m_mapCombos.Lookup(strKey, pCombo) ? static_cast<CComboDefinition*>(pCombo) : nullptr;
}

int CKVTDataTestList::GetItemCount() const {
    int nCount = 0;
    // Sums the children of every child, whatever their type: groups of 3 and 2 items give 5.
    for (int i = 0; i < GetChildCount(); ++i) nCount += GetChildAt(i)->GetChildCount();
    return nCount;
}

void CKVTDataTestList::TranslateText(const CTKVTDataTestGroup_Item& table) {
    for (const auto& [key, pCombo] : m_mapCombos) static_cast<CComboDefinition*>(pCombo)->TranslateText(table);
    for (int i = 0; i < GetChildCount(); ++i)
        if (auto* pGroup = dynamic_cast<CKVTDataTestGroup*>(GetChildAt(i))) pGroup->TranslateText(table);
}
