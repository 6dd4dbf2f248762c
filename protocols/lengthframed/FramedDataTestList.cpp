#include "protocols/lengthframed/FramedDataTestList.h"

#include "env/Utility.h"
#include "protocols/lengthframed/FramedMessage.h"
#include "utillib/XmlReader.h"

void CFramedTestMethod::ReadAttributes(CXmlReader* pReader) {
    CKVTDataTestMethod::ReadAttributes(pReader);
    m_byValue = static_cast<BYTE>(CUtility::_httoi(pReader->GetAttribute(u"CC")));
}

void CFramedTestItem::ReadAttributes(CXmlReader* pReader) {
    m_byId = static_cast<BYTE>(CUtility::_httoi(pReader->GetAttribute(u"DID")));
    CKVTDataTestItem::ReadAttributes(pReader);
}

int CFramedTestItem::FormatCommand(CByteArray& command) {
    const auto* pGroup = dynamic_cast<const CFramedTestGroup*>(GetParent());
    const auto* pMethod = dynamic_cast<const CFramedTestMethod*>(GetTestMethod(GetCurrentMethod()));
    // Without the method there is no value to send: a request with a zero value and a
    // zero checksum would only be ignored by the ECU.
    if (!pGroup || !pMethod) return 0;
    return framed::FormatValueRequest(command, pGroup->m_byServiceCode, m_byId, pMethod->m_byValue);
}

void CFramedTestGroup::ReadAttributes(CXmlReader* pReader) {
    CKVTDataTestGroup::ReadAttributes(pReader);
    m_byServiceCode = static_cast<BYTE>(CUtility::_httoi(pReader->GetAttribute(u"SFT")));
}

CKVTXmlNode* CFramedDataTestList::CreateNode(const char16_t* pszName) const {
    if (CString(pszName) == GROUP_NODE_NAME) return new CFramedTestGroup;
    return CKVTDataTestList::CreateNode(pszName);
}
