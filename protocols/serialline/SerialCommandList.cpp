/*
 * Reads a serial command list's Group character and each command's DataNo and WriteData from the
 * model XML. A command builds its request with FormatTestRequest, taking the command character
 * from its parent list.
 */
#include "protocols/serialline/SerialCommandList.h"

#include "protocols/serialline/SerialPacket.h"
#include "protocols/serialline/SerialParameterItem.h"
#include "utillib/XmlReader.h"

void CSerialCommandList::ReadAttributes(CXmlReader* pReader) {
    CKVTCommandList::ReadAttributes(pReader);
    const CString strGroup = pReader->GetAttribute(u"Group");
    // Only the first character of Group is kept, as a byte. An empty attribute leaves the member
    // at its earlier value, which is 0 by default.
    if (!strGroup.IsEmpty()) m_byGroup = static_cast<BYTE>(strGroup[0]);
}

CKVTDataNode* CSerialCommandList::CreateCommand() const { return new CSerialCommand; }

int FormatTestRequest(CByteArray& command, BYTE byCommand, const CString& strDataNo, const CString& strWriteData) {
    command.RemoveAll();
    // command is emptied before the checks, so every early return leaves it empty and returns 0.
    if (byCommand == 0 || strDataNo.IsEmpty() || strWriteData.GetLength() != 2) return 0;
    BYTE byDataNo1 = 0;
    BYTE byDataNo2 = 0;
    ReadDataNoCharacters(strDataNo, byDataNo1, byDataNo2);
    CSerialPacket::FormatPacket(command, byCommand, 'Z', byDataNo1, byDataNo2, static_cast<BYTE>(strWriteData[0]),
                                static_cast<BYTE>(strWriteData[1]));
    return command.GetSize();
}

void CSerialCommand::ReadAttributes(CXmlReader* pReader) {
    CKVTDataNode::ReadAttributes(pReader);
    m_strDataNo = pReader->GetAttribute(u"DataNo");
    m_strWriteData = pReader->GetAttribute(u"WriteData");
}

int CSerialCommand::FormatCommand(CByteArray& command) {
    const auto* pList = dynamic_cast<const CSerialCommandList*>(GetParent());
    // A parent that is not a CSerialCommandList gives command character 0, which FormatTestRequest
    // rejects.
    return FormatTestRequest(command, pList ? pList->GetGroup() : 0, m_strDataNo, m_strWriteData);
}
