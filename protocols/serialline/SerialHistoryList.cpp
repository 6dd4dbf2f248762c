/*
 * The serial history list builds its children by node name: a pointer node whose command depends
 * on the model's format version, a serial parameter list, a serial history group, or else a serial
 * command list. It keeps the first Group character, which its pointer and blocks put into their
 * requests, and the items count.
 */
#include "protocols/serialline/SerialHistoryList.h"

#include <string_view>

#include "env/Utility.h"
#include "protocols/serialline/SerialCommandList.h"
#include "model/ModelParameter.h"
#include "protocols/serialline/SerialHistoryGroup.h"
#include "protocols/serialline/SerialParameterItem.h"
#include "protocols/serialline/SerialPacket.h"
#include "utillib/XmlReader.h"

void CSerialHistoryPointer::ReadAttributes(CXmlReader* pReader) {
    ReadDataNoCharacters(pReader->GetAttribute(u"DataNo"), m_byDataNo1, m_byDataNo2);
}

int CSerialHistoryPointer::FormatCommand(CByteArray& command) {
    const auto* pList = dynamic_cast<const CSerialHistoryList*>(GetParent());
    // Same layout as a history block's request, but with the command chosen when the node was
    // made. Outside a serial history list the sub-command byte is 0.
    CSerialPacket::FormatPacket(command, m_byCommand, pList ? pList->GetGroup() : 0, m_byDataNo1, m_byDataNo2, '0',
                                '0');
    return 0;
}

CKVTXmlNode* CSerialHistoryList::CreateNode(const char16_t* pszName) const {
    // Pointer and parameter-list names compare exactly, while the group name ignores case.
    const std::u16string_view name(pszName);
    if (name == HISTORYPOINTER_NODE_NAME) {
        // Models of format version "1.1" ask for the pointer with 'C', the others with 'B'.
        const CModelParameter* pModel = GetModelParameter();
        const bool bOwnBlocks = pModel && pModel->GetFormatVersion().EqualsNoCase(u"1.1");
        return new CSerialHistoryPointer(bOwnBlocks ? 'C' : 'B');
    }
    if (name == PARAMETERLIST_NODE_NAME) return new CSerialParameterList;
    if (CString(pszName).EqualsNoCase(HISTORYGROUP_NODE_NAME)) return new CSerialHistoryGroup;
    // Every other child holds named commands (the history clear).
    return new CSerialCommandList;
}

void CSerialHistoryList::ReadAttributes(CXmlReader* pReader) {
    CHistoryList::ReadAttributes(pReader);
    const CString strGroup = pReader->GetAttribute(u"Group");
    // An empty Group keeps 0. Longer values use only the first character, so "DX" gives 'D'.
    if (!strGroup.IsEmpty()) m_byGroup = static_cast<BYTE>(strGroup[0]);
    m_nItemsCount = CUtility::StrToIntW(pReader->GetAttribute(u"ItemsCount"));
}
