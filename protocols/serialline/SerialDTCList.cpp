/*
 * Reads the serial-line DTC model nodes from XML. A list carries a group character, each group a
 * two-character DataNo, and each item its limits, read and write flags and the bit position that
 * ReadDTC matches against the DTC byte. Lists create only groups and groups create only items; any
 * other child name gets null. A group's request is a 'C' frame with its parent list's character
 * and the first DataNo character.
 */
#include "protocols/serialline/SerialDTCList.h"

#include <string_view>

#include "core/Utility.h"
#include "model/SerialParameterItem.h"
#include "protocols/serialline/SerialPacket.h"
#include "utillib/XmlReader.h"

const char16_t* const CSerialDTCItem::LOWER_LIMIT_ATTRIBUTE = u"LowerLimit";
const char16_t* const CSerialDTCItem::UPPER_LIMIT_ATTRIBUTE = u"UpperLimit";
const char16_t* const CSerialDTCItem::WRITE_ATTRIBUTE = u"Write";
const char16_t* const CSerialDTCItem::READ_ATTRIBUTE = u"Read";
const char16_t* const CSerialDTCItem::BIT_POS_ATTRIBUTE = u"BitPos";
const char16_t* const CSerialDTCGroup::DATA_NO_ATTRIBUTE = u"DataNo";
const char16_t* const CSerialDTCList::GROUP_ATTRIBUTE = u"Group";

void CSerialDTCItem::ReadAttributes(CXmlReader* pReader) {
    CDTCItem::ReadAttributes(pReader);
    // The limits are read as hexadecimal text, and BitPos as decimal, counting from 1.
    m_nLowerLimit = CUtility::_httoi(pReader->GetAttribute(LOWER_LIMIT_ATTRIBUTE));
    m_nUpperLimit = CUtility::_httoi(pReader->GetAttribute(UPPER_LIMIT_ATTRIBUTE));
    // Only the exact text "1" sets a flag, so anything else, including an absent attribute, gives
    // 0.
    m_bWrite = pReader->GetAttribute(WRITE_ATTRIBUTE) == u"1" ? 1 : 0;
    m_bRead = pReader->GetAttribute(READ_ATTRIBUTE) == u"1" ? 1 : 0;
    m_nBitPos = CUtility::StrToIntW(pReader->GetAttribute(BIT_POS_ATTRIBUTE));
}

CKVTXmlNode* CSerialDTCGroup::CreateNode(const char16_t* pszName) const {
    if (std::u16string_view(pszName) == ITEM_NODE_NAME) return new CSerialDTCItem;
    return nullptr;
}

void CSerialDTCGroup::ReadAttributes(CXmlReader* pReader) {
    ReadDataNoCharacters(pReader->GetAttribute(DATA_NO_ATTRIBUTE), m_byDataNo1, m_byDataNo2);
}

BYTE CSerialDTCGroup::GetListGroup() const {
    const auto* pList = dynamic_cast<const CSerialDTCList*>(GetParent());
    // A parent that is not a CSerialDTCList gives character 0.
    return pList ? pList->GetGroup() : 0;
}

int CSerialDTCGroup::FormatCommand(CByteArray& command) {
    CSerialPacket::FormatPacket(command, 'C', GetListGroup(), m_byDataNo1, '0', '0', '0');
    // The frame is left in command, and the result is always 0.
    return 0;
}

CKVTXmlNode* CSerialDTCList::CreateNode(const char16_t* pszName) const {
    if (std::u16string_view(pszName) == DTC_GROUP_NODE_NAME) return new CSerialDTCGroup;
    return nullptr;
}

void CSerialDTCList::ReadAttributes(CXmlReader* pReader) {
    const CString strGroup = pReader->GetAttribute(GROUP_ATTRIBUTE);
    m_byGroup = strGroup.IsEmpty() ? 0 : static_cast<BYTE>(strGroup[0]);
}
