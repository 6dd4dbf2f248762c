/*
 * Serial history blocks read their two DataNo characters and format a block request. Its
 * sub-command comes from the history list two levels up (block, then group, then list). Groups
 * make only block children.
 */
#include "protocols/serialline/SerialHistoryGroup.h"

#include "model/SerialHistoryList.h"
#include "model/SerialParameterItem.h"
#include "protocols/serialline/SerialPacket.h"
#include "utillib/XmlReader.h"

const char16_t* const CSerialHistoryBlock::DATA_NO_ATTRIBUTE = u"DataNo";

void CSerialHistoryBlock::ReadAttributes(CXmlReader* pReader) {
    ReadDataNoCharacters(pReader->GetAttribute(DATA_NO_ATTRIBUTE), m_byDataNo1, m_byDataNo2);
}

int CSerialHistoryBlock::FormatCommand(CByteArray& command) {
    const CKVTXmlNode* pGroup = GetParent();
    const auto* pList = pGroup ? dynamic_cast<const CSerialHistoryList*>(pGroup->GetParent()) : nullptr;
    // Without a serial history list as grandparent, the sub-command byte is 0.
    CSerialPacket::FormatPacket(command, 'C', pList ? pList->GetGroup() : 0, m_byDataNo1, m_byDataNo2, '0', '0');
    return 0;
}

CKVTXmlNode* CSerialHistoryGroup::CreateNode(const char16_t* pszName) const {
    // Item names match without regard to case. Any other child name gives null.
    if (CString(pszName).EqualsNoCase(ITEM_NODE_NAME)) return new CSerialHistoryBlock;
    return nullptr;
}
