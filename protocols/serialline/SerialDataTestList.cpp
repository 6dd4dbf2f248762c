#include "protocols/serialline/SerialDataTestList.h"

#include "protocols/serialline/SerialPacket.h"
#include "utillib/XmlReader.h"

namespace {

// The test frame, or -1 with nothing formatted when a part is missing.
int FormatTestPacket(CByteArray& command, BYTE byCommand, const CString& strDataNo, const CString& strWriteData) {
    command.RemoveAll();
    if (byCommand == 0 || strDataNo.GetLength() != 2 || strWriteData.GetLength() != 2) return -1;
    CSerialPacket::FormatPacket(command, byCommand, serial::TEST_SUB_COMMAND, static_cast<BYTE>(strDataNo[0]),
                                static_cast<BYTE>(strDataNo[1]), static_cast<BYTE>(strWriteData[0]),
                                static_cast<BYTE>(strWriteData[1]));
    return CSerialPacket::FRAME_SIZE;
}

}  // namespace

void CSerialCommand::ReadAttributes(CXmlReader* pReader) {
    m_strName = pReader->GetAttribute(u"Name");
    m_strDataNo = pReader->GetAttribute(u"DataNo");
    m_strWriteData = pReader->GetAttribute(u"WriteData");
    m_strReturnData = pReader->GetAttribute(u"ReturnData");
}

int CSerialCommand::FormatCommand(CByteArray& command) {
    const auto* pList = dynamic_cast<const CSerialCommandList*>(GetParent());
    return FormatTestPacket(command, pList ? pList->GetGroup() : 0, m_strDataNo, m_strWriteData);
}

void CSerialCommandList::ReadAttributes(CXmlReader* pReader) {
    CKVTCommandList::ReadAttributes(pReader);
    const CString strGroup = pReader->GetAttribute(u"Group");
    m_byGroup = strGroup.IsEmpty() ? 0 : static_cast<BYTE>(strGroup[0]);
}

void CSerialTestMethod::ReadAttributes(CXmlReader* pReader) {
    CKVTDataTestMethod::ReadAttributes(pReader);
    m_strWriteData = pReader->GetAttribute(u"WriteData");
    m_strReturnData = pReader->GetAttribute(u"ReturnData");
}

void CSerialTestItem::ReadAttributes(CXmlReader* pReader) {
    m_strDataNo = pReader->GetAttribute(u"DataNo");
    CKVTDataTestItem::ReadAttributes(pReader);
}

int CSerialTestItem::FormatCommand(CByteArray& command) {
    const auto* pGroup = dynamic_cast<const CSerialTestGroup*>(GetParent());
    const auto* pMethod = dynamic_cast<const CSerialTestMethod*>(GetTestMethod(GetCurrentMethod()));
    if (!pGroup || !pMethod) {
        command.RemoveAll();
        return -1;
    }
    return FormatTestPacket(command, pGroup->GetGroup(), m_strDataNo, pMethod->m_strWriteData);
}

CKVTXmlNode* CSerialDataTestList::CreateNode(const char16_t* pszName) const {
    if (CString(pszName) == GROUP_NODE_NAME) return new CSerialTestGroup;
    return CKVTDataTestList::CreateNode(pszName);
}
