/*
 * Builds the CAN history list's child nodes and reads their attributes from the model file.
 * CCANHistoryList creates the error-number list for the history-pointer node and the CAN parameter
 * list for the parameter-list node, and hands any other name to CHistoryList. Both lists read a
 * hexadecimal Rec_ID and Trans_ID and register Rec_ID through can::RegisterBatchId. Their
 * parameter items are CCANParameterItem objects.
 */
#include "protocols/can/CANHistoryList.h"

#include <string_view>

#include "env/Utility.h"
#include "model/ParameterList.h"
#include "protocols/can/CANBatchIds.h"
#include "protocols/can/CANParameterItem.h"
#include "utillib/XmlReader.h"

const char16_t* const CCANErrorNumberList::REC_ID_ATTRIBUTE = u"Rec_ID";
const char16_t* const CCANErrorNumberList::TRANS_ID_ATTRIBUTE = u"Trans_ID";
const char16_t* const CCANErrorNumberList::PAGE_COUNT_ATTRIBUTE = u"PageCount";
const char16_t* const CCANErrorNumberList::ITEM_COUNT_ATTRIBUTE = u"ItemCount";
const char16_t* const CCANHistoryParameterList::REC_ID_ATTRIBUTE = u"Rec_ID";
const char16_t* const CCANHistoryParameterList::TRANS_ID_ATTRIBUTE = u"Trans_ID";

CKVTXmlNode* CCANErrorNumberList::CreateNode(const char16_t* pszName) const {
    // Only parameter nodes become children; any other name yields null.
    if (std::u16string_view(pszName) == CParameterList::PARAMETER_NODE_NAME) return new CCANParameterItem;
    return nullptr;
}

void CCANErrorNumberList::ReadAttributes(CXmlReader* pReader) {
    // All four attributes are parsed as hexadecimal; Rec_ID and Trans_ID are cut to 16 bits.
    m_wRecId = static_cast<WORD>(CUtility::_httoi(pReader->GetAttribute(REC_ID_ATTRIBUTE)));
    m_wTransId = static_cast<WORD>(CUtility::_httoi(pReader->GetAttribute(TRANS_ID_ATTRIBUTE)));
    m_nPageCount = CUtility::_httoi(pReader->GetAttribute(PAGE_COUNT_ATTRIBUTE));
    m_nItemCount = CUtility::_httoi(pReader->GetAttribute(ITEM_COUNT_ATTRIBUTE));
    // Registration follows the read, so the list is entered under the Rec_ID just parsed.
    can::RegisterBatchId(this, m_wRecId);
}

CCANParameterItem* CCANErrorNumberList::GetItem(int nIndex) const {
    // The bounds are checked before GetChildAt, so a bad index gives null; a child that is not a
    // CAN parameter item also gives null through the cast.
    if (nIndex < 0 || nIndex >= GetChildCount()) return nullptr;
    return dynamic_cast<CCANParameterItem*>(GetChildAt(nIndex));
}

void CCANHistoryParameterList::ReadAttributes(CXmlReader* pReader) {
    // The base attributes come first, then the CAN identifiers.
    CHistoryParameterList::ReadAttributes(pReader);
    m_wRecId = static_cast<WORD>(CUtility::_httoi(pReader->GetAttribute(REC_ID_ATTRIBUTE)));
    m_wTransId = static_cast<WORD>(CUtility::_httoi(pReader->GetAttribute(TRANS_ID_ATTRIBUTE)));
    can::RegisterBatchId(this, m_wRecId);
}

CParameterItem* CCANHistoryParameterList::CreateParameterItem() const { return new CCANParameterItem; }

CKVTXmlNode* CCANHistoryList::CreateNode(const char16_t* pszName) const {
    const std::u16string_view name(pszName);
    if (name == HISTORYPOINTER_NODE_NAME) return new CCANErrorNumberList;
    if (name == PARAMETERLIST_NODE_NAME) return new CCANHistoryParameterList;
    return CHistoryList::CreateNode(pszName);
}

CCANErrorNumberList* CCANHistoryList::GetErrorNumberList() const {
    // Children are scanned in order, so with several error-number lists the first one wins.
    for (int i = 0; i < GetChildCount(); ++i)
        if (auto* pList = dynamic_cast<CCANErrorNumberList*>(GetChildAt(i))) return pList;
    return nullptr;
}

CCANHistoryParameterList* CCANHistoryList::GetHistoryParameterList() const {
    return dynamic_cast<CCANHistoryParameterList*>(GetParameterList());
}
