/*
 * Reads a data item: its "Std" level, and its parameter definition, found by "Key" in the
 * parameter list of the data list above its group. The definition is marked prior when it matches
 * a prior key. Attaching locks the group and the list; destruction unlocks both and drops the held
 * definition.
 */
#include "model/KVTDataItem.h"

#include "env/Utility.h"
#include "model/KVTDataList.h"
#include "model/ParameterItem.h"
#include "model/ParameterList.h"
#include "utillib/XmlReader.h"

CKVTDataItem::CKVTDataItem() = default;

CKVTDataItem::~CKVTDataItem() {
    SetParameterItem(nullptr);
    // A discarded item has no parent any more and unlocks nothing.
    if (auto* pGroup = dynamic_cast<CKVTDataNode*>(GetParent())) pGroup->ParentUnlock();
    ParentUnlock();
}

void CKVTDataItem::ReadAttributes(CXmlReader* pReader) {
    m_bRead = 1;
    const CString strStd = pReader->GetAttribute(u"Std");
    // A missing or empty "Std" reads as level 1; for example, Std="2" gives 2.
    m_byStdLevel = static_cast<BYTE>(CUtility::StrToIntW(strStd.IsEmpty() ? CString(u"1") : strStd));

    const CKVTXmlNode* pGroup = GetParent();
    const auto* pList = pGroup ? dynamic_cast<const CKVTDataList*>(pGroup->GetParent()) : nullptr;
    // Without a parent group under a data list that has a parameter list, the item keeps no
    // definition.
    if (!pList || !pList->GetParameterList()) return;
    SetParameterItem(pList->GetParameterList()->FindItem(pReader->GetAttribute(u"Key")));
    if (!m_pParameterItem) return;
    const CString& strKey = m_pParameterItem->m_strKey;
    // Empty prior keys never match, so an empty list key cannot mark a definition prior.
    if (!pList->GetPriorParamKey1().IsEmpty() && pList->GetPriorParamKey1() == strKey)
        m_pParameterItem->m_bPrior = 1;
    else if (!pList->GetPriorParamKey2().IsEmpty() && pList->GetPriorParamKey2() == strKey)
        m_pParameterItem->m_bPrior = 1;
}

void CKVTDataItem::OnAttach() {
    ParentLock();
    if (auto* pGroup = dynamic_cast<CKVTDataNode*>(GetParent())) pGroup->ParentLock();
}

void CKVTDataItem::SetParameterItem(CParameterItem* pItem) {
    m_pParameterItem.Reset(pItem);
}
