/*
 * Serial function tests: methods keep their WriteData and ReturnData, items keep their DataNo, and
 * an item formats its request from its group's character, its DataNo and the chosen method's
 * WriteData. The list makes serial test groups and a serial command list for its mode commands.
 */
#include "protocols/serialline/SerialDataTestList.h"

#include "protocols/serialline/SerialCommandList.h"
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
    // Without a serial group, or without a method of the current number, the buffer is emptied and
    // 0 returned. A caller that checks for a 10-byte result then sends nothing.
    if (!pGroup || !pMethod) {
        command.RemoveAll();
        return 0;
    }
    return FormatTestRequest(command, pGroup->GetGroup(), m_strDataNo, pMethod->m_strWriteData);
}

CKVTXmlNode* CSerialDataTestList::CreateNode(const char16_t* pszName) const {
    // The group name is matched exactly. Other names go to the base list.
    if (CString(pszName) == GROUP_NODE_NAME) return new CSerialTestGroup;
    return CKVTDataTestList::CreateNode(pszName);
}

CKVTCommandList* CSerialDataTestList::CreateCommandList() const { return new CSerialCommandList; }
