/*
 * Builds a history section from XML. The list reads its count and time-stamp unit and creates a
 * parameter list and history groups. AddNode holds the parameter list apart from the children,
 * while groups become children and the first one is also held. Groups read their attributes with
 * fallbacks and keep "Item" entries as plain nodes.
 */
#include "model/HistoryList.h"

#include "env/Utility.h"
#include "model/HistoryItem.h"
#include "utillib/XmlReader.h"

const char16_t* const CHistoryGroup::ITEM_NODE_NAME = u"Item";
const char16_t* const CHistoryList::PARAMETERLIST_NODE_NAME = u"ParameterList";
const char16_t* const CHistoryList::HISTORYGROUP_NODE_NAME = u"HistoryGroup";
const char16_t* const CHistoryList::HISTORYPOINTER_NODE_NAME = u"HistoryPointer";

CKVTXmlNode* CHistoryGroup::CreateNode(const char16_t* pszName) const {
    // Entries of a group carry protocol data; here they are kept as plain nodes.
    if (CString(pszName).EqualsNoCase(ITEM_NODE_NAME)) return new CKVTDataNode;
    return nullptr;
}

void CHistoryGroup::ReadAttributes(CXmlReader* pReader) {
    m_nTimeStamp = CUtility::StrToIntW(pReader->GetAttribute(u"TimeStamp"));
    m_nParameterItemFields = CUtility::StrToIntW(pReader->GetAttribute(u"ParameterItemFields"));
    // A missing or zero "ParameterItemFields" falls back to 16, the field's initial value.
    if (m_nParameterItemFields == 0) m_nParameterItemFields = 16;
    m_nDataNumberCount = CUtility::StrToIntW(pReader->GetAttribute(u"DataNumberCount"));
    // Only the exact text "False" clears the flag; any other value, such as "false", leaves it 1.
    m_byHistoryPointerExists = pReader->GetAttribute(u"HistoryPointerExists") == u"False" ? 0 : 1;
}

// Out of line: the holders of the parameter list need the complete class.
CHistoryList::CHistoryList() = default;
CHistoryList::~CHistoryList() = default;

CKVTXmlNode* CHistoryList::CreateNode(const char16_t* pszName) const {
    const CString strName(pszName);
    // "ParameterList" must match exactly, while "HistoryGroup" matches in any case.
    if (strName == PARAMETERLIST_NODE_NAME) return new CHistoryParameterList;
    if (strName.EqualsNoCase(HISTORYGROUP_NODE_NAME)) return new CHistoryGroup;
    return nullptr;
}

void CHistoryList::ReadAttributes(CXmlReader* pReader) {
    m_nCount = CUtility::StrToIntW(pReader->GetAttribute(u"Count"));
    m_strTimeStampUnit = pReader->GetAttribute(u"TimeStampUnit");
}

void CHistoryList::AddNode(CKVTXmlNode* pChild) {
    if (auto* pList = dynamic_cast<CParameterList*>(pChild)) {
        // A second list replaces the first.
        m_pParameterList.Reset(pList);
        return;
    }
    // Later groups are children only; the held group stays the first one added.
    if (auto* pGroup = dynamic_cast<CHistoryGroup*>(pChild); pGroup && !m_pHistoryGroup)
        m_pHistoryGroup.Reset(pGroup);
    CKVTDataNode::AddNode(pChild);
}

void CHistoryList::RemoveAllChild() {
    // Both held references are cleared as well, so a list read again after this takes its next
    // parameter list and first group anew.
    m_pParameterList.Reset(nullptr);
    m_pHistoryGroup.Reset(nullptr);
    CKVTDataNode::RemoveAllChild();
}

int CHistoryList::GetGroupCount() const {
    int nCount = 0;
    // The parameter list is not added as a child, so only the groups count.
    for (int i = 0; i < GetChildCount(); ++i) nCount += dynamic_cast<const CHistoryGroup*>(GetChildAt(i)) ? 1 : 0;
    return nCount;
}
