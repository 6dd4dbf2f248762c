#include "protocols/serialline/SerialDataTestList.h"

#include "protocols/serialline/SerialCommandList.h"
#include "protocols/serialline/SerialPacket.h"
#include "utillib/XmlReader.h"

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
    command.RemoveAll();
    if (!pGroup || pGroup->GetGroup() == 0 || !pMethod || m_strDataNo.GetLength() != 2 ||
        pMethod->m_strWriteData.GetLength() != 2)
        return 0;
    CSerialPacket::FormatPacket(command, pGroup->GetGroup(), 'Z', static_cast<BYTE>(m_strDataNo[0]),
                                static_cast<BYTE>(m_strDataNo[1]), static_cast<BYTE>(pMethod->m_strWriteData[0]),
                                static_cast<BYTE>(pMethod->m_strWriteData[1]));
    return command.GetSize();
}

CKVTXmlNode* CSerialDataTestList::CreateNode(const char16_t* pszName) const {
    if (CString(pszName) == GROUP_NODE_NAME) return new CSerialTestGroup;
    return CKVTDataTestList::CreateNode(pszName);
}

CKVTCommandList* CSerialDataTestList::CreateCommandList() const { return new CSerialCommandList; }
