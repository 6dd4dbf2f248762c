#include "protocols/serialline/SerialCommandList.h"

#include "protocols/serialline/SerialPacket.h"
#include "protocols/serialline/SerialParameterItem.h"
#include "utillib/XmlReader.h"

void CSerialCommandList::ReadAttributes(CXmlReader* pReader) {
    CKVTCommandList::ReadAttributes(pReader);
    const CString strGroup = pReader->GetAttribute(u"Group");
    if (!strGroup.IsEmpty()) m_byGroup = static_cast<BYTE>(strGroup[0]);
}

CKVTDataNode* CSerialCommandList::CreateCommand() const { return new CSerialCommand; }

void CSerialCommand::ReadAttributes(CXmlReader* pReader) {
    CKVTDataNode::ReadAttributes(pReader);
    const CString strDataNo = pReader->GetAttribute(u"DataNo");
    const CString strWriteData = pReader->GetAttribute(u"WriteData");
    m_bComplete = !strDataNo.IsEmpty() && !strWriteData.IsEmpty();
    ReadDataNoCharacters(strDataNo, m_byDataNo1, m_byDataNo2);
    ReadDataNoCharacters(strWriteData, m_byWriteData1, m_byWriteData2);
}

int CSerialCommand::FormatCommand(CByteArray& command) {
    const auto* pList = dynamic_cast<const CSerialCommandList*>(GetParent());
    if (!pList || pList->GetGroup() == 0 || !m_bComplete) return 0;
    CSerialPacket::FormatPacket(command, pList->GetGroup(), 'Z', m_byDataNo1, m_byDataNo2, m_byWriteData1,
                                m_byWriteData2);
    return command.GetSize();
}
