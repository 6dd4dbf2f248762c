/*
 * Builds the CAN DTC model from XML: a list creates groups, groups create items, and each node
 * reads its own hex attributes. The list indexes its kept groups by rec id for FindGroup. Each
 * item derives an error code from its group's rec id and its own byte and bit.
 */
#include "protocols/can/CANDTCList.h"

#include <string_view>

#include "env/Utility.h"
#include "utillib/XmlReader.h"

const char16_t* const CCANDTCItem::MSB_BYTE_ATTRIBUTE = u"MSB_BYTE";
const char16_t* const CCANDTCItem::MSB_BIT_ATTRIBUTE = u"MSB_BIT";
const char16_t* const CCANDTCGroup::REC_ID_ATTRIBUTE = u"Rec_ID";
const char16_t* const CCANDTCGroup::USED_BIT_NUMBER_ATTRIBUTE = u"Used_Bit_Number";

void CCANDTCItem::ReadAttributes(CXmlReader* pReader) {
    CDTCItem::ReadAttributes(pReader);
    // Attributes are parsed as hex by CUtility::_httoi and truncated to a byte.
    m_byMsbByte = static_cast<BYTE>(CUtility::_httoi(pReader->GetAttribute(MSB_BYTE_ATTRIBUTE)));
    m_byMsbBit = static_cast<BYTE>(CUtility::_httoi(pReader->GetAttribute(MSB_BIT_ATTRIBUTE)));
    const auto* pGroup = dynamic_cast<const CCANDTCGroup*>(GetParent());
    const unsigned recId = pGroup ? pGroup->GetRecId() : 0u;
    // Each part is printed in hex without padding and then upper-cased, so rec id 0x1A, byte 3 and
    // bit 7 give 1A37; a parent that is not a CCANDTCGroup gives rec id 0.
    m_strErrorCode.Format(u"%0x%0x%0x", recId, static_cast<unsigned>(m_byMsbByte), static_cast<unsigned>(m_byMsbBit));
    m_strErrorCode.MakeUpper();
}

CKVTXmlNode* CCANDTCGroup::CreateNode(const char16_t* pszName) const {
    if (std::u16string_view(pszName) == DTC_ITEM_NODE_NAME) return new CCANDTCItem;
    return nullptr;
}

void CCANDTCGroup::ReadAttributes(CXmlReader* pReader) {
    m_wRecId = static_cast<WORD>(CUtility::_httoi(pReader->GetAttribute(REC_ID_ATTRIBUTE)));
    m_byUsedBitNumber = static_cast<BYTE>(CUtility::_httoi(pReader->GetAttribute(USED_BIT_NUMBER_ATTRIBUTE)));
}

// The parameters come bit first, then byte, which is the reverse of the field order in the item.
CCANDTCItem* CCANDTCGroup::FindItem(BYTE byMsbBit, BYTE byMsbByte) const {
    for (int i = 0; i < GetChildCount(); ++i) {
        auto* pItem = dynamic_cast<CCANDTCItem*>(GetChildAt(i));
        if (pItem && pItem->m_byMsbBit == byMsbBit && pItem->m_byMsbByte == byMsbByte) return pItem;
    }
    return nullptr;
}

CKVTXmlNode* CCANDTCList::CreateNode(const char16_t* pszName) const {
    if (std::u16string_view(pszName) == DTC_GROUP_NODE_NAME) return new CCANDTCGroup;
    return nullptr;
}

int CCANDTCList::OnReadXmlFinish(const char16_t* pszName, CKVTXmlNode* pChild, CXmlReader* pReader) {
    const int result = CDTCList::OnReadXmlFinish(pszName, pChild, pReader);
    if (auto* pGroup = dynamic_cast<CCANDTCGroup*>(pChild); pGroup && result == CHILD_KEEP)
        m_mapGroups.SetAt(pGroup->GetRecId(), pGroup);
    return result;
}

CCANDTCGroup* CCANDTCList::FindGroup(WORD wRecId) const {
    void* pGroup = nullptr;
    return m_mapGroups.Lookup(wRecId, pGroup) ? static_cast<CCANDTCGroup*>(pGroup) : nullptr;
}
